#!/usr/bin/env bash
# Builds the Windows program and starts its main job here, under Wine:
# Pelloquin.exe --no-browser prints the dashboard address to open in a browser.
# It stops by itself two minutes after launch if no page opens, or shortly
# after the last open page is closed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh >&2
cmake --preset windows >/dev/null
cmake --build --preset windows --target Pelloquin -j "$(nproc)" >&2
source scripts/wine-session.sh
pelloquin_wine_session
wine build/windows/src/app/Pelloquin.exe --no-browser

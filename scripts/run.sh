#!/usr/bin/env bash
# Builds the Windows program and starts its main job here, under Wine:
# Pelloquin.exe --no-browser prints the dashboard address to open in a browser.
# It stops by itself 2 minutes after launch if no page opens, and 12 seconds
# after the last open page closes; Ctrl+C stops it at once.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run >&2
cmake --preset windows >/dev/null
cmake --build --preset windows --target Pelloquin -j "$(nproc)" >&2
source scripts/wine-session.sh
pelloquin_wine_session
wine build/windows/src/app/Pelloquin.exe --no-browser

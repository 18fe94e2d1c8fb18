#!/usr/bin/env bash
# Builds the Windows program and starts its main job here, under Wine:
# Pelloquin.exe --no-browser prints the dashboard address to open in a browser.
# It stops by itself 2 minutes after launch if no page opens, and 12 seconds
# after the last open page closes; Ctrl+C (or SIGINT, SIGTERM, SIGHUP) stops it
# at once and removes its Wine prefix and X display.
set -euo pipefail
cd "$(dirname "$0")/.."
# A signal during the build or the prefix's first start stops the script once
# that step ends; while the program runs, at once. Leaving runs the Wine
# session's end: Wine first, then the X server.
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
scripts/install-deps.sh run >&2
cmake --preset windows >/dev/null
cmake --build --preset windows --target Pelloquin -j "${PELLOQUIN_JOBS:-$(nproc)}" >&2
source scripts/wine-session.sh
pelloquin_wine_session
# In a session of its own, so the terminal's Ctrl+C reaches this script and
# not Wine; its output through a pipe, so Wine writes the address as plain
# text instead of driving the terminal as a console.
setsid wine build/windows/src/app/Pelloquin.exe --no-browser </dev/null > >(cat) &
wait $!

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
echo "run.sh: starting Wine in a new prefix (its first start takes about 20 s)..." >&2
pelloquin_wine_session
echo "run.sh: starting Pelloquin.exe --no-browser" >&2
# Passes the program's output through, and after the dashboard address says
# what to do with it.
show_output() {
  local line
  while IFS= read -r line; do
    printf '%s\n' "$line"
    if [[ "$line" == http://* ]]; then
      echo "run.sh: open that address in a browser on this machine (it holds the session key);" >&2
      echo "run.sh: Pelloquin stops by itself 12 s after the last page closes, or 2 minutes after" >&2
      echo "run.sh: launch if no page opens; Ctrl+C stops it now." >&2
    fi
  done
}
# In a session of its own, so the terminal's Ctrl+C reaches this script and
# not Wine; its output through a pipe, so Wine writes the address as plain
# text instead of driving the terminal as a console.
setsid wine build/windows/src/app/Pelloquin.exe --no-browser </dev/null > >(show_output) &
status=0
wait $! || status=$?
if [ "$status" = 0 ]; then
  echo "run.sh: Pelloquin stopped by itself: no page was open. Run scripts/run.sh to start it again." >&2
else
  echo "run.sh: Pelloquin ended with exit status $status." >&2
fi
exit "$status"

#!/usr/bin/env bash
# Runs one Windows test program under Wine (or, with --native, a Linux test
# program that starts Windows programs) in a private copy of the session's
# prefix, for tests that change the registry or the profile folders: other
# Windows tests running at the same time in the session's prefix never see
# those changes. The copy is removed afterwards, whatever the outcome.
set -uo pipefail
if [ -z "${WINEPREFIX:-}" ] || [ ! -d "$WINEPREFIX" ]; then
  echo "run_in_own_prefix.sh: WINEPREFIX is not set; run through scripts/test.sh" >&2
  exit 2
fi
copy="$(mktemp -d "${TMPDIR:-/tmp}/pelloquin-wine-own.XXXXXX")"
cleanup() {
  WINEPREFIX="$copy" wineserver -k >/dev/null 2>&1 || true
  rm -rf "$copy"
}
trap cleanup EXIT
cp -a "$WINEPREFIX/." "$copy/" || exit 2
export WINEPREFIX="$copy"
export WINEDEBUG="${WINEDEBUG:--all}"
# A crash ends the program at once instead of waiting in Wine's debugger.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winedbg.exe=d"
# In the background, so that a stop from ctest's timeout still cleans up.
# With --native the command is a Linux program that drives Wine itself.
if [ "${1:-}" = "--native" ]; then
  shift
  "$@" &
else
  wine "$@" &
fi
child=$!
trap 'kill "$child" 2>/dev/null; exit 143' TERM INT
wait "$child"

#!/usr/bin/env bash
# Runs a Windows program under Wine, always in a throwaway prefix: the caller
# (scripts/test.sh, or a test) must have set WINEPREFIX; the developer's own
# ~/.wine is never used.
set -euo pipefail
if [ -z "${WINEPREFIX:-}" ]; then
  echo "wine-exec.sh: WINEPREFIX is not set: Windows tests run inside the tests' Wine session." >&2
  echo "  One test:   scripts/wine-test.sh NAME" >&2
  echo "  By hand:    source scripts/wine-session.sh; pelloquin_wine_session" >&2
  echo "              ctest --preset windows -R NAME   (then the same shell for more)" >&2
  echo "  Every test: scripts/test.sh" >&2
  exit 2
fi
export WINEDEBUG="${WINEDEBUG:--all}"
exec wine "$@"

#!/usr/bin/env bash
# Runs a Windows program under Wine, always in a throwaway prefix: the caller
# (scripts/test.sh, or a test) must have set WINEPREFIX; the developer's own
# ~/.wine is never used.
set -euo pipefail
if [ -z "${WINEPREFIX:-}" ]; then
  echo "wine-exec.sh: WINEPREFIX is not set; run through scripts/test.sh" >&2
  exit 2
fi
export WINEDEBUG="${WINEDEBUG:--all}"
exec wine "$@"

#!/usr/bin/env bash
# Runs Windows tests by name under Wine, inside the tests' throwaway Wine
# session (a private prefix and X display, removed afterwards), as
# scripts/test.sh does. Builds the Windows preset first (nothing to do when it
# is up to date).
#   scripts/wine-test.sh NAME [ctest options]
# NAME is a ctest regular expression (`ctest --preset windows -N` lists the
# names); it must match a test. GTEST_FILTER=Suite.Case narrows a GoogleTest
# binary to some of its cases.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 1 ]; then
  echo "usage: scripts/wine-test.sh NAME [ctest options]" >&2
  exit 2
fi
name="$1"
shift
cmake --preset windows >/dev/null
cmake --build --preset windows -j "${PELLOQUIN_JOBS:-$(nproc)}"
source scripts/wine-session.sh
pelloquin_wine_session
ctest --preset windows --no-tests=error -R "$name" "$@"

#!/usr/bin/env bash
# Builds both presets and runs every test suite: the native unit tests with
# the sanitizers, the Windows tests under Wine, the end-to-end tests against the
# real program (native and under Wine) and the page tests in Chromium.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
scripts/install-deps.sh

jobs="${PELLOQUIN_JOBS:-$(nproc)}"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
cmake --preset native -DPELLOQUIN_WINDOWS_BUILD_DIR="$root/build/windows" >/dev/null
cmake --build --preset native -j "$jobs"

source scripts/wine-session.sh
pelloquin_wine_session

status=0
ctest --preset windows -j "$jobs" || status=1
ctest --preset native -j "$jobs" || status=1
if [ -x tests/web/run.sh ]; then
  tests/web/run.sh || status=1
fi
# The fuzz targets, built with clang in their own build folder, 20 s each.
if [ -x tests/fuzz/run.sh ]; then
  tests/fuzz/run.sh || status=1
fi
exit "$status"

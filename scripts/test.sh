#!/usr/bin/env bash
# Checks the formatting, builds both presets and runs every test suite: the
# native unit tests with the sanitizers, the Windows tests under Wine, the
# end-to-end tests against the real program (native and under Wine), the page
# tests in Chromium and Firefox, the fuzz targets, and the release package's
# reproducibility.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
scripts/install-deps.sh

status=0
# The sources as clang-format writes them: any difference fails the run.
if ! git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror; then
  echo "Run: git ls-files '*.cpp' '*.h' | xargs clang-format -i" >&2
  status=1
fi

jobs="${PELLOQUIN_JOBS:-$(nproc)}"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
cmake --preset native -DPELLOQUIN_WINDOWS_BUILD_DIR="$root/build/windows" >/dev/null
cmake --build --preset native -j "$jobs"

source scripts/wine-session.sh
pelloquin_wine_session

# The fuzz targets (a third build of the core, with clang) build in the
# background at low priority while the Wine and native suites run: much of
# that time is spent waiting (Wine, the idle-exit runs), and the tests keep the
# processor first. The page's tests step a fake clock against real time, so
# they wait for that build to finish and run on a quiet machine.
fuzz_log="$(mktemp)"
nice -n 19 tests/fuzz/run.sh build >"$fuzz_log" 2>&1 &
fuzz_build=$!

ctest --preset windows -j "$jobs" || status=1
ctest --preset native -j "$jobs" || status=1
fuzz_built=0
wait "$fuzz_build" && fuzz_built=1
# The page's browser tests, in Chromium and Firefox; those that need a real
# server (its page under its own headers and in forced colours, hostile pages
# of another origin) use Pelloquin.exe in headless mode under Wine, with no
# tool installed: the shipped program, at the cost of one Wine start.
if [ -x tests/web/run.sh ]; then
  address_file="$(mktemp)"
  scripts/wine-exec.sh build/windows/src/app/Pelloquin.exe --no-browser >"$address_file" &
  server=$!
  for _ in $(seq 1 600); do [ -s "$address_file" ] && break; sleep 0.05; done
  address="$(head -n1 "$address_file")"
  # A presence stream held open for the whole suite, as an open page would:
  # the server's idle watch would otherwise stop it while the test files that
  # do not use it run.
  origin="${address%%/#*}"
  curl -sN -H "X-Pelloquin-Session: ${address##*#}" "$origin/api/presence" >/dev/null 2>&1 &
  presence=$!
  PELLOQUIN_ADDRESS="$address" tests/web/run.sh || status=1
  kill "$presence" 2>/dev/null || true
  kill "$server" 2>/dev/null || true
  rm -f "$address_file"
fi
# Each fuzz target runs for a bounded time (10 s here).
if [ "$fuzz_built" = 1 ]; then
  PELLOQUIN_FUZZ_SECONDS="${PELLOQUIN_FUZZ_SECONDS:-10}" tests/fuzz/run.sh run || status=1
else
  echo "The fuzz targets did not build:"
  tail -n 40 "$fuzz_log"
  status=1
fi
rm -f "$fuzz_log"
# The release package built from two clean clones at different paths must be
# the same, byte for byte.
scripts/check-reproducible.sh || status=1
exit "$status"

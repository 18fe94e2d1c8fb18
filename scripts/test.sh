#!/usr/bin/env bash
# Checks the formatting, builds both presets and runs every test suite: the
# native unit tests with the sanitizers, the Windows tests under Wine, the
# end-to-end tests against the real program (native and under Wine), the page
# tests in Chromium and Firefox, the fuzz targets, and the release package's
# reproducibility. A suite that fails does not stop the others; one that needs
# a build that failed is not run.
# Its last line names each suite with its result; it exits non-zero on any
# failure. PELLOQUIN_JOBS sets the parallel jobs (default: every processor,
# and Ninja's own default for the builds).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
scripts/install-deps.sh

passed=()
failed=()
not_run=()
# $1: the suite's name; the rest: its command. Records the result.
suite() {
  local name="$1" start=$SECONDS
  shift
  echo "== $name"
  if "$@"; then
    echo "== $name: passed in $((SECONDS - start)) s"
    passed+=("$name")
    return 0
  fi
  echo "== $name: FAILED after $((SECONDS - start)) s"
  failed+=("$name")
  return 1
}
# The names of the tests that failed in the last ctest run of a build folder.
failed_tests() {
  local log="$1/Testing/Temporary/LastTestsFailed.log"
  [ -s "$log" ] && echo " ($(cut -d: -f2- "$log" | paste -sd' '))"
}
# $1: the suite's name, $2: its build folder; the rest: the ctest command.
ctest_suite() {
  local name="$1" folder="$2"
  shift 2
  suite "$name" "$@" || failed[-1]="$name$(failed_tests "$folder" || true)"
}
# A suite that runs in the background beside the others: $1: its name; the
# rest: its command. Its output is kept and printed, with its result, by
# collect_suite once it ends.
declare -A background_pid background_log background_start
background_suite() {
  local name="$1"
  shift
  background_log[$name]="$(mktemp)"
  background_start[$name]=$SECONDS
  "$@" >"${background_log[$name]}" 2>&1 &
  background_pid[$name]=$!
  echo "== $name: started in the background; its output follows when it ends"
}
collect_suite() {
  local name="$1" status=0
  [ -n "${background_pid[$name]:-}" ] || return 0
  if kill -0 "${background_pid[$name]}" 2>/dev/null; then echo "== waiting for $name (started in the background)"; fi
  wait "${background_pid[$name]}" || status=1
  echo "== $name"
  cat "${background_log[$name]}"
  rm -f "${background_log[$name]}"
  local took=$((SECONDS - background_start[$name]))
  if [ "$status" = 0 ]; then
    echo "== $name: passed in $took s (beside the other suites)"
    passed+=("$name")
  else
    echo "== $name: FAILED after $took s (beside the other suites)"
    failed+=("$name")
  fi
}
summary() {
  local IFS=,
  local line
  if [ ${#failed[@]} -eq 0 ] && [ ${#not_run[@]} -eq 0 ]; then
    line="PASSED all ${#passed[@]}: ${passed[*]}"
  else
    line="FAILED ${failed[*]:-nothing}"
    [ ${#not_run[@]} -eq 0 ] || line+="; NOT RUN ${not_run[*]}"
    line+="; passed ${passed[*]:-nothing}"
  fi
  echo "test.sh: ${line//,/, }"
}

# The sources as clang-format writes them: any difference fails the run.
format() {
  git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror && return 0
  echo "Run: git ls-files '*.cpp' '*.h' | xargs clang-format -i" >&2
  return 1
}
suite format format || true

jobs="${PELLOQUIN_JOBS:-$(nproc)}"
# The builds run PELLOQUIN_JOBS compilers when it is set, otherwise Ninja's
# own default, a few more than the processors (three on two).
build_jobs=(${PELLOQUIN_JOBS:+-j "$PELLOQUIN_JOBS"})
windows_built=0
native_built=0
build_windows() { cmake --preset windows >/dev/null && cmake --build --preset windows "${build_jobs[@]}"; }
build_native() {
  cmake --preset native -DPELLOQUIN_WINDOWS_BUILD_DIR="$root/build/windows" >/dev/null &&
    cmake --build --preset native "${build_jobs[@]}"
}
suite "windows build" build_windows && windows_built=1
suite "native build" build_native && native_built=1

source scripts/wine-session.sh
echo "== starting the tests' Wine session (a new prefix's first start, quiet for a while)"
session_start=$SECONDS
pelloquin_wine_session
echo "== the tests' Wine session: ready in $((SECONDS - session_start)) s"

# The fuzz targets (a third build of the core, with clang) build in the
# background while the Wine and native suites run: those mostly wait (on Wine,
# on the programs they start, on idle exits), so the build takes the processor
# time they leave, one compiler per job.
fuzz_log="$(mktemp)"
PELLOQUIN_JOBS="$jobs" tests/fuzz/run.sh build >"$fuzz_log" 2>&1 &
fuzz_build=$!

# The page's browser tests, in Chromium and Firefox; those that need a real
# server (its page under its own headers and in forced colours, hostile pages
# of another origin) use Pelloquin.exe in headless mode under Wine, with no
# tool installed: the shipped program, at the cost of one Wine start.
page_tests() {
  local address_file address origin server presence status=0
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
  return "$status"
}
if [ "$windows_built" = 1 ]; then
  ctest_suite "windows tests" build/windows ctest --preset windows -j "$jobs" || true
else
  not_run+=("windows tests")
fi
if [ "$native_built" = 1 ]; then
  # These mostly wait (on the programs they start, idle exits, Wine): twice as
  # many at a time as there are jobs.
  ctest_suite "native tests" build/native ctest --preset native -j "$((jobs * 2))" || true
else
  not_run+=("native tests")
fi
# The page's tests mostly wait on their pages, and the release package check
# is a build: they run side by side, in the background, while the fuzz
# targets run. They come after the Windows and native suites, whose tests hold
# the program's own deadlines and should not share two processors with them.
if [ "$windows_built" = 1 ]; then
  background_suite page page_tests
else
  not_run+=(page)
fi
# The release package built twice at different paths (this tree's own build
# and a clean clone when the tree is a clean checkout, as in CI) must be the
# same, byte for byte.
background_suite "reproducible package" scripts/check-reproducible.sh

fuzz_built=0
if kill -0 "$fuzz_build" 2>/dev/null; then
  echo "== waiting for the fuzz targets' build (started in the background; see tests/fuzz/run.sh)"
fi
wait "$fuzz_build" && fuzz_built=1

# Each fuzz target runs for a bounded time (10 s here).
if [ "$fuzz_built" = 1 ]; then
  export PELLOQUIN_FUZZ_SECONDS="${PELLOQUIN_FUZZ_SECONDS:-10}"
  suite fuzz tests/fuzz/run.sh run || true
else
  echo "The fuzz targets did not build:"
  tail -n 40 "$fuzz_log"
  failed+=("fuzz build")
fi
rm -f "$fuzz_log"

collect_suite page
collect_suite "reproducible package"

summary
[ ${#failed[@]} -eq 0 ] && [ ${#not_run[@]} -eq 0 ]

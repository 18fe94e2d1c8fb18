#!/usr/bin/env bash
# Builds the fuzz targets with clang in build/fuzz and runs each one for a
# bounded time (PELLOQUIN_FUZZ_SECONDS, 20 by default) from its seed corpus
# under tests/fuzz/corpus, as many at a time as PELLOQUIN_JOBS (every processor
# by default). New inputs go to a temporary folder, never into the repository.
# Exits non-zero when a target finds a crash.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${PELLOQUIN_FUZZ_SECONDS:-20}"
# "build" only builds the targets, "run" only runs them (built earlier), and
# anything else does both.
phase="${1:-all}"
jobs="${PELLOQUIN_JOBS:-$(nproc)}"
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

targets=(fuzz_statusline_input fuzz_snapshot fuzz_auth_status fuzz_app_server fuzz_agy_usage fuzz_request)

if [ "$phase" != "run" ]; then
  cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DPELLOQUIN_FUZZ=ON >/dev/null
  cmake --build build/fuzz ${PELLOQUIN_JOBS:+-j "$PELLOQUIN_JOBS"} --target "${targets[@]}"
fi
[ "$phase" = "build" ] && exit 0

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# One target for its whole time; its exit status lands beside its log.
fuzz_one() {
  local target="$1" status=0
  build/fuzz/tests/fuzz/"$target" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
    -artifact_prefix="$work/$target-" -print_final_stats=1 \
    "$work/$target" "tests/fuzz/corpus/$target" >"$work/$target.log" 2>&1 || status=$?
  echo "$status" >"$work/$target.status"
}
# Each target is one process on one processor: up to one per job at a time.
running=0
for target in "${targets[@]}"; do
  mkdir -p "$work/$target"
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
  echo "fuzzing $target for ${seconds}s"
  fuzz_one "$target" &
  running=$((running + 1))
done
wait
status=0
for target in "${targets[@]}"; do
  if [ "$(cat "$work/$target.status")" != 0 ]; then
    echo "$target failed:"
    tail -n 40 "$work/$target.log"
    mkdir -p build/fuzz/artifacts
    cp "$work/$target"-* build/fuzz/artifacts/ 2>/dev/null || true
    status=1
  else
    echo "$target:"
    grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$work/$target.log" | sed "s/^/  /"
  fi
done
exit "$status"

#!/usr/bin/env bash
# Wall time of one status-line process for an input without "rate_limits"
# (the line "Pelloquin · awaiting usage", no tool run, no file written):
# min / median / max over PELLOQUIN_BENCH_RUNS runs (default 40), native
# release build. The two-window case also runs `claude auth status`; it is
# timed once a fake `claude` can be installed for the real tool runner.
set -euo pipefail
cd "$(dirname "$0")/../.."
runs="${PELLOQUIN_BENCH_RUNS:-40}"
cmake --preset native-release >/dev/null
cmake --build --preset native-release -j "${PELLOQUIN_JOBS:-$(nproc)}" --target statusline_host >/dev/null
host=build/native-release/tests/support/statusline_host
input='{"session_id":"s","model":{"id":"claude-opus","display_name":"Opus"},"cwd":"/tmp"}'
[ "$(printf '%s' "$input" | "$host")" = "Pelloquin · awaiting usage" ] || { echo "unexpected output"; exit 1; }
times=()
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  printf '%s' "$input" | "$host" >/dev/null
  end=$(date +%s%N)
  times+=($(( (end - start) / 1000 )))
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
count=${#sorted[@]}
printf 'status-line process, no rate_limits, %d runs: min %d us, median %d us, max %d us\n' \
  "$count" "${sorted[0]}" "${sorted[$((count / 2))]}" "${sorted[$((count - 1))]}"

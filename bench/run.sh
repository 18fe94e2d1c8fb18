#!/usr/bin/env bash
# Prints the benchmark figures: headless launch time and memory (native
# optimised build, and the Windows build under Wine), and the throughput and
# latency of GET /api/tools with a valid key at 50 connections (wrk).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset native-release >/dev/null && cmake --build --preset native-release -j "$(nproc)" >/dev/null
cmake --preset windows >/dev/null && cmake --build --preset windows -j "$(nproc)" >/dev/null
bench=build/native-release/bench/headless_bench

load() {  # $1: dashboard address
  local host="${1#http://}"; host="${host%%/*}"; local key="${1##*#}"
  wrk -t 2 -c 50 -d 10s --latency -H "X-Pelloquin-Session: $key" "http://$host/api/tools" | sed -n '/Thread Stats/,/Transfer/p'
}

echo "== native (native-release)"
PELLOQUIN_LAUNCH="$PWD/build/native-release/src/app/Pelloquin" "$bench" 20 | tee /tmp/pelloquin-bench-native.txt
PELLOQUIN_LAUNCH="$PWD/build/native-release/src/app/Pelloquin" bash -c '
  exec 3< <("$0" --no-browser); read -r address <&3; echo "$address" > /tmp/pelloquin-bench-address' &
sleep 1; load "$(cat /tmp/pelloquin-bench-address)"; pkill -f "native-release/src/app/Pelloquin --no-browser" || true

source scripts/wine-session.sh
pelloquin_wine_session
echo "== windows build under Wine"
PELLOQUIN_LAUNCH="$PWD/scripts/wine-exec.sh;$PWD/build/windows/src/app/Pelloquin.exe" "$bench" 10

#!/usr/bin/env bash
# Prints the benchmark figures (not tests): headless launch time and resident
# memory, natively (optimised build) and for the Windows build under Wine, and
# requests per second and latency of GET /api/tools with a valid key at 50
# connections (wrk); the server's resident memory under 5,000 clients that
# pipeline requests and never read; and, under Wine, the status-line process
# against an empty static Windows program (paired runs, as a ratio); and what
# the watcher costs over a simulated hour.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh bench
cmake --preset native-release >/dev/null && cmake --build --preset native-release -j "${PELLOQUIN_JOBS:-$(nproc)}" >/dev/null
cmake --preset windows >/dev/null && cmake --build --preset windows -j "${PELLOQUIN_JOBS:-$(nproc)}" >/dev/null
bench="$PWD/build/native-release/bench/headless_bench"

# $@: the launch command. Starts one headless process and loads it with wrk.
load_tools() {
  local out
  out="$(mktemp)"
  "$@" --no-browser >"$out" &
  local pid=$!
  for _ in $(seq 1 200); do [ -s "$out" ] && break; sleep 0.05; done
  local address host key
  address="$(head -n1 "$out")"
  host="${address#http://}"; host="${host%%/*}"; key="${address##*#}"
  wrk -t 2 -c 50 -d 10s --latency -H "X-Pelloquin-Session: $key" "http://$host/api/tools" |
    grep -E 'Requests/sec|^ +(50|90|99)%'
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -f "$out"
}

native="$PWD/build/native-release/src/app/Pelloquin"
echo "== native (native-release)"
PELLOQUIN_LAUNCH="$native" "$bench" 30
echo "GET /api/tools, 50 connections, 10 s:"
load_tools "$native"
PELLOQUIN_LAUNCH="$native" build/native-release/bench/statusline_bench 30
echo "5,000 clients pipelining GET /styles.css, never reading:"
PELLOQUIN_LAUNCH="$native" build/native-release/bench/connection_memory_bench 5000
echo "5,000 key-less clients stalled in writes, and a client with the key:"
PELLOQUIN_LAUNCH="$native" build/native-release/bench/lockout_bench 5000 20
PELLOQUIN_LAUNCH="$native" build/native-release/bench/lockout_bench reconnect 200 30
echo "The watcher over a simulated hour with stand-in tools, against the program idle:"
build/native-release/bench/watcher_bench 120

source scripts/wine-session.sh
pelloquin_wine_session
exe="$PWD/build/windows/src/app/Pelloquin.exe"
echo "== Windows build under Wine"
PELLOQUIN_LAUNCH="$PWD/scripts/wine-exec.sh;$exe" "$bench" 10
echo "GET /api/tools, 50 connections, 10 s:"
load_tools wine "$exe"
echo "5,000 clients pipelining GET /styles.css, never reading:"
PELLOQUIN_LAUNCH="$PWD/scripts/wine-exec.sh;$exe" build/native-release/bench/connection_memory_bench 5000
PELLOQUIN_LAUNCH="$PWD/scripts/wine-exec.sh;$exe" build/native-release/bench/lockout_bench 5000 20
PELLOQUIN_LAUNCH="$PWD/scripts/wine-exec.sh;$exe" build/native-release/bench/lockout_bench reconnect 200 30
build/native-release/bench/statusline_ratio "$PWD/scripts/wine-exec.sh" "$exe" "$PWD/build/windows/bench/empty_program.exe" 40
# Installs a fake claude into the profile: a private copy of the prefix.
PELLOQUIN_LAUNCH="$PWD/scripts/wine-exec.sh;$exe" PELLOQUIN_FAKE_TOOL="$PWD/build/windows/tests/fake_tool.exe" \
  PELLOQUIN_EMPTY_PROGRAM="$PWD/build/windows/bench/empty_program.exe" \
  tests/support/run_in_own_prefix.sh --native build/native-release/bench/statusline_bench 20

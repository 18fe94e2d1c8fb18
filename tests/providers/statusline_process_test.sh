#!/usr/bin/env bash
# Runs the status-line host ("$@": the program, after its emulator if any)
# and checks the bytes it prints and its exit codes. No `claude` is
# installed where the tests run, so no snapshot is written, yet a run that
# printed its line exits 0: Claude Code blanks the line on any other code.
set -uo pipefail
fail=0
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

check() {  # name, input, expected output, expected exit code
  printf '%s' "$2" | "${host[@]}" >"$work/out" 2>"$work/err"
  local code=$?
  printf '%s' "$3" >"$work/expected"
  if ! cmp -s "$work/out" "$work/expected"; then
    echo "$1: printed"; od -c "$work/out" | head -5; echo "expected"; od -c "$work/expected" | head -5; fail=1
  fi
  if [ "$code" != "$4" ]; then echo "$1: exit code $code, expected $4"; fail=1; fi
  if [ -s "$work/err" ] && grep -qv '^wine' "$work/err"; then echo "$1: wrote to standard error:"; cat "$work/err"; fail=1; fi
}

host=("$@")
check "no rate limits" '{"session_id":"s","model":{"id":"m"}}' $'Pelloquin \u00b7 awaiting usage\n' 0
check "empty input" '' '' 1
check "fraction in resets_at" '{"rate_limits":{"five_hour":{"used_percentage":1,"resets_at":1.0}}}' '' 1
check "not JSON" 'Pelloquin' '' 1
check "one window, no account" '{"rate_limits":{"five_hour":{"used_percentage":42.5,"resets_at":0}}}' $'5-hour limit: 58% left\n' 0
check "over the limit" '{"rate_limits":{"five_hour":{"used_percentage":105,"resets_at":0},"seven_day":{"used_percentage":20,"resets_at":0}}}' $'5-hour limit: 0% left  \u00b7  Weekly limit: 80% left\n' 0
exit "$fail"

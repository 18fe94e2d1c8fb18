#!/usr/bin/env bash
# The page's browser tests: Debian's Chromium driven by playwright-core and
# Debian's Firefox ESR driven by puppeteer-core, under node's own test runner.
# Installs the npm packages on first use (never a browser). Screenshots land in
# tests/web/screenshots/. PELLOQUIN_BROWSERS=chromium (or firefox) runs one.
# PELLOQUIN_ADDRESS=http://127.0.0.1:PORT/#KEY runs the tests that need no
# scripted answers against a real server as well.
set -euo pipefail
cd "$(dirname "$0")"
../../scripts/install-deps.sh test >&2
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 PUPPETEER_SKIP_DOWNLOAD=1
# Times on the page are checked as a reader in UTC sees them.
export TZ=UTC
if [ ! -d node_modules ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
runner=(--test)
# Most of a page test's time is spent waiting on its page (the page's clock,
# its answers, its drawing): two test files at a time per processor this run
# may use (nproc counts those of a taskset), or twice PELLOQUIN_JOBS when that
# is fewer. Older nodes (Debian's 18) run test files one per core without
# this option.
jobs=$(nproc)
if [ -n "${PELLOQUIN_JOBS:-}" ] && [ "$PELLOQUIN_JOBS" -lt "$jobs" ]; then jobs=$PELLOQUIN_JOBS; fi
jobs=$((jobs * 2))
if node --help | grep -q -- --test-concurrency; then
  runner+=(--test-concurrency="$jobs")
fi
exec node "${runner[@]}" ./*.test.js

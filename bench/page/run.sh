#!/usr/bin/env bash
# Page benchmark: file sizes and time to the first meters against a bare page,
# in Debian's Chromium and Firefox ESR.
set -euo pipefail
cd "$(dirname "$0")/../../tests/web"
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 PUPPETEER_SKIP_DOWNLOAD=1
[ -d node_modules ] || npm ci --no-audit --no-fund --loglevel=error
exec node ../../bench/page/first_draw.js

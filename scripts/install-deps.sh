#!/usr/bin/env bash
# Installs what Pelloquin needs on a fresh Debian machine (run as root).
# Packages already present are left alone, so a second run is quick.
#   scripts/install-deps.sh build   the Windows program and its package
#   scripts/install-deps.sh run     that, and running it here under Wine
#   scripts/install-deps.sh         everything the tests need (the default)
set -euo pipefail
build=(cmake ninja-build g++-mingw-w64-x86-64-posix libboost-dev nlohmann-json3-dev zip)
run=("${build[@]}" wine wine64 xvfb)
test=("${run[@]}" g++ x11-utils imagemagick libssl-dev libgtest-dev libre2-dev clang clang-format
  chromium firefox-esr wrk curl)
case "${1:-test}" in
  build) packages=("${build[@]}") ;;
  run) packages=("${run[@]}") ;;
  test) packages=("${test[@]}") ;;
  *) echo "usage: install-deps.sh [build|run|test]" >&2; exit 2 ;;
esac
# The page tests need node and npm; a machine that has them from elsewhere
# keeps its own (Debian's npm would replace that node).
if [ "${1:-test}" = test ] && ! command -v npm >/dev/null; then
  packages+=(nodejs npm)
fi
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps.sh: missing packages and not root; install them with apt-get" >&2
    exit 1
  fi
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

#!/usr/bin/env bash
# Installs what Pelloquin needs on a fresh Debian machine (run as root).
# Packages already present are left alone, so a second run is quick.
#   scripts/install-deps.sh build   the Windows program and its release package
#   scripts/install-deps.sh run     the Windows program, and running it here under Wine
#   scripts/install-deps.sh         everything the tests use (the default)
#   scripts/install-deps.sh bench   that, and the load generator of the benchmarks
set -euo pipefail
program=(cmake ninja-build g++-mingw-w64-x86-64-posix libboost-dev nlohmann-json3-dev)
build=("${program[@]}" zip)
wine=(wine wine64 xvfb)
run=("${program[@]}" "${wine[@]}")
# What each test suite uses beyond the Windows build, Wine and its display:
#   git, clang-format       the formatting check and the reproducibility check
#   zip                     the release package the reproducibility check builds
#   g++, libssl-dev         the native build (static libcrypto)
#   googletest              GoogleTest's sources, built for both presets
#   libre2-dev              the pattern matchers checked against RE2
#   x11-utils, imagemagick  the window photograph (xwininfo, import, convert)
#   clang                   the fuzz targets (libFuzzer)
#   chromium, firefox-esr   the page tests (node and npm below)
#   curl                    the presence stream that holds the page tests' server open
test=("${build[@]}" "${wine[@]}" git clang-format g++ libssl-dev googletest libre2-dev x11-utils imagemagick
  clang chromium firefox-esr curl)
bench=("${test[@]}" wrk)
case "${1:-test}" in
  build) packages=("${build[@]}") ;;
  run) packages=("${run[@]}") ;;
  test) packages=("${test[@]}") ;;
  bench) packages=("${bench[@]}") ;;
  *) echo "usage: install-deps.sh [build|run|test|bench]" >&2; exit 2 ;;
esac
# The page tests need node and npm; a machine that has them from elsewhere
# keeps its own (Debian's npm would replace that node).
if [[ "${1:-test}" =~ ^(test|bench)$ ]] && ! command -v npm >/dev/null; then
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

#!/usr/bin/env bash
# Installs what building and testing Pelloquin needs on a fresh Debian machine
# (run as root). Packages already present are left alone, so a second run is quick.
set -euo pipefail
packages=(
  cmake ninja-build g++ g++-mingw-w64-x86-64-posix
  wine wine64 xvfb x11-utils imagemagick
  libboost-dev nlohmann-json3-dev libssl-dev libgtest-dev libre2-dev clang
  chromium firefox-esr wrk
)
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

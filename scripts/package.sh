#!/usr/bin/env bash
# Builds the release package: build/package/Pelloquin-<version>-win-x64.zip,
# holding Pelloquin.exe (the static Windows build, stripped) and README.txt for
# the user (dist/README.txt). Usage: scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

version="$(sed -nE 's/^project\(Pelloquin VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)"
[ -n "$version" ] || { echo "package.sh: no version in CMakeLists.txt" >&2; exit 1; }

scripts/install-deps.sh build >&2
cmake --preset windows >/dev/null
cmake --build --preset windows --target Pelloquin -j "${PELLOQUIN_JOBS:-4}"

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
x86_64-w64-mingw32-strip -o "$stage/Pelloquin.exe" build/windows/src/app/Pelloquin.exe
cp dist/README.txt "$stage/README.txt"

mkdir -p build/package
package="$root/build/package/Pelloquin-$version-win-x64.zip"
rm -f "$package"
(cd "$stage" && cmake -E tar cf "$package" --format=zip Pelloquin.exe README.txt)
echo "$package"
cmake -E tar tf "$package"

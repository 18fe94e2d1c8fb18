#!/usr/bin/env bash
# Builds the release package: build/package/Pelloquin-<version>-win-x64.zip,
# holding Pelloquin.exe (the static Windows build, stripped) and README.txt for
# the user (dist/README.txt), and build/package/SHA256SUMS beside it with the
# digests of the zip and of the Pelloquin.exe inside it.
#
# The package is reproducible: the same commit gives the same bytes wherever
# and whenever it is built (scripts/check-reproducible.sh proves it). Every
# time in it is the commit's time (SOURCE_DATE_EPOCH, unless set already), the
# program holds no build path and no link time stamp (CMakeLists.txt), and the
# zip's entries come in a fixed order with fixed times and attributes.
# PELLOQUIN_JOBS sets the build's parallel jobs (default: Ninja's own, a few
# more than the processors).
# Usage: scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

version="$(sed -nE 's/^project\(Pelloquin VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)"
[ -n "$version" ] || { echo "package.sh: no version in CMakeLists.txt" >&2; exit 1; }

scripts/install-deps.sh build >&2
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH="$(git log -1 --format=%ct 2>/dev/null || true)"
  [ -n "$SOURCE_DATE_EPOCH" ] || { echo "package.sh: not a git checkout; set SOURCE_DATE_EPOCH" >&2; exit 1; }
fi
export SOURCE_DATE_EPOCH
# Zip stores local times: the same for every builder.
export TZ=UTC

cmake --preset windows >/dev/null
cmake --build --preset windows --target Pelloquin ${PELLOQUIN_JOBS:+-j "$PELLOQUIN_JOBS"}

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
x86_64-w64-mingw32-strip -o "$stage/Pelloquin.exe" build/windows/src/app/Pelloquin.exe
cp dist/README.txt "$stage/README.txt"
chmod 0644 "$stage/Pelloquin.exe" "$stage/README.txt"
touch -d "@$SOURCE_DATE_EPOCH" "$stage/Pelloquin.exe" "$stage/README.txt"

mkdir -p build/package
name="Pelloquin-$version-win-x64.zip"
package="$root/build/package/$name"
rm -f "$package"
# -X leaves out the extra fields (owner, access times), -D the folder entries.
(cd "$stage" && zip -q -X -D -9 "$package" Pelloquin.exe README.txt)
(cd build/package && sha256sum "$name" && cd "$stage" && sha256sum Pelloquin.exe) >build/package/SHA256SUMS
echo "$package"
cat build/package/SHA256SUMS

#!/usr/bin/env bash
# Proves that the release package is reproducible: two clean clones of one
# commit, at different paths and built one after the other, must give the same
# Pelloquin.exe and the same zip, byte for byte. Prints both digests of each
# and exits non-zero if they differ.
# Usage: scripts/check-reproducible.sh [commit]   (default: HEAD)
set -euo pipefail
cd "$(dirname "$0")/.."
commit="$(git rev-parse --verify "${1:-HEAD}^{commit}")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

build_in() {
  local dir="$1"
  git clone -q --no-local --no-checkout "$PWD" "$dir"
  git -C "$dir" checkout -q --detach "$commit"
  "$dir/scripts/package.sh" >"$dir.log" 2>&1 || { cat "$dir.log" >&2; return 1; }
}

start=$(date +%s)
build_in "$work/a"
build_in "$work/second-clone/at-a-longer-path"
echo "two builds of $commit in $(( $(date +%s) - start )) s"

status=0
for file in "Pelloquin-*-win-x64.zip" SHA256SUMS; do
  first=$(cd "$work/a/build/package" && sha256sum $file)
  second=$(cd "$work/second-clone/at-a-longer-path/build/package" && sha256sum $file)
  echo "first:  $first"
  echo "second: $second"
  [ "$first" = "$second" ] || status=1
done
if [ "$status" = 0 ]; then
  echo "reproducible: the same zip and Pelloquin.exe from both clones"
else
  echo "NOT reproducible" >&2
fi
exit "$status"

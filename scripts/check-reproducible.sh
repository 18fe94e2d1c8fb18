#!/usr/bin/env bash
# Proves that the release package is reproducible: two builds of one commit,
# at different paths and one after the other, must give the same Pelloquin.exe
# and the same zip, byte for byte. Prints both digests of each and exits
# non-zero if they differ.
# The first build is this tree's own when the tree is a clean checkout of the
# commit (as in CI, where scripts/test.sh has just built it, so only the
# package is made); otherwise, or with --two-clones, a clean clone. The second
# is always a clean clone, at a path of another length.
# Usage: scripts/check-reproducible.sh [--two-clones] [commit]   (default: HEAD)
set -euo pipefail
cd "$(dirname "$0")/.."
two_clones=0
if [ "${1:-}" = "--two-clones" ]; then
  two_clones=1
  shift
fi
commit="$(git rev-parse --verify "${1:-HEAD}^{commit}")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# $1: the folder to build in, $2: its log.
package_in() {
  "$1/scripts/package.sh" >"$2" 2>&1 || { cat "$2" >&2; return 1; }
}
clone_and_package() {
  local dir="$1"
  git clone -q --no-local --no-checkout "$PWD" "$dir"
  git -C "$dir" checkout -q --detach "$commit"
  package_in "$dir" "$dir.log"
}
# A clean checkout of the commit: nothing changed, staged or untracked.
tree_is_commit() {
  [ "$(git rev-parse HEAD)" = "$commit" ] && [ -z "$(git status --porcelain)" ]
}

start=$(date +%s)
if [ "$two_clones" = 0 ] && tree_is_commit; then
  first="$PWD"
  echo "first build: this tree, a clean checkout of $commit"
  package_in "$first" "$work/first.log"
else
  first="$work/a"
  echo "first build: a clean clone at $first"
  clone_and_package "$first"
fi
second="$work/second-clone/at-a-longer-path"
[ ${#second} -ne ${#first} ] || second+="-still"
echo "second build: a clean clone at $second"
clone_and_package "$second"
echo "two builds of $commit in $(($(date +%s) - start)) s"

# The zip by the name the clone gave it: this tree may hold older versions' too.
zip_name="$(cd "$second/build/package" && echo Pelloquin-*-win-x64.zip)"
status=0
for file in "$zip_name" SHA256SUMS; do
  first_digest=$(cd "$first/build/package" && sha256sum "$file")
  second_digest=$(cd "$second/build/package" && sha256sum "$file")
  echo "first:  $first_digest"
  echo "second: $second_digest"
  [ "$first_digest" = "$second_digest" ] || status=1
done
if [ "$status" = 0 ]; then
  echo "reproducible: the same zip and Pelloquin.exe from both builds"
else
  echo "NOT reproducible" >&2
  # A tree's build folder may hold settings of its own; two clean clones do not.
  [ "$first" != "$PWD" ] || echo "(the first build was this tree's own: --two-clones compares two clean clones)" >&2
fi
exit "$status"

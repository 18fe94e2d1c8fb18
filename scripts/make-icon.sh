#!/usr/bin/env bash
# Makes the program's icon (src/app/pelloquin.ico, resource 1 of Pelloquin.exe)
# from the page's artwork src/web/pelloquin.png: one 32-bit image with alpha
# for each of 16, 24, 32, 48, 64, 96 and 192 pixels. Re-run it whenever the
# artwork changes and commit the result.
set -euo pipefail
cd "$(dirname "$0")/.."
source=src/web/pelloquin.png
target=src/app/pelloquin.ico
sizes=(16 24 32 48 64 96 192)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
frames=()
for size in "${sizes[@]}"; do
  # Lanczos for the reduction; every frame keeps its alpha channel (BGRA).
  convert "$source" -alpha on -background none -filter Lanczos -resize "${size}x${size}" \
    -gravity center -extent "${size}x${size}" -define png:color-type=6 "PNG32:$work/$size.png"
  frames+=("$work/$size.png")
done
# BMP frames (not PNG) so every Windows version and resource tool reads them.
convert "${frames[@]}" -define icon:format=bmp "$target"
identify "$target"

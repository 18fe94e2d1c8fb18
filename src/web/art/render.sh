#!/usr/bin/env bash
# Rasterises the product mark to ../pelloquin.png (192 by 192, RGBA) with
# headless Chromium on a transparent background. Run again after editing the SVG.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
profile="$(mktemp -d)"
trap 'rm -rf "$profile"' EXIT
flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
  --disable-component-update --disable-sync --hide-scrollbars --user-data-dir="$profile"
  --default-background-color=00000000 --window-size=192,192 --force-device-scale-factor=1)
[ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
chromium "${flags[@]}" --screenshot="$profile/shot.png" "file://$here/pelloquin-mark.svg" >/dev/null 2>&1
# Strip metadata (time stamps) so the file is the same on every run.
convert "$profile/shot.png" -strip -define png:color-type=6 "$here/../pelloquin.png"
identify "$here/../pelloquin.png"

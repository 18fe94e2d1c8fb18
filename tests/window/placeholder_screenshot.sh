#!/usr/bin/env bash
# Photographs the real window under Xvfb while its placeholder shows, and
# checks it: the window has the size the placement rule gives for this
# screen, its client area is #070709, and the placeholder's text is drawn
# in #9F9D9D in the middle. Runs inside the tests' Wine session (WINEPREFIX
# and DISPLAY set). Usage: placeholder_screenshot.sh WINDOW_HOST OUTPUT_PNG
set -euo pipefail
host="$1"
out="$2"
: "${WINEPREFIX:?run this inside the Wine session of the tests}" "${DISPLAY:?no X display}"

# The environment never arrives while we look: the placeholder stays.
export PELLOQUIN_DOUBLE_BEFORE_ENVIRONMENT="wait:60000"
# The test double stands in for a fixed-version runtime built beside the host.
WEBVIEW2_BROWSER_EXECUTABLE_FOLDER="Z:$(cd "$(dirname "$host")" && pwd | sed 's#/#\\#g')\\webview2_runtime"
export WEBVIEW2_BROWSER_EXECUTABLE_FOLDER
export PELLOQUIN_DOUBLE_RECORD=""
# Waits up to 40 s for the window. A host that shows none (Wine now and then
# fails a process start under load) is ended and started once more, and said.
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null || true' EXIT
geometry=""
for attempt in 1 2; do
  wine "$host" "http://127.0.0.1:49152/#AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-_abcde" &
  pid=$!
  for _ in $(seq 1 400); do
    geometry="$(xwininfo -root -tree 2>/dev/null | grep '"Pelloquin"' | head -n1 || true)"
    [ -n "$geometry" ] && break 2
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  ended=0
  wait "$pid" 2>/dev/null || ended=$?
  echo "attempt $attempt: no window from the host (status $ended)" >&2
done
[ -n "$geometry" ] || { echo "the window did not appear" >&2; exit 1; }
# "0x...  "Pelloquin": ("..." "...")  922x728+499+185  +499+185": with no
# window manager the X window is the client area; Wine draws no frame. The
# window may first show at (0, 0) before it takes its place: read again at
# every photograph.
read_geometry() {
  geometry="$(xwininfo -root -tree 2>/dev/null | grep '"Pelloquin"' | head -n1 || true)"
  size="$(sed -E 's/.* ([0-9]+)x([0-9]+)\+-?[0-9]+\+-?[0-9]+ +\+(-?[0-9]+)\+(-?[0-9]+).*/\1 \2 \3 \4/' <<<"$geometry")"
  read -r width height left top <<<"$size" || true
  width=${width:-0} height=${height:-0} left=${left:-0} top=${top:-0}
  total=$((width * height))
}
placed() {
  [ "$left" -ge 495 ] && [ "$top" -ge 162 ] && [ $((left + width)) -le 1425 ] && [ $((top + height)) -le 917 ] &&
    [ "$width" -ge 900 ] && [ "$height" -ge 700 ]
}
read_geometry

# How many pixels of the client area are the background, and whether the
# text is in the band around its centre, in the photograph taken last.
background_pixels() {
  convert "$out" -crop "${width}x${height}+${left}+${top}" +repage -format %c histogram:info:- |
    grep -i '#070709' | awk '{print $1}' | tr -d ':' || true
}
text_pixels() {
  convert "$out" -crop "400x40+$((left + width / 2 - 200))+$((top + height / 2 - 20))" +repage \
    -format %c histogram:info:- | grep -ci '#9F9D9D' || true
}
# Photographed until it has painted (on a busy machine that can take a
# while), for 20 seconds at the most; the checks below read the last one.
for _ in $(seq 1 40); do
  read_geometry
  import -window root "$out"
  background="$(background_pixels)"
  if placed && [ -n "$background" ] && [ "$background" -ge $((total * 9 / 10)) ] && [ "$(text_pixels)" -ge 1 ]; then
    break
  fi
  sleep 0.5
done
echo "client area: ${width}x${height} at (${left}, ${top})"

status=0
# 1920 x 1080 screen, no taskbar, 96 DPI: the outer window is 930 x 755 at
# (495, 162), so its client area lies within that, short only of the frame.
if ! placed; then
  echo "the client area does not fit a 930x755 window at (495, 162)" >&2
  status=1
fi
background="$(background_pixels)"
if [ -z "$background" ] || [ "$background" -lt $((total * 9 / 10)) ]; then
  echo "the window is not filled with #070709 (${background:-0} of $total pixels)" >&2
  status=1
fi
# The text: pixels of #9F9D9D in a band around the window's centre.
band="$(text_pixels)"
if [ "$band" -lt 1 ]; then
  echo "no placeholder text in #9F9D9D at the centre" >&2
  status=1
fi
exit "$status"

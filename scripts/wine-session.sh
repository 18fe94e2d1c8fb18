# Sourced by the scripts: a throwaway Wine prefix and a private X display for
# this run, both removed on exit. Never touches the developer's own ~/.wine.
pelloquin_wine_session() {
  local base="${1:-/tmp}"
  WINEPREFIX="$(mktemp -d "$base/pelloquin-wine.XXXXXX")"
  export WINEPREFIX
  export WINEDEBUG=-all
  # A crash ends the program at once instead of waiting in Wine's debugger
  # (which would hold the test until its timeout).
  export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winedbg.exe=d"
  local fdfile
  fdfile="$(mktemp)"
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1920x1080x24 3>"$fdfile" >/dev/null 2>&1 &
  PELLOQUIN_XVFB_PID=$!
  for _ in $(seq 1 100); do
    [ -s "$fdfile" ] && break
    sleep 0.05
  done
  DISPLAY=":$(head -n1 "$fdfile")"
  export DISPLAY
  rm -f "$fdfile"
  wine wineboot -i >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  trap pelloquin_wine_session_end EXIT
}

pelloquin_wine_session_end() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "${PELLOQUIN_XVFB_PID:-}" ] && kill "$PELLOQUIN_XVFB_PID" >/dev/null 2>&1 || true
  [ -n "${WINEPREFIX:-}" ] && case "$WINEPREFIX" in */pelloquin-wine.*) rm -rf "$WINEPREFIX" ;; esac
}

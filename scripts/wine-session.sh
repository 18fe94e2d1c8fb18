# Sourced by the scripts: a throwaway Wine prefix and a private X display for
# this run, both removed on exit. Never touches the developer's own ~/.wine.
# In a script, the X server and the prefix's first start run in sessions of
# their own, so Ctrl+C at the terminal reaches the script alone, whose exit then
# ends Wine before the X server (an X server that goes first makes Wine print
# its lost connection).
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
  if [[ $- == *m* ]]; then
    # Job control (an interactive shell): a background job has a process group
    # of its own already, and setsid would fork, hiding the server's id.
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1920x1080x24 3>"$fdfile" >/dev/null 2>&1 &
  else
    setsid Xvfb -displayfd 3 -nolisten tcp -screen 0 1920x1080x24 3>"$fdfile" >/dev/null 2>&1 &
  fi
  PELLOQUIN_XVFB_PID=$!
  for _ in $(seq 1 100); do
    [ -s "$fdfile" ] && break
    sleep 0.05
  done
  DISPLAY=":$(head -n1 "$fdfile")"
  export DISPLAY
  rm -f "$fdfile"
  trap pelloquin_wine_session_end EXIT
  # The prefix's first start. A script waits for it in the background, so that
  # a signal it traps stops it at once rather than after the start.
  if [[ $- == *m* ]]; then
    wine wineboot -i </dev/null >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
  else
    setsid wine wineboot -i </dev/null >/dev/null 2>&1 &
    wait $! || true
    wineserver -w >/dev/null 2>&1 &
    wait $! || true
  fi
  # The Wine server and its system processes, started here with no streams of
  # ours and kept for the whole session. Otherwise the first program run in the
  # session starts them and they inherit its Unix standard error: a test's
  # output would then stay open (and ctest wait on it) until every other Wine
  # program of the session had ended.
  wineserver -p </dev/null >/dev/null 2>&1 || true
  wine wineboot </dev/null >/dev/null 2>&1 || true
}

pelloquin_wine_session_end() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "${PELLOQUIN_XVFB_PID:-}" ] && kill "$PELLOQUIN_XVFB_PID" >/dev/null 2>&1 || true
  [ -n "${WINEPREFIX:-}" ] && case "$WINEPREFIX" in */pelloquin-wine.*) rm -rf "$WINEPREFIX" ;; esac
}

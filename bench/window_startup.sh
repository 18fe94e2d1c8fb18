#!/usr/bin/env bash
# Times the native window's start under Wine and Xvfb (see window_startup.cpp):
# builds the Windows preset's window host, test double and benchmark, then
# prints the figures. Usage: bench/window_startup.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset windows >/dev/null
cmake --build --preset windows --target window_startup window_host webview2_double -j "${PELLOQUIN_JOBS:-4}" | grep -v "^\[" || true
source scripts/wine-session.sh
pelloquin_wine_session
# Unmanaged windows: without a window manager Wine would otherwise wait for one.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
host="$(winepath -w build/windows/tests/window/window_host.exe)"
wine build/windows/bench/window_startup.exe "$host" "${1:-10}"

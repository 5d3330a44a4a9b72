#!/usr/bin/env bash
# Starts dist/Vantrel/Vantrel.exe under Wine in a prefix of its own
# (BUILD/wine-run). With a usable $DISPLAY it shows there. Without one it
# starts a virtual display with a tray, saves a screenshot of the tray after
# a few seconds and prints its path. It runs until the program ends or until
# Ctrl+C, which ends the program, the prefix's wineserver and the display.
# Usage: tools/run.sh [build-dir] [arguments for Vantrel.exe, e.g. /settings]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
[ $# -gt 0 ] && shift
mkdir -p "$build"
build=$(cd "$build" && pwd)
exe=$top/dist/Vantrel/Vantrel.exe
[ -f "$exe" ] || { echo "no $exe: run make dist first" >&2; exit 1; }

. "$top/tools/wine-env.sh"
export WINEPREFIX=$build/wine-run
# No desktop entries or menus in the user's home for what runs here.
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d"
echo "Preparing the Wine prefix $WINEPREFIX ..."
wine_prefix_ready "$WINEPREFIX"

program=""
trayer_pid=""
cleanup() {
  if [ -n "$program" ]; then
    kill "$program" 2>/dev/null || true
    wait "$program" 2>/dev/null || true
  fi
  wineserver -k 2>/dev/null || true
  timeout 15 wineserver -w 2>/dev/null || true
  if [ -n "$trayer_pid" ]; then
    kill "$trayer_pid" 2>/dev/null || true
    wait "$trayer_pid" 2>/dev/null || true
  fi
  stop_virtual_display
}
trap cleanup EXIT
trap 'exit 130' INT TERM

virtual=false
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  virtual=true
  start_virtual_display
  trayer --edge bottom --align right --widthtype pixel --width 200 --heighttype pixel --height 24 \
    >/dev/null 2>&1 &
  trayer_pid=$!
  for _ in $(seq 100); do
    xwininfo -root -tree 2>/dev/null | grep -q '"panel": ("panel" "trayer")' && break
    sleep 0.1
  done
fi

# The first Windows process starts the prefix's daemons, which keep its
# output handles: a throw-away program starts them. The test helper also
# starts the desktop process (explorer), which a console program does not.
if [ -f "$build/vantrel_testhelper.exe" ]; then
  wine "$build/vantrel_testhelper.exe" settle >/dev/null 2>&1 || true
else
  wine cmd /c exit >/dev/null 2>&1 || true
fi
wine "$exe" "$@" &
program=$!

if $virtual; then
  sleep 5
  shot=$build/run-tray.png
  geometry=$(xwininfo -root -tree | sed -n 's/.*"panel": ("panel" "trayer")  *\([0-9]*x[0-9]*\)[^ ]*  *+\([0-9]*\)+\([0-9]*\).*/\1+\2+\3/p' | head -n 1)
  import -window root -crop "${geometry:-200x24+824+744}" +repage "$shot"
  echo "Screenshot of the tray on the virtual display $DISPLAY: $shot"
fi
echo "Vantrel is running on display $DISPLAY (Ctrl+C ends it)."
wait "$program" || true
program=""

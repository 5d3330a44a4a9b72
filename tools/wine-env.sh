# Shared by the test scripts: a quiet Wine and virtual X displays.
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64

# Creates a Wine prefix once (wineboot -i), marks it ready.
wine_prefix_ready() {
  local prefix=$1
  if [ ! -f "$prefix/.vantrel-ready" ]; then
    rm -rf "$prefix"
    mkdir -p "$prefix"
    WINEPREFIX=$prefix wineboot -i >/dev/null 2>&1 || true
    # No window manager runs on the virtual display: unmanaged windows spare
    # Wine's wait for a manager to confirm every hide.
    WINEPREFIX=$prefix wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
    WINEPREFIX=$prefix wineserver -w || true
    touch "$prefix/.vantrel-ready"
  fi
}

# A copy of a ready prefix in milliseconds: hard links, but real copies of
# the files that Wine rewrites in place.
clone_prefix() {
  local template=$1 copy=$2 name
  rm -rf "$copy"
  mkdir -p "$(dirname "$copy")"
  cp -al "$template" "$copy"
  for name in system.reg user.reg userdef.reg drive_c/windows/win.ini drive_c/windows/system.ini; do
    if [ -f "$template/$name" ]; then
      rm -f "$copy/$name"
      cp -p "$template/$name" "$copy/$name"
    fi
  done
}

VANTREL_XVFB_PIDS=()

# Starts an Xvfb on a display number that it picks itself (so that runs side
# by side never race for one) and sets VANTREL_DISPLAY to it, e.g. ":93".
new_virtual_display() {
  local number_file n=""
  number_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
  VANTREL_XVFB_PIDS+=("$!")
  for _ in $(seq 100); do
    n=$(head -n 1 "$number_file")
    if [ -n "$n" ] && [ -e "/tmp/.X11-unix/X$n" ]; then
      rm -f "$number_file"
      VANTREL_DISPLAY=":$n"
      return 0
    fi
    sleep 0.1
  done
  rm -f "$number_file"
  echo "Xvfb did not start" >&2
  return 1
}

# One virtual display for this script: exports DISPLAY.
start_virtual_display() {
  new_virtual_display
  export DISPLAY=$VANTREL_DISPLAY
}

stop_virtual_display() {
  local pid
  for pid in "${VANTREL_XVFB_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  VANTREL_XVFB_PIDS=()
}

# How often a failing test runs again before it counts as failed:
# VANTREL_TEST_RERUNS, 1 unless set (0 turns the reruns off).
test_reruns() {
  local reruns=${VANTREL_TEST_RERUNS:-1}
  case $reruns in
    ''|*[!0-9]*) echo "VANTREL_TEST_RERUNS must be a whole number, not '$reruns'" >&2; return 1 ;;
  esac
  echo "$reruns"
}

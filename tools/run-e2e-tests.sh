#!/usr/bin/env bash
# Runs the end-to-end tests (tests/e2e) under Wine against the package in
# dist/Vantrel and the test helper of the build folder. Each test gets its
# own virtual display, tray and Wine prefix, cloned from a template prefix
# that is made once and kept in BUILD/e2e, so most run side by side
# (VANTREL_E2E_WORKERS at a time, default half the cores, at most 4); those
# marked "serial" (they measure time) run afterwards, one at a time.
# Usage: tools/run-e2e-tests.sh [build-dir] [pytest arguments, e.g. tests/e2e/test_x.py -k name]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/tools/wine-env.sh"
reruns=$(test_reruns)
build=${1:-$top/build}
[ $# -gt 0 ] && shift
build=$(cd "$build" && pwd)

export VANTREL_DIST=$top/dist/Vantrel
export VANTREL_HELPER=$build/vantrel_testhelper.exe
export VANTREL_E2E_WORK=$build/e2e
[ -f "$VANTREL_DIST/Vantrel.exe" ] || { echo "no $VANTREL_DIST/Vantrel.exe: run make dist first" >&2; exit 1; }
[ -f "$VANTREL_HELPER" ] || { echo "no $VANTREL_HELPER: build first" >&2; exit 1; }

# Leftovers of an interrupted run: their wineservers, then their folders.
if [ -d "$VANTREL_E2E_WORK/prefixes" ]; then
  for old in "$VANTREL_E2E_WORK"/prefixes/*/; do
    [ -d "$old" ] && { WINEPREFIX=$old wineserver -k; WINEPREFIX=$old timeout 30 wineserver -w; } >/dev/null 2>&1 || true
  done
  rm -rf "$VANTREL_E2E_WORK/prefixes"
fi

cd "$top"
# Without a test path among the arguments, all of tests/e2e.
paths=()
for arg in "$@"; do
  case $arg in tests/*) paths+=("$arg") ;; esac
done
[ ${#paths[@]} -gt 0 ] || set -- tests/e2e "$@"
cores=$(nproc)
workers=${VANTREL_E2E_WORKERS:-$(( cores / 2 ))}
[ "$workers" -le 4 ] || workers=4
[ "$workers" -ge 1 ] || workers=1
parallel=()
[ "$workers" -gt 1 ] && parallel=(-n "$workers")

# Debian's Python: python3-pytest, -xdist and python3-pil are installed for
# it. A test that fails runs again on a fresh display and prefix when
# VANTREL_TEST_RERUNS allows (default once): a safety net for a Wine that now
# and then loses a window under load; a fault of the program fails every run.
pytest() {
  PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -m pytest -q -p no:cacheprovider --reruns "$reruns" "$@"
}
# Exit code 5: the selection holds no test of that kind.
status=0
pytest "${parallel[@]}" -m "not serial" "$@" || status=$?
[ "$status" -eq 5 ] && status=0
serial_status=0
pytest -m serial "$@" || serial_status=$?
[ "$serial_status" -eq 5 ] && serial_status=0
[ "$status" -eq 0 ] || exit "$status"
exit "$serial_status"

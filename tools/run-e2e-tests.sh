#!/usr/bin/env bash
# Runs the end-to-end tests (tests/e2e) under Wine against the package in
# dist/Vantrel and the test helper of the build folder. Each test gets its
# own virtual display, tray and Wine prefix, cloned from a template prefix
# that is made once and kept in BUILD/e2e.
# Usage: tools/run-e2e-tests.sh [build-dir] [pytest arguments, e.g. tests/e2e/test_x.py -k name]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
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
    [ -d "$old" ] && WINEPREFIX=$old wineserver -k >/dev/null 2>&1 || true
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
# Debian's Python: python3-pytest and python3-pil are installed for it.
# A test that fails is run once more on a fresh display and prefix: under
# load Wine now and then loses a window or a tray icon that a second run has.
# A fault of the program fails both runs.
PYTHONDONTWRITEBYTECODE=1 exec /usr/bin/python3 -m pytest -q -p no:cacheprovider --reruns 1 "$@"

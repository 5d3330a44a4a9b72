#!/usr/bin/env bash
# Runs the GoogleTest unit tests under Wine on a virtual display, in a Wine
# prefix of their own inside the build folder.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
build=$(cd "$build" && pwd)
. "$top/tools/wine-env.sh"
export WINEPREFIX=$build/wine-unit
wine_prefix_ready "$WINEPREFIX"
start_virtual_display
trap 'WINEPREFIX=$WINEPREFIX wineserver -k 2>/dev/null || true; stop_virtual_display' EXIT
# The first Windows process starts the prefix's daemons, which inherit its
# output handles: start them with a throw-away program.
wine cmd /c exit >/dev/null 2>&1 || true
# One test at a time: the tests share one display, and a window that another
# test process activates takes the keyboard focus from the tests that check it.
# A test that fails is run once more: now and then a Wine process fails to
# start under load. A fault of the program fails both runs.
ctest --test-dir "$build" --output-on-failure --timeout 180 --repeat until-pass:2 "${@:2}"

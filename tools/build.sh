#!/usr/bin/env bash
# Configures and builds Vantrel.exe, the unit tests and the test helper.
# Usage: tools/build.sh [build-dir]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
deps=$("$top/tools/build-deps.sh" | tail -n 1)
# ctest runs the unit tests through this emulator (tools/run-unit-tests.sh).
emulator=$top/tools/wine-desk.sh
# Configured again when the emulator changed, or when the libraries now live
# under another prefix (a new recipe of tools/build-deps.sh), so that the old
# ones are not linked.
if [ ! -f "$build/build.ninja" ] ||
   ! grep -q "^CMAKE_CROSSCOMPILING_EMULATOR:[A-Z]*=$emulator\$" "$build/CMakeCache.txt" ||
   ! grep -qxF "VANTREL_DEPS:PATH=$deps" "$build/CMakeCache.txt"; then
  cmake -S "$top" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator" \
    -DVANTREL_DEPS="$deps" ${VANTREL_CMAKE_ARGS:-}
fi
cmake --build "$build" -j "$(nproc)"

#!/usr/bin/env bash
# Lays out dist/Vantrel/ (Vantrel.exe, lang\, doc\) and zips it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
out=$top/dist
rm -rf "$out"
mkdir -p "$out/Vantrel/lang" "$out/Vantrel/doc"
cp "$build/Vantrel.exe" "$out/Vantrel/"
cp "$top"/lang/* "$out/Vantrel/lang/" 2>/dev/null || true
cp "$top"/doc/* "$out/Vantrel/doc/" 2>/dev/null || true
x86_64-w64-mingw32-strip "$out/Vantrel/Vantrel.exe"
(cd "$out" && zip -qr Vantrel-1.02-x64.zip Vantrel)
echo "$out/Vantrel-1.02-x64.zip"

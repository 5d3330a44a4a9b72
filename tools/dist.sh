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
# strip writes the PE header anew, with the current time unless told a time:
# zero, as the link left it.
SOURCE_DATE_EPOCH=0 x86_64-w64-mingw32-strip "$out/Vantrel/Vantrel.exe"
# The same files give the same zip on any machine: names in one order, the
# last commit's time on every entry, fixed modes, and no extra fields with
# this machine's owners or Unix times.
stamp=$(git -C "$top" log -1 --format=%ct 2>/dev/null || echo 315532800)
find "$out/Vantrel" -type d -exec chmod 755 {} +
find "$out/Vantrel" -type f -exec chmod 644 {} +
chmod 755 "$out/Vantrel/Vantrel.exe"
find "$out/Vantrel" -exec touch -d "@$stamp" {} +
(cd "$out" && find Vantrel | LC_ALL=C sort | TZ=UTC zip -qX -@ Vantrel-1.02-x64.zip)
echo "$out/Vantrel-1.02-x64.zip"

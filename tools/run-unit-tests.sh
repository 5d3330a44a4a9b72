#!/usr/bin/env bash
# Runs the GoogleTest unit tests under Wine, several at a time. Each runs on
# a "desk" of its own while it runs: a virtual display and a Wine prefix
# (with its own wineserver) that no other test uses at the same time, so a
# window that one test activates never takes the keyboard focus from
# another, and registry and temporary files stay apart. ctest hands out the
# desks (--resource-spec-file); tools/wine-desk.sh puts a test on its desk.
# Usage: tools/run-unit-tests.sh [build-dir] [ctest arguments, e.g. -R Settings]
# VANTREL_UNIT_DESKS sets the number of desks (default: half the cores, at
# most 4; more made each test slower here than they saved).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
build=$(cd "$build" && pwd)
. "$top/tools/wine-env.sh"
reruns=$(test_reruns)

cores=$(nproc)
desks=${VANTREL_UNIT_DESKS:-$(( cores / 2 ))}
[ "$desks" -le 4 ] || [ -n "${VANTREL_UNIT_DESKS:-}" ] || desks=4
[ "$desks" -ge 1 ] || desks=1

template=$build/wine-unit
wine_prefix_ready "$template"
export VANTREL_DESKS_DIR=$build/unit-desks

# Wine finds a prefix's server by the folder's inode: a server that outlived
# its removed folder would take in a new prefix that gets the same inode.
end_desks() {
  local prefix
  for prefix in "$VANTREL_DESKS_DIR"/prefix-*; do
    [ -d "$prefix" ] || continue
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    WINEPREFIX=$prefix timeout 30 wineserver -w 2>/dev/null || true
  done
  stop_virtual_display
}
trap end_desks EXIT
end_desks  # what an interrupted run left
rm -rf "$VANTREL_DESKS_DIR"
mkdir -p "$VANTREL_DESKS_DIR"

slots=()
starting=()
for ((i = 0; i < desks; i++)); do
  prefix=$VANTREL_DESKS_DIR/prefix-$i
  clone_prefix "$template" "$prefix"
  new_virtual_display
  printf 'export DISPLAY=%q\nexport WINEPREFIX=%q\n' "$VANTREL_DISPLAY" "$prefix" > "$VANTREL_DESKS_DIR/$i.env"
  slots+=("{\"id\": \"$i\", \"slots\": 1}")
  # The first Windows process starts the prefix's daemons, which inherit its
  # output handles: start them with a throw-away program. A persistent
  # wineserver spares every test their start.
  (
    export DISPLAY=$VANTREL_DISPLAY WINEPREFIX=$prefix
    wineserver -p30
    wine cmd /c exit >/dev/null 2>&1 || true
  ) &
  starting+=("$!")
done
wait "${starting[@]}"
(IFS=,; printf '{"version": {"major": 1, "minor": 0}, "local": [{"desk": [%s]}]}\n' "${slots[*]}") \
  > "$VANTREL_DESKS_DIR/resources.json"

# A test that fails runs again when VANTREL_TEST_RERUNS allows (default
# once): a safety net for Wine under load. A fault of the program fails
# every run. (A program that Wine did not start at all is started once more
# by tools/wine-desk.sh, whatever VANTREL_TEST_RERUNS says.)
repeat=()
[ "$reruns" -gt 0 ] && repeat=(--repeat "until-pass:$((reruns + 1))")
ctest --test-dir "$build" --output-on-failure --timeout 180 -j "$desks" \
  --resource-spec-file "$VANTREL_DESKS_DIR/resources.json" "${repeat[@]}" "${@:2}"

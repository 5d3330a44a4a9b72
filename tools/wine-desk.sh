#!/usr/bin/env bash
# ctest's emulator: runs a unit test program under Wine on the desk (display
# and prefix) that ctest allotted to the test; see tools/run-unit-tests.sh.
# Outside that script it is plain wine, with its output streams kept apart
# (test discovery reads stdout alone).
if [ -n "${VANTREL_DESKS_DIR:-}" ]; then
  desk=0
  [[ ${CTEST_RESOURCE_GROUP_0_DESK:-} =~ id:([0-9]+) ]] && desk=${BASH_REMATCH[1]}
  . "$VANTREL_DESKS_DIR/$desk.env"
fi

# Wine writes into files, never into ctest's pipes: a process that Wine
# starts (a wineserver, a child) would inherit the pipe, and ctest would
# wait for its end. tail streams the files meanwhile, so that a test cut
# short by ctest's time limit still shows what it printed. tail looks for
# the end of the process every -s seconds: each test waits that long.
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
run_wine() {
  local pid out_tail err_tail
  wine "$@" >"$logs/out" 2>"$logs/err" </dev/null &
  pid=$!
  tail -s 0.02 -c +1 -f --pid="$pid" "$logs/out" &
  out_tail=$!
  tail -s 0.02 -c +1 -f --pid="$pid" "$logs/err" >&2 &
  err_tail=$!
  wait "$pid"
  status=$?
  wait "$out_tail" "$err_tail"
}

run_wine "$@"
# Now and then Wine fails to start a process under load: it ends at once
# with exit code 1 and not a byte of output. A test program prints a line
# on stderr before anything else, so that silence is the program never
# started, not a test that failed: run it once more, and say so.
if [ "$status" -eq 1 ] && [ ! -s "$logs/out" ] && [ ! -s "$logs/err" ]; then
  echo "wine-desk: $* printed nothing and exited with 1; run again" >&2
  run_wine "$@"
fi
exit "$status"

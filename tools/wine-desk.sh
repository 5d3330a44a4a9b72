#!/usr/bin/env bash
# ctest's emulator: runs a unit test program under Wine on the desk (display
# and prefix) that ctest allotted to the test; see tools/run-unit-tests.sh.
# Outside that script it is plain wine.
if [ -n "${VANTREL_DESKS_DIR:-}" ]; then
  desk=0
  [[ ${CTEST_RESOURCE_GROUP_0_DESK:-} =~ id:([0-9]+) ]] && desk=${BASH_REMATCH[1]}
  . "$VANTREL_DESKS_DIR/$desk.env"
fi
# Now and then Wine fails to start a process under load: it ends at once
# with a failure and not a word. A test program always prints, so that is
# the test not run at all: run it again, once.
output=$(mktemp)
trap 'rm -f "$output"' EXIT
for attempt in 1 2; do
  wine "$@" >"$output" 2>&1
  status=$?
  [ "$status" -eq 0 ] || [ -s "$output" ] && break
done
cat "$output"
exit "$status"

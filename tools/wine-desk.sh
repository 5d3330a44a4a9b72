#!/usr/bin/env bash
# ctest's emulator: runs a unit test program under Wine on the desk (display
# and prefix) that ctest allotted to the test; see tools/run-unit-tests.sh.
# Outside that script it is plain wine.
if [ -n "${VANTREL_DESKS_DIR:-}" ]; then
  desk=0
  [[ ${CTEST_RESOURCE_GROUP_0_DESK:-} =~ id:([0-9]+) ]] && desk=${BASH_REMATCH[1]}
  . "$VANTREL_DESKS_DIR/$desk.env"
fi
exec wine "$@"

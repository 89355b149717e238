#!/usr/bin/env bash
# Runs a command with an X server of its own (Xvfb on a display number that the
# server picks), for window tests of the Windows build under Wine.
set -u
. "$(dirname "$0")/xvfb.sh"
xvfb_start || { echo "xvfb-run: Xvfb did not start" >&2; exit 1; }
"$@"
rc=$?
xvfb_stop
exit $rc

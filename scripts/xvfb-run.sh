#!/usr/bin/env bash
# Runs a command with an X server of its own (Xvfb on a display number that the
# server picks), for window tests of the Windows build under Wine.
set -u
fifo=$(mktemp -u /tmp/kickwell-xvfb.XXXXXX)
mkfifo "$fifo"
Xvfb -displayfd 5 -screen 0 2560x1600x24 -nolisten tcp -noreset 5>"$fifo" >/dev/null 2>&1 &
xpid=$!
read -r display <"$fifo"
rm -f "$fifo"
if [ -z "${display:-}" ]; then
  echo "xvfb-run: Xvfb did not start" >&2
  kill "$xpid" 2>/dev/null
  exit 1
fi
export DISPLAY=":$display"
"$@"
rc=$?
kill "$xpid" 2>/dev/null
wait "$xpid" 2>/dev/null
exit $rc

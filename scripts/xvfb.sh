# Sourced by the scripts that need an X server of their own: xvfb_start runs
# Xvfb on a display number the server picks itself (so parallel runs never
# collide) and points DISPLAY at it; xvfb_stop ends it.
xvfb_start() { # [WIDTHxHEIGHT]
  local fifo display
  fifo=$(mktemp -u /tmp/kickwell-xvfb.XXXXXX)
  mkfifo "$fifo"
  Xvfb -displayfd 5 -screen 0 "${1:-2560x1600}x24" -nolisten tcp -noreset 5>"$fifo" >/dev/null 2>&1 &
  XVFB_PID=$!
  read -r display <"$fifo" || true
  rm -f "$fifo"
  if [ -z "${display:-}" ]; then
    echo "Xvfb did not start" >&2
    kill "$XVFB_PID" 2>/dev/null
    XVFB_PID=
    return 1
  fi
  export DISPLAY=":$display"
}
xvfb_stop() {
  [ -n "${XVFB_PID:-}" ] || return 0
  kill "$XVFB_PID" 2>/dev/null
  wait "$XVFB_PID" 2>/dev/null
  XVFB_PID=
}

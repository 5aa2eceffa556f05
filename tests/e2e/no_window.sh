# A desktop that cannot show the window: with no display at all, and with the
# OpenGL path on a display without GLX, the monitor says so in one line and
# ends with status 1 before it opens the remembered port (the simulator
# receives nothing). The default, software drawing, shows the window on that
# same display. Runs on an Xvfb without GLX (TARNLINK_XVFB_ARGS).
source "$(dirname "$0")/lib.sh"

grep -qE '^ +GLX( |$)' <<<"$(xdpyinfo -queryExtensions)" && fail "this display offers GLX; the case needs one without"

start_sim
write_prefs "{\"Port\":\"$SIM_PORT\"}"

# refused LABEL WANT-REGEX [VAR=VALUE...]: the start fails with that one line.
refused() {
  local label=$1 want=$2
  shift 2
  local status=0
  timeout 20 env "$@" "$TL_MONITOR" >"$WORK/mon.out" 2>"$WORK/mon.err" {SIM_FD}>&- || status=$?
  [ "$status" -eq 1 ] || fail "$label: status $status, want 1; stderr: $(cat "$WORK/mon.err")"
  [ "$(wc -l <"$WORK/mon.err")" -eq 1 ] && grep -Eq -- "$want" "$WORK/mon.err" ||
    fail "$label: stderr '$(cat "$WORK/mon.err")', want one line matching '$want'"
  ok "$label: status 1, '$(cat "$WORK/mon.err")'"
}

refused "no display" \
  '^tarnlink needs a graphical desktop \(DISPLAY or WAYLAND_DISPLAY is not set\); tarnlink-cli works without one$' \
  -u DISPLAY -u WAYLAND_DISPLAY
refused "OpenGL path without GLX" \
  '^tarnlink needs OpenGL 3\.0: this display offers an older version or none \(.+\)$' \
  TARNLINK_RENDERER=gl

start_monitor -u TARNLINK_RENDERER
wait_window
[ "$FIRST_TITLE" = "Monitor KOLT-4 (connected)" ] || fail "title '$FIRST_TITLE'"
# A connection's first keep-alive goes out at once, the next 3 s later: one
# keep-alive now means the refused starts sent none.
wait_until 5 sim_saw '55 53 ok' || fail "no keep-alive"
[ "$(sim_rx_count '55 53 ok')" -eq 1 ] || fail "the device received before this start: $(sim_rx)"
ok "the refused starts sent nothing to the device"
wait_until 5 bg_is "$LIGHT_BG" || fail "background $(bg_pixel), want $LIGHT_BG"
ok "software drawing: the window shows on a display without GLX, connected"
probe --placeholder "$SIM_PORT"
open_menu
ok "the menu opens"
close_window
[ "$MON_STATUS" -eq 0 ] || fail "exit status $MON_STATUS"

# A port whose open takes 3 s (a preloaded wrapper holds it): the window
# maps within 1.5 s of the start and says it is connecting, then connects
# once the open is done. While the port is opened again after a replug, the
# "+" menu opens within 0.5 s of a click.
source "$(dirname "$0")/lib.sh"
: "${TL_SLOW_OPEN_LIB:?}" "${TL_PIXELS:?}"

LINK="$WORK/kolt4"
HOLD_MS=3000
CONNECTING="Monitor KOLT-4 (Connecting to $LINK…)"
CONNECTED="Monitor KOLT-4 (connected)"

# The wrapper's lines on the monitor's standard error: opens held, let go.
holds() { grep -c "^slow_open: holding $LINK " "$WORK/mon.err" || true; }
releases() { grep -c "^slow_open: let $LINK go" "$WORK/mon.err" || true; }

start_sim --pty-link "$LINK"
write_prefs "{\"Port\":\"$LINK\"}"
start_monitor LD_PRELOAD="$TL_SLOW_OPEN_LIB" TL_SLOW_OPEN="$LINK" TL_SLOW_OPEN_MS="$HOLD_MS"

mapped() {
  WIN=$(xdotool search --all --onlyvisible --pid "$MON_PID" --name '^Monitor KOLT-4' 2>/dev/null | head -n 1 || true)
  [ -n "$WIN" ]
}
wait_until 10 mapped || fail "no window within 10 s"
map_ms=$(($(now_ms) - MON_START_MS))
first=$(title)
wait_until 5 eval '[ "$(holds)" -ge 1 ]' || fail "the port's open was not held: $(cat "$WORK/mon.err")"
[ "$map_ms" -le 1500 ] || fail "the window mapped ${map_ms} ms after the start"
[ "$first" = "$CONNECTING" ] || fail "title '$first' when the window mapped"
ok "window mapped ${map_ms} ms after the start, title '$first'"

wait_until 10 title_is "$CONNECTED" || fail "not connected: title '$(title)'"
connect_ms=$(($(now_ms) - MON_START_MS))
[ "$connect_ms" -ge "$HOLD_MS" ] || fail "connected ${connect_ms} ms after the start, before the open was let go"
wait_until 5 sim_saw '55 53 ok' || fail "no keep-alive"
ok "connected ${connect_ms} ms after the start, keep-alives flow"
probe --placeholder "$LINK"

# The two pixels across the menu's left edge (as lib.sh's menu_edge), read
# straight from the window: a screenshot and its conversion take longer than
# the whole time allowed.
edge_now() {
  local y=$((TL_POPUP_TOP + TL_POPUP_H - 12))
  "$TL_PIXELS" "$WIN" $((TL_POPUP_LEFT - 1)) "$y" "$TL_POPUP_LEFT" "$y"
}

# The replug: the port is opened again, and held again.
sim_cmd hangup
wait_until 5 title_is "Monitor KOLT-4 (not connected)" || fail "title '$(title)' after the pull"
wait_until 5 grep -qxF "Waiting for $LINK to return" "$WORK/mon.out" || fail "no waiting line: $(cat "$WORK/mon.out")"
held_before=$(holds)
let_go_before=$(releases)
back=$(now_ms)
sim_cmd return
wait_until 5 eval '[ "$(holds)" -gt "$held_before" ]' || fail "the open after the return was not held: $(tail -3 "$WORK/mon.err")"
wait_until 2 title_is "$CONNECTING" || fail "title '$(title)' while the port is opened again"
ok "replugged: title '$CONNECTING' while the open is held"

before=$(edge_now)
xdotool mousemove --window "$WIN" "$TL_MENU_X" "$TL_MENU_Y"
sleep 0.15
clicked=$(now_ms)
xdotool click 1
# Measured to the end of the look that shows the menu: the time it takes to
# look is counted against the window.
wait_until 5 eval '[ "$(edge_now)" != "$before" ]' || fail "the menu did not open"
menu_ms=$(($(now_ms) - clicked))
[ "$(releases)" -eq "$let_go_before" ] || fail "the open ended before the menu was seen; nothing was measured during it"
[ "$menu_ms" -le 500 ] || fail "the menu opened ${menu_ms} ms after the click, during the open"
ok "during the open after the replug the '+' menu showed ${menu_ms} ms after the click"
xdotool key Escape

wait_until 10 title_is "$CONNECTED" || fail "not reconnected: title '$(title)'"
reconnect_ms=$(($(now_ms) - back))
grep -qxF "Reconnected to $LINK" "$WORK/mon.out" || fail "no reconnected line: $(cat "$WORK/mon.out")"
alive=$(sim_rx_count '55 53 ok')
wait_until 5 eval '[ "$(sim_rx_count "55 53 ok")" -gt "$alive" ]' || fail "no keep-alive after the return"
ok "reconnected ${reconnect_ms} ms after the return, keep-alives flow"

# With no remembered port and nothing picked, the connect button does nothing;
# "Reset test" before any connection prints the write failure and leaves the
# link not connected.
source "$(dirname "$0")/lib.sh"

start_sim
start_monitor
wait_window
probe
wait_until 5 bg_is "$LIGHT_BG" || fail "background $(bg_pixel) at start"
lines_before=$(wc -l <"$WORK/mon.out")

click "$TL_CONNECT_X" "$TL_CONNECT_Y"
sleep 1
title_is "Monitor KOLT-4" || fail "title became '$(title)'"
bg_is "$LIGHT_BG" || fail "background $(bg_pixel): a dialog?"
[ "$(wc -l <"$WORK/mon.out")" -eq "$lines_before" ] || fail "output: $(tail -n +$((lines_before + 1)) "$WORK/mon.out")"
ok "connect button with nothing picked: nothing happens"

menu RESET_TEST
wait_until 5 title_is "Monitor KOLT-4 (not connected)" || fail "title '$(title)'"
ok "title 'Monitor KOLT-4 (not connected)'"
sleep 0.5
new=$(tail -n +$((lines_before + 1)) "$WORK/mon.out")
[ "$(grep -c . <<<"$new")" -eq 1 ] || fail "want one line of write failure, got: '$new'"
ok "write failure on standard output: '$new'"
bg_is "$LIGHT_BG" || fail "background $(bg_pixel): a dialog?"

sleep 1
[ -z "$(sim_rx)" ] || fail "the simulator received: $(sim_rx)"
ok "nothing reached the simulator"

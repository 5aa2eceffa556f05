# The simulated device is pulled and comes back behind the same link: the
# title goes to "(not connected)", then back to "(connected)" within 1 s of
# the return with no click, and the keep-alives resume. A ✕ or a reset test
# is never undone by a return.
source "$(dirname "$0")/lib.sh"

LINK="$WORK/kolt4"
start_sim --pty-link "$LINK"
write_prefs "{\"Port\":\"$LINK\"}"
start_monitor
wait_window
[ "$FIRST_TITLE" = "Monitor KOLT-4 (connected)" ] || fail "title '$FIRST_TITLE'"
wait_until 5 sim_saw '55 53 ok' || fail "no keep-alive"
ok "connected through $LINK"

# pull_and_return: the device goes, and comes back 0.5 s later.
sim_said() { grep -c "$1" "$WORK/sim.out" || true; }
pull_and_return() {
  local returned
  returned=$(sim_said '^return /dev/')
  sim_cmd hangup
  sleep 0.5
  sim_cmd return
  wait_until 5 eval '[ "$(sim_said "^return /dev/")" -gt "$returned" ]' || fail "the simulator did not return"
}
mon_said() { grep -qxF "$1" "$WORK/mon.out"; }

sim_cmd hangup
wait_until 5 title_is "Monitor KOLT-4 (not connected)" || fail "title '$(title)' after the pull"
ok "pulled: title 'Monitor KOLT-4 (not connected)'"
wait_until 5 mon_said "Waiting for $LINK to return" || fail "no waiting line: $(cat "$WORK/mon.out")"
sleep 0.5
alive=$(sim_rx_count '55 53 ok')
back=$(now_ms)
sim_cmd return
wait_until 5 title_is "Monitor KOLT-4 (connected)" || fail "not reconnected: title '$(title)'"
elapsed=$(($(now_ms) - back))
[ "$elapsed" -lt 1000 ] || fail "reconnected ${elapsed} ms after the return"
ok "returned: title 'Monitor KOLT-4 (connected)' ${elapsed} ms after the return, no click"
wait_until 5 eval '[ "$(sim_rx_count "55 53 ok")" -gt "$alive" ]' || fail "no keep-alive after the return"
ok "keep-alives resume"
mon_said "Reconnected to $LINK" || fail "no reconnected line: $(cat "$WORK/mon.out")"
bg_is "$LIGHT_BG" || fail "background $(bg_pixel): a dialog?"

# ✕, then the device goes and comes back: it stays disconnected.
probe --placeholder "$LINK"
click "$TL_CONNECT_X" "$TL_CONNECT_Y"
wait_until 5 title_is "Monitor KOLT-4 (not connected)" || fail "✕ left title '$(title)'"
pull_and_return
sleep 1.5
title_is "Monitor KOLT-4 (not connected)" || fail "a return undid the ✕: title '$(title)'"
ok "✕ is not undone by a return"

# ✓ again, a reset test, and the device re-enumerates: it stays disconnected.
click "$TL_CONNECT_X" "$TL_CONNECT_Y"
wait_until 5 title_is "Monitor KOLT-4 (connected)" || fail "✓ left title '$(title)'"
menu RESET_TEST
wait_until 5 title_is "Monitor KOLT-4 (not connected)" || fail "reset test left title '$(title)'"
pull_and_return
sleep 1.5
title_is "Monitor KOLT-4 (not connected)" || fail "a return undid the reset test: title '$(title)'"
ok "a reset test is not undone by a return"
[ "$(grep -c '^Waiting for' "$WORK/mon.out")" -eq 1 ] || fail "waited more than once: $(cat "$WORK/mon.out")"

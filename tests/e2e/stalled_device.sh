# A device that stops taking bytes (output stopped on its terminal): the menu
# still opens, the command the device never takes is reported on standard
# output, ✕ shows "(not connected)" within 1 s, and closing the window while
# a keep-alive waits on the device ends the process within 1 s, status 0.
source "$(dirname "$0")/lib.sh"

TIMED_OUT="write timed out: the device is not taking data"
timeouts() { grep -c -- "^$TIMED_OUT\$" "$WORK/mon.out" || true; }

start_connected
wait_until 5 sim_saw '55 53 ok' || fail "no keep-alive"
sim_cmd "stall on"
ok "connected; the device stops taking bytes"

before=$(timeouts)
menu TEMPERATURE
wait_until 5 eval '[ "$(timeouts)" -gt "$before" ]' || fail "no report of the write; standard output: $(cat "$WORK/mon.out")"
sim_saw ' 54 52 ok' && fail "the device took the temperature request"
ok "the menu opens; the request the device never took: '$TIMED_OUT'"

xdotool mousemove --window "$WIN" "$TL_CONNECT_X" "$TL_CONNECT_Y"
sleep 0.15
t0=$(now_ms)
xdotool click 1
wait_until 5 title_is "Monitor KOLT-4 (not connected)" || fail "title '$(title)' after ✕"
took=$(($(now_ms) - t0))
[ "$took" -lt 1000 ] || fail "✕ took $took ms"
ok "✕: '$(title)' after $took ms"

open_menu
pick_item TEMPERATURE
wait_until 5 grep -qx "not connected" "$WORK/mon.out" || fail "no 'not connected' line after the disconnect"
ok "the menu still opens; Temperature after the disconnect: 'not connected'"

# Connect again; the keep-alives now wait on the device for their whole
# deadline every 3 s. The close is aimed into such a wait: 3.2 s after one
# was reported, the next has been waiting for about 200 ms.
click "$TL_CONNECT_X" "$TL_CONNECT_Y"
wait_until 5 title_is "Monitor KOLT-4 (connected)" || fail "title '$(title)' after ✓"
before=$(timeouts)
wait_until 8 eval '[ "$(timeouts)" -gt "$before" ]' || fail "no stuck keep-alive reported"
sleep 3.2
close_window
[ "$MON_STATUS" -eq 0 ] || fail "exit status $MON_STATUS"
[ "$MON_EXIT_MS" -lt 1000 ] || fail "the process took $MON_EXIT_MS ms to end"
ok "closed with a keep-alive waiting: ended after $MON_EXIT_MS ms, status 0"

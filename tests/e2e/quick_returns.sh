# 50 quick hang-up/return cycles of the simulated device behind one link:
# each is reconnected with no click, and each reconnection sets the clock at
# once. A return is often seen before the loss is handled; the wait looks at
# the ports when it begins, so none is missed.
source "$(dirname "$0")/lib.sh"

CYCLES=50
LINK="$WORK/kolt4"
CLOCK_SET='^rx 00 12 FF FF FF FF 07 01 00 ([0-9A-F]{2} ){5}ok$'
start_sim --pty-link "$LINK"
write_prefs "{\"Port\":\"$LINK\"}"
start_monitor
wait_window
[ "$FIRST_TITLE" = "Monitor KOLT-4 (connected)" ] || fail "title '$FIRST_TITLE'"
wait_until 10 eval '[ "$(sim_rx | grep -Ec "$CLOCK_SET")" -ge 1 ]' || fail "no clock-set at start-up"

reconnects() { grep -cxF "Reconnected to $LINK" "$WORK/mon.out" || true; }
clock_sets() { sim_rx | grep -Ec "$CLOCK_SET" || true; }
for i in $(seq 1 "$CYCLES"); do
  sim_cmd hangup
  sim_cmd return
  wait_until 10 eval '[ "$(reconnects)" -ge "$i" ]' || fail "cycle $i not reconnected: $(tail -5 "$WORK/mon.out")"
  wait_until 10 eval '[ "$(clock_sets)" -ge $((i + 1)) ]' || fail "cycle $i: no clock-set after the reconnect"
done
ok "$CYCLES quick hang-up/return cycles: $(reconnects) reconnects, $(($(clock_sets) - 1)) clock-sets after them"
title_is "Monitor KOLT-4 (connected)" || fail "title '$(title)' at the end"

# The remembered port was a KOLT-4 on USB and is missing at the start; then
# another kind of USB serial device appears at its path (a simulator, listed
# so through a preloaded port listing): the monitor does not connect, sends
# it nothing, and says why in one line. The same path listed as a KOLT-4 is
# taken back.
source "$(dirname "$0")/lib.sh"
: "${TL_USB_PORTS_LIB:?}"

LINK="$WORK/ttyUSB0"
REFUSAL="Not reconnecting: the device at $LINK is not a KOLT-4 (USB 1A86:7523)"
CONNECTED="Monitor KOLT-4 (connected)"

# start_missing LISTING: the monitor with the remembered KOLT-4 port absent
# and the port listing LISTING, waiting for the port to appear.
start_missing() {
  [ ! -e "$LINK" ] && [ ! -L "$LINK" ] || fail "$LINK exists already"
  write_prefs "{\"Port\":\"$LINK\",\"PortDevice\":\"KOLT-4\"}"
  start_monitor LD_PRELOAD="$TL_USB_PORTS_LIB" TL_USB_PORTS="$1"
  wait_window
  [ "$FIRST_TITLE" != "$CONNECTED" ] || fail "connected to a missing port"
  wait_until 5 grep -qxF "Waiting for $LINK to return" "$WORK/mon.out" || fail "no waiting line: $(cat "$WORK/mon.out")"
}

# Another device at the path.
start_missing "$LINK@1A86.7523"
start_sim --pty-link "$LINK"
appeared=$(now_ms)
# Looked at throughout: a connection that came and went would count too.
while [ $(($(now_ms) - appeared)) -lt 3000 ]; do
  [ "$(title)" != "$CONNECTED" ] || fail "connected to the other device"
  sleep 0.1
done
ok "3 s after another device appeared at $LINK: title '$(title)'"
wait_until 5 grep -qxF "$REFUSAL" "$WORK/mon.out" || fail "no refusal line: $(cat "$WORK/mon.out")"
[ -z "$(sim_rx)" ] || fail "the other device received frames: $(sim_rx)"
ok "no frame reached it"
lines=$(grep -c '^Not reconnecting' "$WORK/mon.out" || true)
[ "$lines" -eq 1 ] || fail "$lines lines say why: $(grep '^Not reconnecting' "$WORK/mon.out")"
! grep -q '^Reconnected' "$WORK/mon.out" || fail "$(grep '^Reconnected' "$WORK/mon.out")"
ok "one line says why: $REFUSAL"

# The control: the same path listed as a KOLT-4 is taken back.
close_window
sim_cmd quit
wait "$SIM_PID" || true
SIM_PID=""
exec {SIM_FD}>&-
SIM_FD=""
for f in mon.out mon.err sim.out; do mv "$WORK/$f" "$WORK/stranger-$f"; done
MORE_LOGS="$WORK/stranger-mon.out $WORK/stranger-sim.out"

start_missing "$LINK"
start_sim --pty-link "$LINK"
wait_until 5 title_is "$CONNECTED" || fail "not connected to the KOLT-4 at $LINK: title '$(title)'"
wait_until 5 sim_saw '55 53 ok' || fail "no keep-alive"
grep -qxF "Reconnected to $LINK" "$WORK/mon.out" || fail "no reconnected line: $(cat "$WORK/mon.out")"
! grep -q '^Not reconnecting' "$WORK/mon.out" || fail "$(grep '^Not reconnecting' "$WORK/mon.out")"
ok "a KOLT-4 appearing at $LINK is connected to"

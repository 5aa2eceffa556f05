# A session bus that never answers: the window shows, connected, and works
# (the menu sends "Temperature", the panel shows the reply) while the
# accessibility bridge's own thread waits for the bus.
source "$(dirname "$0")/lib.sh"

python3 "$(dirname "$0")/frozen_bus.py" "$WORK/bus" >"$WORK/bus.out" 2>&1 &
BUS_PID=$!
trap 'kill $BUS_PID 2>/dev/null; cleanup' EXIT
wait_until 5 grep -q ready "$WORK/bus.out" || fail "the frozen bus did not start"

start_sim
write_prefs "{\"Port\":\"$SIM_PORT\"}"
start_monitor DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/bus"
wait_window
[ "$FIRST_TITLE" = "Monitor KOLT-4 (connected)" ] || fail "title '$FIRST_TITLE'"
ok "window shown, connected"
# The program really asked the frozen bus.
wait_until 5 grep -q accepted "$WORK/bus.out" || fail "the program never connected to the session bus"
probe --placeholder "$SIM_PORT"
menu TEMPERATURE
wait_until 5 sim_saw '00 02 FF FF FF FF 54 52 ok' || fail "no temperature request; received: $(sim_rx)"
wait_until 5 panel_has ': *25\.1 *C' || fail "panel: $(panel_text)"
ok "the menu and the panel answer while the bus never does"

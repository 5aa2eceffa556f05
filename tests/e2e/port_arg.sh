# Any port, any path: tarnlink --port connects to the simulator's link instead
# of the remembered port and remembers it; a given port that is not there yet
# stays in the list as "PATH (absent)" and is connected when it appears; and
# the port list's "Other path…" takes a typed path that ✓ then connects.
source "$(dirname "$0")/lib.sh"

KEEP_ALIVE='^rx 00 02 FF FF FF FF 55 53 ok$'
sim_rx_has() { grep -Eq "$1" <<<"$(sim_rx)"; }
stop_sim() {
  sim_cmd quit
  wait "$SIM_PID" || true
  SIM_PID=""
  exec {SIM_FD}>&-
  SIM_FD=""
  # The next simulator's first line is its port.
  rm -f "$WORK/sim.out"
}
stop_monitor() {
  close_window
  MON_PID=""
}

# 1. --port PATH wins over the remembered port, and is remembered.
link="$WORK/kolt4"
start_sim --pty-link "$link"
write_prefs '{"Port":"/dev/ttyNOWHERE"}'
MON_ARGS=(--port "$link")
start_monitor
wait_window
[ "$FIRST_TITLE" = "Monitor KOLT-4 (connected)" ] || fail "first title '$FIRST_TITLE'; output: $(cat "$WORK/mon.out")"
wait_until 10 sim_rx_has "$KEEP_ALIVE" || fail "no keep-alive reached $link"
wait_until 5 eval 'grep -q "\"Port\":\"$link\"" <<<"$(prefs_compact)"' || fail "the given port is not remembered: $(prefs_compact)"
ok "--port $link connected at start and remembered"
stop_monitor
stop_sim

# 2. Given while absent: the list says so, and the device is connected when it appears.
late="$WORK/kolt4-late"
MON_ARGS=(--port "$late")
start_monitor
wait_window
[ "$FIRST_TITLE" = "Monitor KOLT-4" ] || fail "first title '$FIRST_TITLE'"
wait_until 5 grep -q "Waiting for $late to return" "$WORK/mon.out" || fail "no wait for $late: $(cat "$WORK/mon.out")"
# The "Cannot connect" dialog says why; Enter puts it away.
xdotool windowfocus --sync "$WIN"
sleep 0.3
xdotool key Return
probe --placeholder "$late (absent)"
window_size
ocr_shows "$TL_COMBO_LEFT" "$TL_COMBO_TOP" "$TL_COMBO_W" "$TL_COMBO_H" "absent" || fail "the list does not say absent"
ok "the list shows '$late (absent)'"
start_sim --pty-link "$late"
wait_until 10 title_is "Monitor KOLT-4 (connected)" || fail "not connected when $late appeared: $(cat "$WORK/mon.out")"
wait_until 10 sim_rx_has "$KEEP_ALIVE" || fail "no keep-alive reached $late"
ok "connected to $late once it appeared"
stop_monitor
stop_sim

# 3. "Other path…": the path typed into the list's field, then ✓.
start_sim --pty-link "$link"
write_prefs '{}'
MON_ARGS=()
start_monitor
wait_window
probe
xdotool windowfocus --sync "$WIN"
click "$TL_COMBO_X" "$TL_COMBO_Y"
sleep 0.3
click "$TL_OTHER_PATH_X" "$TL_OTHER_PATH_Y"
sleep 0.3
xdotool type --delay 20 "$link"
xdotool key Return
sleep 0.3
click "$TL_CONNECT_X" "$TL_CONNECT_Y"
wait_until 10 title_is "Monitor KOLT-4 (connected)" || fail "'Other path…' did not lead to a connection: $(cat "$WORK/mon.out")"
wait_until 10 sim_rx_has "$KEEP_ALIVE" || fail "no keep-alive reached $link"
wait_until 5 eval 'grep -q "\"Port\":\"$link\"" <<<"$(prefs_compact)"' || fail "the typed port is not remembered: $(prefs_compact)"
ok "'Other path…' took $link and ✓ connected it"

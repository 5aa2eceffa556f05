# Start with "Port" naming the simulator's port: connected before the window
# shows, and the first keep-alive and clock-set are written at once.
source "$(dirname "$0")/lib.sh"

start_sim
write_prefs "{\"Port\":\"$SIM_PORT\"}"
start_monitor
wait_window
[ "$FIRST_TITLE" = "Monitor KOLT-4 (connected)" ] || fail "first title seen '$FIRST_TITLE'"
ok "first title seen 'Monitor KOLT-4 (connected)'"

KEEP_ALIVE='^rx 00 02 FF FF FF FF 55 53 ok$'
sim_rx_has() { grep -Eq "$1" <<<"$(sim_rx)"; }
CLOCK_SET='^rx 00 12 FF FF FF FF 07 01 00 ([0-9A-F]{2} ){5}ok$'
# The clock-set's period is 300 s: its arrival shows it went out at once. The
# keep-alive starts together with it; had it waited for its 3 s period, it
# would follow the clock-set by about that much. (Measured between the two
# rather than from the launch, which a loaded machine may take seconds over.)
wait_until 10 sim_rx_has "$CLOCK_SET" || fail "no clock-set; received: $(sim_rx)"
clock_ms=$(now_ms)
wait_until 10 sim_rx_has "$KEEP_ALIVE" || fail "no keep-alive; received: $(sim_rx)"
apart=$(($(now_ms) - clock_ms))
[ "$apart" -lt 2500 ] || fail "the keep-alive came ${apart} ms after the clock-set"
ok "keep-alive and clock-set went out at once (${apart} ms apart as seen)"

# The clock-set carries the computer's time, little-endian.
read -r -a b <<<"$(sim_rx | grep -Em1 "$CLOCK_SET" | cut -d' ' -f11-14)"
ts=$((16#${b[0]} | 16#${b[1]} << 8 | 16#${b[2]} << 16 | 16#${b[3]} << 24))
now=$(date +%s)
[ $((now - ts)) -ge -2 ] && [ $((now - ts)) -le 5 ] || fail "clock-set time $ts, now $now"
ok "clock-set time $ts is the current time"

probe --placeholder "$SIM_PORT"
ocr_shows "$TL_COMBO_LEFT" "$TL_COMBO_TOP" "$TL_COMBO_W" "$TL_COMBO_H" "$SIM_PORT" ||
  fail "the port list does not show $SIM_PORT"
ok "port list shows $SIM_PORT"
[ "$(prefs_compact)" = "{\"Port\":\"$SIM_PORT\"}" ] || fail "preferences $(prefs_compact)"
ok "preferences keep the port"

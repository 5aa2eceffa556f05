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
CLOCK_SET='^rx 00 12 FF FF FF FF 07 01 00 ([0-9A-F]{2} ){5}ok$'
first_frames() { sim_rx | grep -Eq "$KEEP_ALIVE" && sim_rx | grep -Eq "$CLOCK_SET"; }
wait_until 5 first_frames || fail "no keep-alive and clock-set; received: $(sim_rx)"
elapsed=$(($(now_ms) - MON_START_MS))
# The keep-alive period is 3 s: both frames well before it show they were
# written at once, not after a first period.
[ "$elapsed" -lt 2500 ] || fail "keep-alive and clock-set only ${elapsed} ms after the start"
ok "keep-alive and clock-set received ${elapsed} ms after the start"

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

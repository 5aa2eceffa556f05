# A port path that is not valid UTF-8 (/…/k\xff4): connected, remembered
# exactly (its bytes as hex in "PortBytes"), and connected again after a
# restart. A file from before the key was known still reads as before.
source "$(dirname "$0")/lib.sh"

link="$WORK/k"$'\xff'"4"
start_sim --pty-link "$link"
MON_ARGS=(--port "$link")
start_monitor
wait_window
[ "$FIRST_TITLE" = "Monitor KOLT-4 (connected)" ] || fail "title '$FIRST_TITLE'"
hex=$(printf '%s' "$link" | od -An -tx1 | tr -d ' \n')
wait_until 5 eval 'prefs_compact | grep -q "\"PortBytes\":\"$hex\""' || fail "preferences: $(prefs_compact)"
ok "the path's bytes are remembered: $(prefs_compact)"
close_window
[ "$MON_STATUS" = 0 ] || fail "status $MON_STATUS"

MON_ARGS=()
start_monitor
wait_window
[ "$FIRST_TITLE" = "Monitor KOLT-4 (connected)" ] || fail "after a restart: title '$FIRST_TITLE'"
# The remembered path itself was opened: the simulator heard from it.
sim_cmd "event reset"
probe --placeholder "$link"
menu SHOW_LOG
wait_until 5 panel_has ': *Reset' || fail "panel: $(panel_text)"
ok "a restart connects to the same path"
close_window

# An older file: its "Port" alone, read as ever.
write_prefs "{\"Port\":\"$SIM_PORT\"}"
start_monitor
wait_window
[ "$FIRST_TITLE" = "Monitor KOLT-4 (connected)" ] || fail "old file: title '$FIRST_TITLE'"
wait_until 5 eval '[ "$(prefs_compact)" = "{\"Port\":\"$SIM_PORT\"}" ]' || fail "preferences: $(prefs_compact)"
ok "a file without the new key reads as before"

# Preferences on a slow disk (TARNLINK_PREFS_WRITE_DELAY_MS: every save holds
# the lock that much longer). With saves of 20 s the window still shows
# connected, Theme still turns it dark at once, and the close ends the process
# after the 3 s it gives the unsaved preferences, saying so in one line. With
# saves of 1 s, a Theme chosen just before the close is in the file after it.
source "$(dirname "$0")/lib.sh"

SAVE_LINE_RE='^[0-9/]{10} [0-9:]{8} Failed on saving preferences: .* was not written within 3000 ms'

start_sim
write_prefs "{\"Port\":\"$SIM_PORT\"}"
start_monitor TARNLINK_PREFS_WRITE_DELAY_MS=20000
wait_window
[ "$FIRST_TITLE" = "Monitor KOLT-4 (connected)" ] || fail "first title seen '$FIRST_TITLE'"
probe --placeholder "$SIM_PORT"
menu THEME
wait_until 5 bg_is "$DARK_BG" || fail "background $(bg_pixel) after Theme, want #$DARK_BG"
ok "connected and dark while the connect's save takes 20 s"
close_window
[ "$MON_STATUS" -eq 0 ] || fail "exit status $MON_STATUS"
grep -Eq "$SAVE_LINE_RE" "$WORK/mon.err" || fail "no line for the unsaved preferences: $(cat "$WORK/mon.err")"
[ "$(grep -c 'Failed on saving preferences' "$WORK/mon.err")" -eq 1 ] || fail "standard error: $(cat "$WORK/mon.err")"
ok "closed in $MON_EXIT_MS ms with status 0 and one line: $(grep -E "$SAVE_LINE_RE" "$WORK/mon.err")"

write_prefs "{\"Port\":\"$SIM_PORT\"}"
start_monitor TARNLINK_PREFS_WRITE_DELAY_MS=1000
wait_window
menu THEME
wait_until 5 bg_is "$DARK_BG" || fail "background $(bg_pixel) after Theme, want #$DARK_BG"
close_window
[ "$MON_STATUS" -eq 0 ] || fail "exit status $MON_STATUS"
[ "$(prefs_compact)" = "{\"Port\":\"$SIM_PORT\",\"Theme\":\"Dark\"}" ] || fail "preferences $(prefs_compact)"
! grep -q 'Failed on saving preferences' "$WORK/mon.err" || fail "standard error: $(cat "$WORK/mon.err")"
ok "a Theme chosen just before the close was saved at the close"

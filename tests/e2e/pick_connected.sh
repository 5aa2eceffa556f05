# A pick of another port while connected: commands still go to the connected
# port, so the port list's face keeps naming it and the dim line names the
# pick as the next connection's; ✕ then shows the pick as the port ✓ opens.
source "$(dirname "$0")/lib.sh"

LINK="$WORK/kolt4"
OTHER="$WORK/kolt4b"
start_sim --pty-link "$LINK"
write_prefs "{\"Port\":\"$LINK\"}"
start_monitor
wait_window
[ "$FIRST_TITLE" = "Monitor KOLT-4 (connected)" ] || fail "title '$FIRST_TITLE'"
probe --placeholder "$LINK"
wait_until 5 bg_is "$LIGHT_BG" || fail "the window was not drawn"
window_size
dim_line() { ocr "$TL_GRID_LEFT" $((TL_GRID_TOP + TL_GRID_H * 11 / 12 - 2)) "$((WIN_W - TL_GRID_LEFT))" $((TL_GRID_H / 12 + 6)); }
face() { ocr "$TL_COMBO_LEFT" "$TL_COMBO_TOP" "$TL_COMBO_W" "$TL_COMBO_H"; }

# "Other path…": another port typed into the list's field.
xdotool windowfocus --sync "$WIN"
click "$TL_COMBO_X" "$TL_COMBO_Y"
sleep 0.3
click "$TL_OTHER_PATH_X" "$TL_OTHER_PATH_Y"
sleep 0.3
xdotool type --delay 20 "$OTHER"
xdotool key Return
xdotool mousemove 0 0
wait_until 5 eval 'grep -q "Next connection: .*kolt4b" <<<"$(dim_line)"' || fail "no 'Next connection'; read '$(dim_line)'"
ok "the dim line reads '$(dim_line | grep -o 'Next connection.*')'"
probe --placeholder "$LINK"
wait_until 5 eval 'f=$(face); [[ "$f" == *kolt4* && "$f" != *kolt4b* ]]' || fail "the face reads '$(face)'"
ok "the face still names the connected port: '$(face | head -n 1)'"
title_is "Monitor KOLT-4 (connected)" || fail "title '$(title)'"

# Commands go to the connected port.
asked=$(sim_rx_count '54 52 ok')
menu TEMPERATURE
wait_until 10 eval '[ "$(sim_rx_count "54 52 ok")" -gt "$asked" ]' || fail "the connected device got no Temperature"
wait_until 10 panel_has '25\.1' || fail "no temperature in the panel: $(panel_text)"
ok "Temperature went to the connected port"

# ✕: the face names the pick, the port ✓ opens now.
click "$TL_CONNECT_X" "$TL_CONNECT_Y"
wait_until 5 title_is "Monitor KOLT-4 (not connected)" || fail "✕ left title '$(title)'"
probe --placeholder "$OTHER (absent)"
wait_until 5 eval '[[ "$(face)" == *kolt4b* ]]' || fail "after ✕ the face reads '$(face)'"
ok "after ✕ the face names the picked port: '$(face | head -n 1)'"

close_window
[ "$MON_STATUS" -eq 0 ] || fail "the monitor ended with status $MON_STATUS"

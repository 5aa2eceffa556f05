# A connected device that stops answering: within 12 s the panel's dim line
# says "No reply since HH:MM:SS", and the light and the connect button's
# tooltips say so too, while the title stays "(connected)" (the port is
# open); the next reply clears it.
source "$(dirname "$0")/lib.sh"

start_connected
wait_until 5 bg_is "$LIGHT_BG" || fail "the window was not drawn"
wait_until 5 sim_saw '55 53 ok' || fail "no keep-alive"
window_size
dim_line() { ocr "$TL_GRID_LEFT" $((TL_GRID_TOP + TL_GRID_H * 11 / 12 - 2)) "$((WIN_W - TL_GRID_LEFT))" $((TL_GRID_H / 12 + 6)); }
below_row() { ocr 0 $((TL_ACT_TOP + TL_ACT_H)) "$WIN_W" 60; }
dim_line | grep -q "No reply" && fail "'No reply' while the device answers: $(dim_line)"

sim_cmd "silent on"
wait_until 12 eval 'grep -q "No reply since [0-9]" <<<"$(dim_line)"' ||
  fail "no 'No reply since' within 12 s; read '$(dim_line)'"
ok "silent: the dim line reads '$(dim_line | grep -o 'No reply since.*')'"
title_is "Monitor KOLT-4 (connected)" || fail "title '$(title)' while silent"
ok "the title stays '(connected)'"

xdotool mousemove --window "$WIN" "$TL_ACT_X" "$TL_ACT_Y"
wait_until 5 ocr_shows 0 $((TL_ACT_TOP + TL_ACT_H)) "$WIN_W" 60 "No reply since" ||
  fail "the light's tooltip: read '$(below_row)'"
ok "the light's tooltip says 'No reply since'"
xdotool mousemove 0 0
sleep 0.3
xdotool mousemove --window "$WIN" "$TL_CONNECT_X" "$TL_CONNECT_Y"
wait_until 5 ocr_shows 0 $((TL_ACT_TOP + TL_ACT_H)) "$WIN_W" 60 "No reply from" ||
  fail "the connect button's tooltip: read '$(below_row)'"
ok "the connect button's tooltip says 'No reply from ...'"
xdotool mousemove 0 0

sim_cmd "silent off"
wait_until 8 eval '! grep -q "No reply" <<<"$(dim_line)"' || fail "still '$(dim_line)' after the device answered"
title_is "Monitor KOLT-4 (connected)" || fail "title '$(title)' after the answer"
ok "the next reply clears it"

close_window
[ "$MON_STATUS" -eq 0 ] || fail "the monitor ended with status $MON_STATUS"

# Browsing back while sampling every 2 s: the panel stays on the older reply
# as new readings arrive, the dim line counts them ("2 newer · End for the
# latest"), and End returns to the latest.
source "$(dirname "$0")/lib.sh"

start_sim
write_prefs "{\"Port\":\"$SIM_PORT\",\"Sampling\":\"2\"}"
start_monitor
wait_window
[ "$FIRST_TITLE" = "Monitor KOLT-4 (connected)" ] || fail "title '$FIRST_TITLE'"
probe --placeholder "$SIM_PORT"
wait_until 5 bg_is "$LIGHT_BG" || fail "the window was not drawn"
window_size
dim_line() { ocr "$TL_GRID_LEFT" $((TL_GRID_TOP + TL_GRID_H * 11 / 12 - 2)) "$((WIN_W - TL_GRID_LEFT))" $((TL_GRID_H / 12 + 6)); }
first_row() { ocr "$TL_GRID_LEFT" "$TL_GRID_TOP" "$((WIN_W - TL_GRID_LEFT))" $((TL_GRID_H / 12 + 4)) | head -n 1 | tr -d ' '; }
readings() { sim_rx_count '54 52 ok'; }

wait_until 10 eval '[ "$(readings)" -ge 3 ]' || fail "fewer than 3 readings sampled"
wait_until 5 panel_has '25\.1' || fail "no reading in the panel: $(panel_text)"
xdotool windowfocus --sync "$WIN"
xdotool key Prior
wait_until 5 eval 'grep -q "End for the" <<<"$(dim_line)"' || fail "PageUp shows no earlier reply; read '$(dim_line)'"
shown=$(first_row)
[ -n "$shown" ] || fail "nothing read in the first row"
ok "PageUp: '$shown', '$(dim_line | head -n 1)'"

asked=$(readings)
wait_until 10 eval '[ "$(readings)" -ge $((asked + 2)) ]' || fail "sampling stopped"
wait_until 5 eval 'grep -qE "[2-9] newer" <<<"$(dim_line)"' || fail "no 'N newer' count; read '$(dim_line)'"
[ "$(first_row)" = "$shown" ] || fail "the panel moved from '$shown' to '$(first_row)'"
ok "after new readings the panel still shows '$shown': '$(dim_line | head -n 1)'"

xdotool key End
wait_until 5 eval '! grep -q "newer" <<<"$(dim_line)"' || fail "End left '$(dim_line)'"
wait_until 5 eval '[ "$(first_row)" != "$shown" ]' || fail "End did not return to the latest"
ok "End returns to the latest: '$(first_row)'"

close_window
[ "$MON_STATUS" -eq 0 ] || fail "the monitor ended with status $MON_STATUS"

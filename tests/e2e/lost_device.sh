# A connected device is pulled: the panel's reading is drawn dim, the dim
# line says "Lost at HH:MM:SS; waiting for it to return" and the port list's
# face "PATH (absent)". A command tried meanwhile says it was not sent; the
# device's return clears that line, and its first reply shows normally.
source "$(dirname "$0")/lib.sh"

LINK="$WORK/kolt4"
start_sim --pty-link "$LINK"
write_prefs "{\"Port\":\"$LINK\"}"
start_monitor
wait_window
[ "$FIRST_TITLE" = "Monitor KOLT-4 (connected)" ] || fail "title '$FIRST_TITLE'"
probe --placeholder "$LINK"
wait_until 5 bg_is "$LIGHT_BG" || fail "the window was not drawn"
window_size
dim_line() { ocr "$TL_GRID_LEFT" $((TL_GRID_TOP + TL_GRID_H * 11 / 12 - 2)) "$((WIN_W - TL_GRID_LEFT))" $((TL_GRID_H / 12 + 6)); }
# The darkest grey (0-255) of the panel's first row: the text's colour, dim or not.
first_row_darkest() {
  convert "$(shot)" -crop "$((WIN_W - TL_GRID_LEFT))x$((TL_GRID_H / 12))+$TL_GRID_LEFT+$TL_GRID_TOP" +repage \
    -colorspace Gray -format '%[fx:round(minima*255)]' info:
}

menu TEMPERATURE
wait_until 10 panel_has '25\.1' || fail "no temperature in the panel: $(panel_text)"
normal=$(first_row_darkest)
[ "$normal" -lt 80 ] || fail "the reading is drawn at grey $normal before the loss"
ok "a reading, its darkest grey $normal"

sim_cmd hangup
wait_until 5 title_is "Monitor KOLT-4 (not connected)" || fail "title '$(title)' after the pull"
wait_until 5 eval 'grep -q "Lost at [0-9].*waiting for it to return" <<<"$(dim_line)"' ||
  fail "no 'Lost at ... waiting for it to return'; read '$(dim_line)'"
ok "the dim line reads '$(dim_line | grep -o 'Lost at.*')'"
wait_until 5 eval '[ "$(first_row_darkest)" -ge 100 ]' || fail "the reading is not dimmed: grey $(first_row_darkest)"
panel_has '25\.1' || fail "the reading went: $(panel_text)"
ok "the reading stays, dimmed (darkest grey $(first_row_darkest))"
probe --placeholder "$LINK (absent)"
wait_until 5 ocr_shows "$TL_COMBO_LEFT" "$TL_COMBO_TOP" "$TL_COMBO_W" "$TL_COMBO_H" "(absent)" ||
  fail "the face does not say absent: '$(ocr "$TL_COMBO_LEFT" "$TL_COMBO_TOP" "$TL_COMBO_W" "$TL_COMBO_H")'"
ok "the port list's face says '(absent)'"

menu TEMPERATURE
wait_until 5 eval 'grep -q "Temperature not sent" <<<"$(dim_line)"' || fail "no 'not sent' line; read '$(dim_line)'"
ok "a command while lost: '$(dim_line | grep -o 'Temperature not sent.*')'"

sim_cmd return
wait_until 10 title_is "Monitor KOLT-4 (connected)" || fail "not reconnected: title '$(title)'"
wait_until 5 eval '! grep -q "not sent" <<<"$(dim_line)"' || fail "the new connection kept '$(dim_line)'"
ok "the return cleared the 'not sent' line"
probe --placeholder "$LINK"
ocr_shows "$TL_COMBO_LEFT" "$TL_COMBO_TOP" "$TL_COMBO_W" "$TL_COMBO_H" "absent" && fail "the face still says absent"
menu TEMPERATURE
wait_until 10 eval '[ "$(first_row_darkest)" -lt 80 ]' || fail "the first reply is still dim: grey $(first_row_darkest)"
dim_line | grep -qE "Lost|loss" && fail "the dim line still tells the loss: $(dim_line)"
ok "the returned device's first reply shows normally"

close_window
[ "$MON_STATUS" -eq 0 ] || fail "the monitor ended with status $MON_STATUS"

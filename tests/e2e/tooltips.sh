# Resting the pointer on each icon button of the real window shows what it
# does below it, read by OCR; the text goes when the pointer leaves.
source "$(dirname "$0")/lib.sh"

start_sim
write_prefs "{\"Port\":\"$SIM_PORT\"}"
start_monitor
wait_window
probe --placeholder "$SIM_PORT"
wait_until 5 bg_is "$LIGHT_BG" || fail "the window was not drawn"
window_size

# Below the row of controls, where the tooltips show.
below_row() {
  window_size
  ocr 0 $((TL_ACT_TOP + TL_ACT_H)) "$WIN_W" 60
}
tip_reads() {
  local x="TL_${1}_X" y="TL_${1}_Y"
  xdotool mousemove --window "$WIN" "${!x}" "${!y}"
  wait_until 5 ocr_shows 0 $((TL_ACT_TOP + TL_ACT_H)) "$WIN_W" 60 "$2" ||
    fail "resting on $1: no '$2'; read '$(below_row)'"
  ok "$1 says '$2'"
}
tip_reads ACT "Lights when the device answers"
tip_reads MENU "Commands"
tip_reads SCAN "Look for KOLT-4 ports again"
# The connect button names the link's state and its last event with its time.
tip_reads CONNECT "Connected to $SIM_PORT since"
xdotool mousemove 0 0
click "$TL_CONNECT_X" "$TL_CONNECT_Y"
wait_until 5 title_is "Monitor KOLT-4 (not connected)" || fail "✕ did not disconnect"
xdotool mousemove 0 0
sleep 0.3
tip_reads CONNECT "Not connected: disconnected from $SIM_PORT at"

# A command that cannot be sent says so in the panel's bottom row.
xdotool mousemove 0 0
menu TEMPERATURE
bottom_row() { ocr "$TL_GRID_LEFT" $((TL_GRID_TOP + TL_GRID_H * 11 / 12 - 2)) "$((WIN_W - TL_GRID_LEFT))" $((TL_GRID_H / 12 + 6)); }
wait_until 5 eval 'grep -q "Temperature not sent: not connected" <<<"$(bottom_row)"' ||
  fail "no line in the panel's bottom row; read '$(bottom_row)'"
ok "the panel's bottom row says 'Temperature not sent: not connected'"

xdotool mousemove 0 0
wait_until 5 eval '[ -z "$(below_row | tr -d " \n")" ]' || fail "still read '$(below_row)' with the pointer away"
ok "gone with the pointer"

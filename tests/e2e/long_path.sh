# A 79-character by-id path at 200 %: the port list's face is shortened in
# the middle, the window stays on the 1280 px screen with every control on
# it, connecting moves nothing, and ✕ is reached and disconnects.
source "$(dirname "$0")/lib.sh"

start_sim
# A by-id style link to the simulator, 79 characters long.
dir="$WORK/serial/by-id"
mkdir -p "$dir"
stem="$dir/usb-STMicroelectronics_KOLT-4_"
long="$stem$(printf '%0*d' $((79 - ${#stem} - 10)) 0)-if00-port"
[ "${#long}" -eq 79 ] || fail "the path is ${#long} characters long"
ln -s "$SIM_PORT" "$long"

set_xft_dpi 192
MON_ARGS=(--port "$long")
start_monitor
wait_window
[ "$FIRST_TITLE" = "Monitor KOLT-4 (connected)" ] || fail "first title '$FIRST_TITLE': $(cat "$WORK/mon.out")"
read -r screen_w screen_h < <(xdotool getdisplaygeometry)
eval "$(xdotool getwindowgeometry --shell "$WIN")"
[ $((X + WIDTH)) -le "$screen_w" ] && [ $((Y + HEIGHT)) -le "$screen_h" ] && [ "$X" -ge 0 ] ||
  fail "the window at ${X},${Y} ${WIDTH}x${HEIGHT} leaves the ${screen_w}x${screen_h} screen"
ok "the window (${WIDTH}x${HEIGHT} at ${X},${Y}) lies within the ${screen_w}x${screen_h} screen"

# The controls stand where they stood before the connection: the window's
# width came from the widest face the list can show, not from this path.
probe
at_start="$TL_CONNECT_X $TL_WIN_W"
probe --placeholder "$long"
[ "$TL_CONNECT_X $TL_WIN_W" = "$at_start" ] || fail "✕ moved with the path: $at_start, then $TL_CONNECT_X $TL_WIN_W"
[ "$TL_CONNECT_X" -lt "$WIDTH" ] || fail "✕ at $TL_CONNECT_X lies past the window's width $WIDTH"
ok "✕ at $TL_CONNECT_X, as before the connection"
ocr_shows "$TL_COMBO_LEFT" "$TL_COMBO_TOP" "$TL_COMBO_W" "$TL_COMBO_H" "if00-port" ||
  fail "the list's face does not end as the path does"
ok "the list's face keeps the path's end"

click "$TL_CONNECT_X" "$TL_CONNECT_Y"
wait_until 5 title_is "Monitor KOLT-4 (not connected)" || fail "✕ did not disconnect: title '$(title)'"
ok "✕ reached and disconnected"

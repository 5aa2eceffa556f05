# On a desktop scaled to 200 % (Xft.dpi 192, as GNOME, KDE and Xfce set it on
# a HiDPI screen) the window is twice its size at 96 dpi, and its text is
# rasterised at that size: the panel reads by OCR.
source "$(dirname "$0")/lib.sh"

start_sim
write_prefs "{\"Port\":\"$SIM_PORT\"}"

start_monitor
wait_window
window_size
w1=$WIN_W h1=$WIN_H
close_window
ok "at 96 dpi: ${w1}x$h1"

set_xft_dpi 192
start_monitor
wait_window
window_size
twice() { [ $((100 * $2)) -ge $((180 * $1)) ] && [ $((100 * $2)) -le $((220 * $1)) ]; }
twice "$w1" "$WIN_W" && twice "$h1" "$WIN_H" || fail "at 192 dpi ${WIN_W}x$WIN_H, at 96 dpi ${w1}x$h1"
ok "at 192 dpi: ${WIN_W}x$WIN_H, twice ${w1}x$h1"

probe --placeholder "$SIM_PORT"
[ "$TL_WIN_W $TL_WIN_H" = "$WIN_W $WIN_H" ] || fail "the window is ${WIN_W}x$WIN_H, its content wants ${TL_WIN_W}x$TL_WIN_H"
wait_until 5 bg_is "$LIGHT_BG" || fail "the window was not drawn"
menu TEMPERATURE
wait_until 5 sim_saw '00 02 FF FF FF FF 54 52 ok' || fail "no temperature request; received: $(sim_rx)"
wait_until 5 panel_has "^$DATE_RE: *25\.1 *C$" || fail "panel: $(panel_text)"
ok "panel reads '$(panel_text | grep -E '25\.1')'"
ocr_shows "$TL_COMBO_LEFT" "$TL_COMBO_TOP" "$TL_COMBO_W" "$TL_COMBO_H" "$SIM_PORT" ||
  fail "the port list does not show $SIM_PORT"
ok "the port list reads $SIM_PORT"

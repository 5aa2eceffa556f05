# A display that shares no memory with its clients (a remote one; here an
# Xvfb without MIT-SHM, TARNLINK_XVFB_ARGS): software drawing shows the window
# with XPutImage. It is drawn connected, a reply reads by OCR and a change of
# theme is redrawn.
source "$(dirname "$0")/lib.sh"

grep -qE '^ +MIT-SHM( |$)' <<<"$(xdpyinfo -queryExtensions)" && fail "this display offers MIT-SHM; the case needs one without"

start_sim
write_prefs "{\"Port\":\"$SIM_PORT\"}"
start_monitor -u TARNLINK_RENDERER
wait_window
[ "$FIRST_TITLE" = "Monitor KOLT-4 (connected)" ] || fail "title '$FIRST_TITLE'"
probe --placeholder "$SIM_PORT"
wait_until 5 bg_is "$LIGHT_BG" || fail "background $(bg_pixel), want $LIGHT_BG"
ok "the window is drawn, connected"

menu TEMPERATURE
wait_until 5 panel_has ': *25\.1 *C' || fail "panel: $(panel_text)"
ok "the reply reads '$(panel_text | grep -E '25\.1')'"
menu THEME
wait_until 5 bg_is "$DARK_BG" || fail "background $(bg_pixel) after the theme changed, want $DARK_BG"
ok "redrawn dark"

close_window
[ "$MON_STATUS" -eq 0 ] || fail "exit status $MON_STATUS"
grep -q 'drawing with OpenGL' "$WORK/mon.err" && fail "software drawing fell back to OpenGL: $(cat "$WORK/mon.err")"
ok "drawn in software throughout"

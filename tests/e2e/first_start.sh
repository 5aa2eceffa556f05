# First start with no preferences: light palette, the plain title, the port
# list's placeholder, and no connection attempt.
source "$(dirname "$0")/lib.sh"

start_sim
start_monitor
wait_window
[ "$FIRST_TITLE" = "Monitor KOLT-4" ] || fail "title '$FIRST_TITLE'"
ok "title 'Monitor KOLT-4'"

icons=$("$TL_ICON" "$WIN" | tr '\n' ',')
[ "$icons" = "16 16,32 32,48 48,64 64,128 128,256 256," ] || fail "window icons: $icons $("$TL_ICON" "$WIN" 2>&1 >/dev/null)"
ok "window icon at 16, 32, 48, 64, 128 and 256 pixels"
# The dock groups the window under the launcher whose StartupWMClass is the
# window's class (WM_CLASS holds the instance, then the class).
: "${TL_DESKTOP:?}"
want_class=$(sed -n 's/^StartupWMClass=//p' "$TL_DESKTOP")
wm_class=$(xprop -id "$WIN" WM_CLASS)
[ -n "$want_class" ] && [[ "$wm_class" == *", \"$want_class\"" ]] ||
  fail "$wm_class; the desktop entry's StartupWMClass is '$want_class'"
ok "WM_CLASS class '$want_class' as in the desktop entry"
window_size
hints=$(xprop -id "$WIN" WM_NORMAL_HINTS)
grep -q "minimum size: $WIN_W by $WIN_H" <<<"$hints" && grep -q "maximum size: $WIN_W by $WIN_H" <<<"$hints" ||
  fail "not fixed at ${WIN_W}x$WIN_H: $hints"
ok "fixed size ${WIN_W}x$WIN_H"
eval "$(xdotool getwindowgeometry --shell "$WIN")"
read -r screen_w screen_h <<<"$(xdotool getdisplaygeometry)"
[ $((2 * X + WIN_W - screen_w)) -ge -2 ] && [ $((2 * X + WIN_W - screen_w)) -le 2 ] &&
  [ $((2 * Y + WIN_H - screen_h)) -ge -2 ] && [ $((2 * Y + WIN_H - screen_h)) -le 2 ] ||
  fail "window at $X,$Y on a ${screen_w}x$screen_h screen: not centred"
ok "centred on the screen"
probe
wait_until 5 bg_is "$LIGHT_BG" || fail "background $(bg_pixel), want #$LIGHT_BG"
ok "light background #$LIGHT_BG"

ocr_shows "$TL_COMBO_LEFT" "$TL_COMBO_TOP" "$TL_COMBO_W" "$TL_COMBO_H" "(Select one)" ||
  fail "the port list does not show '(Select one)'"
ok "port list shows '(Select one)'"

# Long enough for the first keep-alive, had a port been opened.
sleep 1.5
[ -z "$(sim_rx)" ] || fail "the simulator received: $(sim_rx)"
title_is "Monitor KOLT-4" || fail "title became '$(title)'"
terminals=$(ls -l "/proc/$MON_PID/fd" | grep -E -- '-> /dev/(pts/|tty)' || true)
[ -z "$terminals" ] || fail "the monitor holds a terminal: $terminals"
bg_is "$LIGHT_BG" || fail "background $(bg_pixel): a dialog?"
ok "no connection attempt"

close_window
[ "$MON_STATUS" -eq 0 ] || fail "exit status $MON_STATUS"
ok "exit status 0"

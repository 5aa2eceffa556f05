# The keyboard in the real window, typed with xdotool: Esc closes the dialog
# the window came up with, Tab rings the controls in turn (not the light),
# Space opens the menu, Up and Enter choose "Theme" in it, Esc closes it,
# Enter presses the connect button and then OK; the menu closes when the
# window loses the focus.
source "$(dirname "$0")/lib.sh"

gone="$WORK/ttyKOLT4"  # remembered, but not there: "Cannot connect"
write_prefs "{\"Port\":\"$gone\"}"
start_monitor
wait_window
probe
xdotool windowfocus --sync "$WIN"
key() { xdotool key --delay 50 "$@"; }
veiled() { ! bg_is "$1"; }

wait_until 5 veiled "$LIGHT_BG" || fail "no dialog at start"
key Escape
wait_until 5 bg_is "$LIGHT_BG" || fail "Esc left the dialog open"
ok "Esc closed the dialog"

# The ring is drawn in the text colour along the focused control's left edge.
ringed() { pixel_is $(($1 + 1)) $(($2 + $3 / 2)) "$4"; }
# The activity light only shows a state: the first Tab passes it for +.
key Tab
wait_until 5 ringed "$TL_MENU_LEFT" "$TL_MENU_TOP" "$TL_MENU_H" 212121 || fail "no focus ring on +"
ringed "$TL_ACT_LEFT" "$TL_ACT_TOP" "$TL_ACT_H" 212121 && fail "the light took the ring"
ok "Tab put the ring on +, past the light"

# The menu opens at the button's lower-left corner, moved up to fit the
# window, its first item lit, over the empty panel: its left edge shows there.
menu_open() { [ "$(menu_edge "$TL_MENU_LEFT")" != "$1$1" ]; }
key space
wait_until 5 menu_open "$LIGHT_BG" || fail "Space did not open the menu"
key Escape
wait_until 5 eval '! menu_open "$LIGHT_BG"' || fail "Esc left the menu open"
ok "Space opened the menu, Esc closed it"

key space Up Return  # from the first item up around to the last, "Theme"
wait_until 5 bg_is "$DARK_BG" || fail "Up and Enter did not pick Theme: background $(bg_pixel)"
wait_until 5 eval '[ "$(prefs_compact)" = "{\"Port\":\"$gone\",\"Theme\":\"Dark\"}" ]' || fail "preferences $(prefs_compact)"
ok "Up and Enter picked Theme: dark"
ringed "$TL_MENU_LEFT" "$TL_MENU_TOP" "$TL_MENU_H" FFFFFF || fail "no ring on + in the dark theme"
ok "the ring in the dark theme's text colour"

# Shift+Tab goes back around the ends: from + to the connect button.
key shift+Tab
wait_until 5 ringed "$TL_CONNECT_LEFT" "$TL_CONNECT_TOP" "$TL_CONNECT_H" FFFFFF || fail "Shift+Tab did not reach ✓"
key Return
wait_until 5 veiled "$DARK_BG" || fail "Enter on ✓ did not try the remembered port"
grep -q "$gone" "$WORK/mon.out" || fail "no failure line for $gone: $(cat "$WORK/mon.out")"
key Return
wait_until 5 bg_is "$DARK_BG" || fail "Enter did not press OK"
ok "Shift+Tab to ✓, Enter connected (and failed), Enter pressed OK"

# Another window takes the focus (the root, as a click on the desktop would).
key shift+Tab shift+Tab shift+Tab space  # back from ✓ to +
wait_until 5 menu_open "$DARK_BG" || fail "the menu did not open again"
root=$(xwininfo -root | awk '/Window id/ {print $4}')
xdotool windowfocus --sync "$root"
wait_until 5 eval '! menu_open "$DARK_BG"' || fail "the menu stayed open when the window lost the focus"
ok "losing the focus closed the menu"
[ "$(prefs_compact)" = "{\"Port\":\"$gone\",\"Theme\":\"Dark\"}" ] || fail "preferences $(prefs_compact)"

# "Theme" from no stored theme: dark, then light, the stored value following;
# the next start comes up with the stored theme.
source "$(dirname "$0")/lib.sh"

start_monitor
wait_window
probe
wait_until 5 bg_is "$LIGHT_BG" || fail "background $(bg_pixel) at start"
ok "light at start"

toggle() {
  local from=$1 to=$2 stored=$3
  menu THEME "$from"
  wait_until 5 bg_is "$to" || fail "background $(bg_pixel), want #$to"
  wait_until 5 eval '[ "$(prefs_compact)" = "{\"Theme\":\"$stored\"}" ]' || fail "preferences $(prefs_compact)"
  ok "Theme: #$to, stored {\"Theme\":\"$stored\"}"
}
toggle "$LIGHT_BG" "$DARK_BG" Dark
toggle "$DARK_BG" "$LIGHT_BG" Light
toggle "$LIGHT_BG" "$DARK_BG" Dark

close_window
[ "$MON_STATUS" -eq 0 ] || fail "exit status $MON_STATUS"
start_monitor
wait_window
wait_until 5 pixel_is 1 2 "$DARK_BG" || fail "restarted with background $(pixel 1 2)"
ok "the next start is dark"

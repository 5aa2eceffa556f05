# Start with "Port" naming a port that no longer exists: the "Cannot connect"
# dialog, with its cause, comes with the window and the title stays plain.
source "$(dirname "$0")/lib.sh"

gone="$WORK/ttyKOLT4"
start_sim --pty-link "$gone"
sim_cmd quit
wait "$SIM_PID" || true
SIM_PID=""
[ ! -e "$gone" ] && [ ! -L "$gone" ] || fail "$gone still exists"

write_prefs "{\"Port\":\"$gone\"}"
start_monitor
wait_window
[ "$FIRST_TITLE" = "Monitor KOLT-4" ] || fail "first title seen '$FIRST_TITLE'"
ok "title 'Monitor KOLT-4'"

dialog_shown() {
  local t
  window_size
  t=$(ocr 0 0 "$WIN_W" "$WIN_H")
  # OCR reads the title's capital I as i when an edge pixel of it lies a
  # shade either side of the threshold.
  grep -qi 'Information' <<<"$t" && grep -q 'Cannot connect' <<<"$t" && grep -q 'does not exist' <<<"$t"
}
wait_until 5 dialog_shown || fail "no 'Information' dialog saying 'Cannot connect' and why"
ok "'Cannot connect' dialog shown with the window, the cause below it"
# The dialog's veil darkens the window behind it.
! bg_is "$LIGHT_BG" || fail "no veil behind the dialog"
ok "window veiled behind the dialog"

sleep 1
title_is "Monitor KOLT-4" || fail "title became '$(title)'"
ok "title still 'Monitor KOLT-4'"

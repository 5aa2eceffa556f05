# Start with "Port" naming a port that does not exist: the "Cannot connect"
# dialog comes with the window; the port then appears and is connected, and
# the dialog closes by itself, the title saying "(connected)".
source "$(dirname "$0")/lib.sh"

link="$WORK/ttyKOLT4"
write_prefs "{\"Port\":\"$link\"}"
start_monitor
wait_window

dialog_shown() {
  local t
  window_size
  t=$(ocr 0 0 "$WIN_W" "$WIN_H")
  grep -q 'Cannot connect' <<<"$t" && grep -q 'does not exist' <<<"$t"
}
wait_until 5 dialog_shown || fail "no 'Cannot connect' dialog"
ok "'Cannot connect' dialog shown with the window"
wait_until 5 grep -q "Waiting for $link to return" "$WORK/mon.out" || fail "no wait: $(cat "$WORK/mon.out")"

start_sim --pty-link "$link"
wait_until 10 title_is "Monitor KOLT-4 (connected)" || fail "not connected: title '$(title)'"
ok "the missing port appeared and was connected"
wait_until 5 bg_is "$LIGHT_BG" || fail "the dialog's veil stays over the window"
! dialog_shown || fail "the dialog is still up"
ok "the dialog closed by itself"

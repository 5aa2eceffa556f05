# A port listing that fails never ends the program. Made to fail at the start
# (a preloaded listing, tests/e2e/usb_ports.c, fails while a flag file
# exists): the window shows with the remembered port connected, an empty list
# and a dialog saying why, and standard error has the one line. Made to fail
# again while a node under /dev comes and goes: the window stays open and
# connected, the keep-alive goes on, one line for the whole run of failures;
# the journal keeps the disconnect at the close.
source "$(dirname "$0")/lib.sh"
: "${TL_USB_PORTS_LIB:?}" "${TL_CLI:?}"

NODE=/dev/tl-e2e-listing-$$
touch "$NODE" 2>/dev/null && rm -f "$NODE" || { echo "skip: cannot create nodes in /dev"; exit 77; }
trap 'rc=$?; rm -f "$NODE"; (exit "$rc"); cleanup' EXIT

FLAG="$WORK/listing-fails"
LINE_RE='^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} Error while enumerating serial ports: made to fail by the test$'
fail_lines() { grep -Ec "$LINE_RE" "$WORK/mon.err" || true; }
keep_alives() { sim_rx_count '55 53 ok'; }

start_sim
write_prefs "{\"Port\":\"$SIM_PORT\"}"
touch "$FLAG"
start_monitor LD_PRELOAD="$TL_USB_PORTS_LIB" TL_USB_PORTS="$SIM_PORT" TL_LIST_FAIL="$FLAG"
wait_window
[ "$FIRST_TITLE" = "Monitor KOLT-4 (connected)" ] || fail "first title seen '$FIRST_TITLE'"
dialog_says() {
  local t
  window_size
  # Squashed: the dialog wraps its message where it likes.
  t=$(ocr 0 0 "$WIN_W" "$WIN_H" | tr -d ' \n')
  grep -q 'Cannotlisttheserialports' <<<"$t" && grep -q 'madetofail' <<<"$t"
}
wait_until 5 dialog_says || fail "no dialog saying the ports cannot be listed"
wait_until 5 eval '[ "$(fail_lines)" -eq 1 ]' || fail "standard error: $(cat "$WORK/mon.err")"
! grep -q '^Found port' "$WORK/mon.out" || fail "a port was listed: $(cat "$WORK/mon.out")"
ok "failed listing at the start: the window connected, the dialog and one line"
xdotool windowfocus --sync "$WIN"
xdotool key --delay 50 Escape
wait_until 5 bg_is "$LIGHT_BG" || fail "Esc left the dialog open"

# The listing works again: a change in /dev lists the simulator.
rm -f "$FLAG"
touch "$NODE"
wait_until 5 grep -qxF "Found port: $SIM_PORT" "$WORK/mon.out" || fail "no listing after the flag went: $(cat "$WORK/mon.out")"
rm -f "$NODE"

# Failing again while the node comes and goes, ten times over five seconds.
touch "$FLAG"
before=$(keep_alives)
for _ in $(seq 10); do
  touch "$NODE"
  sleep 0.25
  rm -f "$NODE"
  sleep 0.25
  running "$MON_PID" || fail "the monitor ended while the listing failed (status $(wait "$MON_PID"; echo $?))"
done
wait_until 5 eval '[ "$(fail_lines)" -eq 2 ]' || fail "standard error: $(cat "$WORK/mon.err")"
title_is "Monitor KOLT-4 (connected)" || fail "title '$(title)'"
# A keep-alive every 3 s: at least one in the 5 s of changes, another after.
[ "$(keep_alives)" -gt "$before" ] || fail "no keep-alive while the listing failed"
now=$(keep_alives)
wait_until 8 eval '[ "$(keep_alives)" -gt "$now" ]' || fail "the keep-alive stopped"
[ "$(fail_lines)" -eq 2 ] || fail "standard error: $(cat "$WORK/mon.err")"
! grep -q '^Port gone' "$WORK/mon.out" || fail "the failed listing emptied the list: $(cat "$WORK/mon.out")"
ok "ten changes in /dev with the listing failing: connected, keep-alives on, one more line"

close_window
[ "$MON_STATUS" -eq 0 ] || fail "exit status $MON_STATUS"
"$TL_CLI" journal --kind link --format csv | grep -q "disconnected" ||
  fail "no disconnect in the journal: $("$TL_CLI" journal --kind link)"
ok "closed with status 0; the journal has the disconnect"

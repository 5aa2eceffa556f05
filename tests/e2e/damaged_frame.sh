# A damaged frame (an invalid escape right before its closing delimiter)
# while standard output is a full pipe whose reader never reads: the
# decoder's "parser error" waits in the line sink, the receiver goes on, and
# the replies after the damaged frame reach the panel.
source "$(dirname "$0")/lib.sh"

start_sim
write_prefs "{\"Port\":\"$SIM_PORT\"}"
python3 "$(dirname "$0")/stuck_output.py" pipe "$TL_MONITOR" 2>"$WORK/mon.err" {SIM_FD}>&- &
MON_PID=$!
wait_window
[ "$FIRST_TITLE" = "Monitor KOLT-4 (connected)" ] || fail "title '$FIRST_TITLE'"
[[ "$(readlink "/proc/$MON_PID/fd/1")" == pipe:* ]] || fail "standard output is $(readlink "/proc/$MON_PID/fd/1")"
probe --placeholder "$SIM_PORT"
wait_until 5 sim_saw '55 53 ok' || fail "no keep-alive"
ok "connected, standard output on a full pipe nobody reads"

# damaged_then_reply RAW TEXT: the damaged frame, then a temperature reply
# (raw tenths from 2730) right behind it, which the panel must show.
damaged_then_reply() {
  sim_cmd "send C0 00 02 FF DB 01 C0"
  sim_cmd "reply 54 $1"
  wait_until 5 panel_has "$2" || fail "no '$2' after the damaged frame: $(panel_text)"
}
damaged_then_reply "B8 0B" '27\.0 ?C'
ok "damaged frame, then 27.0 C on the panel"
damaged_then_reply "C2 0B" '28\.0 ?C'
damaged_then_reply "CC 0B" '29\.0 ?C'
ok "twice more: 28.0 C, then 29.0 C"

menu TEMPERATURE
wait_until 5 panel_has '25\.1 ?C' || fail "no temperature from the menu: $(panel_text)"
ok "a menu command still gets its reply"

close_window
[ "$MON_STATUS" -eq 0 ] || fail "exit status $MON_STATUS"
[ "$MON_EXIT_MS" -lt 1000 ] || fail "the process took $MON_EXIT_MS ms to end"
ok "closed: ended after $MON_EXIT_MS ms, status 0"

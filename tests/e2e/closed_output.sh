# Standard output and standard error are pipes whose readers have gone (a
# `head -1` that has ended, a tee that died): the program runs on, drops the
# lines it cannot write, and ends with status 0.
source "$(dirname "$0")/lib.sh"

start_sim
write_prefs "{\"Port\":\"$SIM_PORT\"}"
mkfifo "$WORK/out.fifo" "$WORK/err.fifo"
# Held open for reading until the monitor has opened its ends, then closed.
exec {OUT_R}<>"$WORK/out.fifo" {ERR_R}<>"$WORK/err.fifo"
"$TL_MONITOR" >"$WORK/out.fifo" 2>"$WORK/err.fifo" {SIM_FD}>&- {OUT_R}>&- {ERR_R}>&- &
MON_PID=$!
opened() {
  [ "$(readlink "/proc/$MON_PID/fd/1")" = "$WORK/out.fifo" ] && [ "$(readlink "/proc/$MON_PID/fd/2")" = "$WORK/err.fifo" ]
}
wait_until 5 opened || fail "the monitor did not open its outputs"
exec {OUT_R}<&- {ERR_R}<&-
wait_window
[ "$FIRST_TITLE" = "Monitor KOLT-4 (connected)" ] || fail "title '$FIRST_TITLE'"
probe --placeholder "$SIM_PORT"
ok "started with nobody reading its outputs"

# A disconnect, then "Temperature": its write failure goes to the closed pipe.
click "$TL_CONNECT_X" "$TL_CONNECT_Y"
wait_until 5 title_is "Monitor KOLT-4 (not connected)" || fail "title '$(title)'"
menu TEMPERATURE
menu TEMPERATURE
running "$MON_PID" || fail "the monitor ended on a line it could not write"
click "$TL_CONNECT_X" "$TL_CONNECT_Y"
wait_until 5 title_is "Monitor KOLT-4 (connected)" || fail "title '$(title)' after ✓"
ok "write failures into a closed pipe: still running and answering"

close_window
[ "$MON_STATUS" -eq 0 ] || fail "exit status $MON_STATUS"
ok "exit status 0"

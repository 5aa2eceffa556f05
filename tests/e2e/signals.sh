# SIGTERM (a log-out), SIGHUP and SIGINT to a connected window end it as its
# close button does: status 0 within 1 s although the window sleeps, the port
# closed before the end, and the journal's last link record for the port the
# disconnect. A signal the program was started ignoring (nohup) stays ignored.
source "$(dirname "$0")/lib.sh"
: "${TL_EXIT_CHECK:?}" "${TL_CLI:?}"

start_sim
write_prefs "{\"Port\":\"$SIM_PORT\"}"

# last_link PID: the name of the last link record the monitor PID wrote for the port.
last_link() {
  "$TL_CLI" journal --kind link --format json | python3 -c '
import json, sys
pid, port = int(sys.argv[1]), sys.argv[2]
last = ""
for line in sys.stdin:
    r = json.loads(line)
    if r.get("pid") == pid and r.get("port") == port:
        last = r.get("event") or r.get("name") or ""
print(last)' "$1" "$SIM_PORT"
}

# connected_monitor SIG [env ARGS...]: the window connected to the simulator,
# a keep-alive answered since; then idle.
connected_monitor() {
  local sig=$1 before
  shift
  before=$(sim_rx_count '55 53 ok')
  start_monitor "$@" LD_PRELOAD="$TL_EXIT_CHECK" TL_EXIT_WATCH="$SIM_PORT" TL_EXIT_REPORT="$WORK/exit-$sig.txt"
  wait_window
  [ "$FIRST_TITLE" = "Monitor KOLT-4 (connected)" ] || fail "SIG$sig: title '$FIRST_TITLE'"
  wait_until 5 eval '[ "$(sim_rx_count "55 53 ok")" -gt "$before" ]' || fail "SIG$sig: no keep-alive"
}

for sig in TERM HUP INT; do
  # A script's background job starts with SIGINT ignored; a terminal's does not.
  connected_monitor "$sig" --default-signal=INT
  sleep 0.5  # the window asleep, nothing due for a while
  pid=$MON_PID
  t0=$(now_ms)
  kill -s "$sig" "$pid"
  await_monitor_end "$t0" "of SIG$sig"
  ms=$MON_EXIT_MS status=$MON_STATUS
  [ "$status" -eq 0 ] || fail "SIG$sig: exit status $status"
  [ "$ms" -lt 1000 ] || fail "SIG$sig: the process took $ms ms to end"
  grep -qx 'open none' "$WORK/exit-$sig.txt" || fail "SIG$sig: still open at the end: $(cat "$WORK/exit-$sig.txt")"
  [ "$(last_link "$pid")" = disconnected ] || fail "SIG$sig: last link record '$(last_link "$pid")': $("$TL_CLI" journal)"
  [ ! -s "$WORK/mon.err" ] || fail "SIG$sig: standard error: $(cat "$WORK/mon.err")"
  ok "SIG$sig: status 0 after $ms ms, port closed first, the journal ends with the disconnect"
done

connected_monitor HUP --ignore-signal=HUP
kill -s HUP "$MON_PID"
sleep 1
running "$MON_PID" || fail "SIGHUP ended a monitor started with it ignored"
title_is "Monitor KOLT-4 (connected)" || fail "title '$(title)' after an ignored SIGHUP"
close_window
[ "$MON_STATUS" -eq 0 ] || fail "exit status $MON_STATUS"
ok "SIGHUP ignored from the start (nohup) stays ignored"

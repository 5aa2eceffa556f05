# tarnlink-cli.exe (TL_CLI) under Wine against the simulator behind the
# case's COM port: a reading as text and as JSON, a stalled device, a port
# that does not exist, and watch: keep-alive every 3 s as the simulator sees
# it, then a hang-up that ends it with status 4.
source "$(dirname "$0")/sim_com.sh"
: "${TL_CLI:?}"

start_sim

wine_run temp "$TL_CLI" --port "$TL_COM" --no-journal temp
[ "$STATUS" -eq 0 ] || fail "temp: status $STATUS"
grep -q '25\.1' "$WORK/temp.out" || fail "temp printed: $(cat "$WORK/temp.out")"
grep -q $'\r' "$WORK/temp.out" && fail "temp's lines end in CR LF"
ok "temp: $(head -n 1 "$WORK/temp.out") (status 0, $RAN_MS ms with Wine's start)"

wine_run json "$TL_CLI" --port "$TL_COM" --no-journal --json temp
[ "$STATUS" -eq 0 ] || fail "--json temp: status $STATUS"
python3 -c 'import json,sys; o=json.loads(sys.stdin.readline()); sys.exit(0 if "25.1" in json.dumps(o) else 1)' \
  <"$WORK/json.out" || fail "--json temp printed: $(cat "$WORK/json.out")"
ok "--json temp: $(head -n 1 "$WORK/json.out")"

wine_run missing "$TL_CLI" --port COM239 --no-journal temp
[ "$STATUS" -eq 3 ] || fail "a missing port: status $STATUS"
grep -q 'Cannot connect to COM239: no such port' "$WORK/missing.err" || fail "missing port said: $(cat "$WORK/missing.err")"
ok "a port that does not exist: status 3, '$(head -n 1 "$WORK/missing.err")'"

# A stalled device takes no frame: no reply within the command's 2 s.
sim_cmd "stall on"
wine_run stalled "$TL_CLI" --port "$TL_COM" --no-journal --timeout 2 temp
[ "$STATUS" -eq 1 ] || fail "a stalled device: status $STATUS"
[ "$RAN_MS" -lt 10000 ] || fail "a stalled device held temp for $RAN_MS ms"
ok "a stalled device: status 1 after $RAN_MS ms (the limit 2 s, with Wine's start)"
sim_cmd "stall off"

# watch: keep-alive every 3 s, until the device hangs up.
before=$(sim_rx_count '55 53 ok')
"$TL_WINE_RUN" "$TL_CLI" --port "$TL_COM" --no-journal watch >"$WORK/watch.out" 2>"$WORK/watch.err" &
WATCH_PID=$!
MORE_PIDS=$WATCH_PID
keepalives() { [ $(($(sim_rx_count '55 53 ok') - before)) -ge "$1" ]; }
wait_until 20 keepalives 1 || fail "watch sent no keep-alive"
t1=$(now_ms)
wait_until 10 keepalives 3 || fail "watch sent no third keep-alive"
gap=$(($(now_ms) - t1))
[ "$gap" -ge 5000 ] && [ "$gap" -le 8000 ] || fail "two keep-alives took $gap ms, not about 6 s"
ok "watch: keep-alives about 3 s apart (two intervals in $gap ms)"
sim_cmd hangup
t0=$(now_ms)
wait_until 10 bash -c "! kill -0 $WATCH_PID 2>/dev/null" || fail "watch still runs 10 s after the hang-up"
STATUS=0
wait "$WATCH_PID" || STATUS=$?
MORE_PIDS=""
[ "$STATUS" -eq 4 ] || fail "watch after a hang-up: status $STATUS"
ok "a hang-up during watch: status 4 after $(($(now_ms) - t0)) ms; $(tail -n 1 "$WORK/watch.err")"

# The link engine under Wine against the simulator: the Windows engine tests
# (TL_ENGINE_TESTS) on the case's COM port; the simulator sees the
# keep-alives, and hangs up when the hang-up test asks for it.
source "$(dirname "$0")/sim_com.sh"
: "${TL_ENGINE_TESTS:?}"

start_sim
TARNLINK_TEST_PORT="$TL_COM" wine_run engine "$TL_ENGINE_TESTS" --gtest_filter='*KeepsAlive*'
cat "$WORK/engine.out"
[ "$STATUS" -eq 0 ] || fail "the engine tests ended with status $STATUS"
grep -q '\[  PASSED  \] 1 test' "$WORK/engine.out" || fail "the engine test did not run against the port"
[ "$(sim_rx_count '55 53 ok')" -ge 2 ] || fail "the simulator received $(sim_rx_count '55 53 ok') keep-alives"
ok "the simulator received $(sim_rx_count '55 53 ok') keep-alives"

TARNLINK_TEST_PORT="$TL_COM" TARNLINK_TEST_HANGUP=1 "$TL_WINE_RUN" "$TL_ENGINE_TESTS" --gtest_filter='*HangUp*' \
  >"$WORK/hangup.out" 2>"$WORK/hangup.err" &
TEST_PID=$!
MORE_PIDS=$TEST_PID
wait_until 30 grep -q 'hang up now' "$WORK/hangup.out" || fail "the hang-up test did not get ready"
t0=$(now_ms)
sim_cmd hangup
wait_until 40 bash -c "! kill -0 $TEST_PID 2>/dev/null" || fail "the hang-up test still runs"
STATUS=0
wait "$TEST_PID" || STATUS=$?
MORE_PIDS=""
cat "$WORK/hangup.out"
[ "$STATUS" -eq 0 ] || fail "the hang-up test ended with status $STATUS"
ok "a hang-up is the link lost ($(grep '^lost:' "$WORK/hangup.out"); the test ended $(($(now_ms) - t0)) ms after it)"

# The connection controller under Wine (TL_CONTROLLER_TESTS): the simulator
# hangs up when the test asks and comes back a second later at the same
# link, so the case's COM port leads to it again.
source "$(dirname "$0")/sim_com.sh"
: "${TL_CONTROLLER_TESTS:?}"

start_sim
TARNLINK_TEST_PORT="$TL_COM" "$TL_WINE_RUN" "$TL_CONTROLLER_TESTS" >"$WORK/ctl.out" 2>"$WORK/ctl.err" &
TEST_PID=$!
MORE_PIDS=$TEST_PID
wait_until 30 grep -q 'hang up now' "$WORK/ctl.out" || fail "the controller test did not get ready"
sim_cmd hangup
sim_cmd "return 1"
wait_until 60 bash -c "! kill -0 $TEST_PID 2>/dev/null" || fail "the controller test still runs"
STATUS=0
wait "$TEST_PID" || STATUS=$?
MORE_PIDS=""
cat "$WORK/ctl.out"
[ "$STATUS" -eq 0 ] || fail "the controller test ended with status $STATUS"
grep -q '\[  PASSED  \] 1 test' "$WORK/ctl.out" || fail "the controller test did not run"
ok "a lost device found again without a watch ($(grep '^back' "$WORK/ctl.out"))"

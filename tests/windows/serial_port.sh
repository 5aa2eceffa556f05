# The serial backend under Wine against the simulator: the Windows port tests
# (TL_PORT_TESTS) with TARNLINK_TEST_PORT naming the case's COM port.
source "$(dirname "$0")/sim_com.sh"
: "${TL_PORT_TESTS:?}"

start_sim
TARNLINK_TEST_PORT="$TL_COM" wine_run port "$TL_PORT_TESTS"
cat "$WORK/port.out"
[ "$STATUS" -eq 0 ] || fail "the port tests ended with status $STATUS"
grep -q 'SKIPPED.*TARNLINK_TEST_PORT' "$WORK/port.out" && fail "the tests did not see the port"
wait_until 5 grep -q '^rx .* ok$' "$WORK/sim.out" || fail "the simulator received no whole frame"
ok "the port tests passed against the simulator on $TL_COM ($(sim_rx_count ' ok') frames received)"

# Stalled: "serial" prints a line once the simulator has taken the stall.
sim_cmd "stall on"
sim_cmd serial
wait_until 5 grep -q '^serial' "$WORK/sim.out" || fail "the simulator did not answer"
TARNLINK_TEST_PORT="$TL_COM" TARNLINK_TEST_STALLED=1 wine_run stalled "$TL_PORT_TESTS" --gtest_filter='*Stalled*'
cat "$WORK/stalled.out"
[ "$STATUS" -eq 0 ] || fail "the stalled port's test ended with status $STATUS"
grep -q '\[  PASSED  \] 1 test' "$WORK/stalled.out" || fail "the stalled port's test did not run"
ok "a stalled device: the held write and the blocking write end by their deadlines"

#!/usr/bin/env bash
# The window's close to the end of the process, build/tarnlink against a
# device that takes no bytes, with a keep-alive waiting on it: median and
# maximum over the tries. Measured from just before the close request is sent
# (x11_close_window) to when /proc shows the process ended, polled every 20 ms.
#
#   bench/stall/close.sh [TRIES]     (default 20)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="${TL_BUILD:-$root/build}"
if [ -z "${TL_BENCH_INNER:-}" ]; then
  export TL_BENCH_INNER=1
  TARNLINK_FORCE_XVFB=1 exec "$root/scripts/with-display" bash "$0" "$@"
fi
tries=${1:-20}
export TL_MONITOR="$build/tarnlink" TL_SIM="$build/tools/sim/kolt4sim"
export TL_PROBE="$build/tools/probe/tarnlink_probe" TL_CLOSE="$build/tools/probe/x11_close_window"
source "$root/tests/e2e/lib.sh"

TIMED_OUT="write timed out: the device is not taking data"
timeouts() { grep -c -- "^$TIMED_OUT\$" "$WORK/mon.out" || true; }

start_sim
write_prefs "{\"Port\":\"$SIM_PORT\"}"
sim_cmd "stall on"
times=()
for _ in $(seq 1 "$tries"); do
  start_monitor
  wait_window
  # The first keep-alive waits out its deadline; the close is aimed 200 ms
  # into the next one's wait, 3 s later.
  wait_until 10 eval '[ "$(timeouts)" -gt 0 ]' || fail "no keep-alive stuck"
  sleep 3.2
  close_window
  [ "$MON_STATUS" -eq 0 ] || fail "exit status $MON_STATUS"
  times+=("$MON_EXIT_MS")
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
median=$(sed -n "$(((tries + 1) / 2))p" <<<"$sorted")
max=$(tail -n 1 <<<"$sorted")
printf '%-58s median %6s ms, max %6s ms (%s tries)\n' "stalled device, keep-alive waiting: window close to exit" "$median" "$max" "$tries"

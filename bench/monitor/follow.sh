#!/usr/bin/env bash
# Following the device, measured on the real program (build/tarnlink) under a
# private Xvfb against the simulator behind a symbolic link. Prints figures;
# no thresholds.
#
#  - idle and not connected (no remembered port) for SECONDS: CPU time
#    (utime + stime from /proc/PID/stat) and the context switches of all the
#    program's threads (each one a wake);
#  - the same while waiting for a pulled device to return;
#  - from the device's return to "(connected)", over RETURNS returns: the
#    simulator's "return" line and the monitor's "Reconnected" line, each
#    stamped with $EPOCHREALTIME as it is read;
#  - from the same return to the first clock-set the simulator received.
#
#   bench/monitor/follow.sh [--idle-only] [BUILD_DIR] [SECONDS] [RETURNS]
#
# --idle-only measures the first figure alone, e.g. on a build without
# reconnection, for a before-and-after comparison.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
idle_only=""
if [ "${1:-}" = --idle-only ]; then
  idle_only=1
  shift
fi
build=$(realpath "${1:-$root/build}")
secs=${2:-60}
returns=${3:-20}
if [ -z "${TL_FOLLOW_INNER:-}" ]; then
  export TL_FOLLOW_INNER=1
  TARNLINK_FORCE_XVFB=1 exec "$root/scripts/with-display" bash "$0" ${idle_only:+--idle-only} "$build" "$secs" "$returns"
fi

export TL_MONITOR="$build/tarnlink" TL_SIM="$build/tools/sim/kolt4sim"
export TL_PROBE="$build/tools/probe/tarnlink_probe" TL_CLOSE="$build/tools/probe/x11_close_window"
for f in "$TL_MONITOR" "$TL_SIM"; do
  [ -x "$f" ] || { echo "follow: $f is missing; build it first" >&2; exit 1; }
done
source "$root/tests/e2e/lib.sh"

# stamp: each line prefixed with the time it was read, in seconds.
stamp() { while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done; }

LINK="$WORK/kolt4"
rm -f "$WORK/sim.in"
mkfifo "$WORK/sim.in"
"$TL_SIM" --pty-link "$LINK" <"$WORK/sim.in" > >(stamp >"$WORK/sim.out") 2>"$WORK/sim.err" &
SIM_PID=$!
exec {SIM_FD}>"$WORK/sim.in"
wait_until 5 test -L "$LINK" || fail "the simulator made no link"

start_stamped() {
  "$TL_MONITOR" > >(stamp >"$WORK/mon.out") 2>"$WORK/mon.err" {SIM_FD}>&- &
  MON_PID=$!
  wait_window
}
cpu_ticks() { awk '{sub(/^.*\) /, ""); print $12 + $13}' "/proc/$MON_PID/stat"; }
switches() { cat /proc/"$MON_PID"/task/*/status | awk '/^(non)?voluntary_ctxt_switches:/ {n += $2} END {print n}'; }
tck=$(getconf CLK_TCK)

# measure LABEL: CPU and wakes over $secs seconds.
measure() {
  sleep 2
  local t0 c0 s0 t1 c1 s1 threads
  threads=$(ls /proc/"$MON_PID"/task | wc -l)
  t0=$(now_ms) c0=$(cpu_ticks) s0=$(switches)
  sleep "$secs"
  t1=$(now_ms) c1=$(cpu_ticks) s1=$(switches)
  awk -v l="$1" -v t="$((c1 - c0))" -v hz="$tck" -v ms="$((t1 - t0))" -v s="$((s1 - s0))" -v n="$threads" 'BEGIN {
      cpu = t * 1000 / hz
      printf "%s %.0f s: CPU %.0f ms = %.3f %% of one core (%d ticks of %d Hz); %d context switches over %d threads\n",
        l, ms / 1000, cpu, 100 * cpu / ms, t, hz, s, n
    }'
}

echo "== $(basename "$build") under Xvfb against kolt4sim ($(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg))"
start_stamped
measure "idle, not connected,"
close_window
[ -n "$idle_only" ] && exit 0

write_prefs "{\"Port\":\"$LINK\"}"
start_stamped
title_is "Monitor KOLT-4 (connected)" || fail "not connected: '$(title)'"
sim_cmd hangup
wait_until 5 title_is "Monitor KOLT-4 (not connected)" || fail "the pull was not seen"
wait_until 5 grep -q " Waiting for $LINK to return$" "$WORK/mon.out" || fail "not waiting"
measure "waiting for the device,"

# Return to connection and to the first clock-set after it, $returns times.
CLOCK_SET=' rx 00 12 FF FF FF FF 07 01 00 ([0-9A-F]{2} ){5}ok$'
lats=()
clocks=()
for i in $(seq 1 "$returns"); do
  sim_cmd return
  wait_until 5 eval '[ "$(grep -c " Reconnected to " "$WORK/mon.out")" -ge "$i" ]' || fail "return $i: not reconnected"
  back=$(grep ' return /dev/' "$WORK/sim.out" | sed -n "${i}p" | cut -d' ' -f1)
  conn=$(grep ' Reconnected to ' "$WORK/mon.out" | sed -n "${i}p" | cut -d' ' -f1)
  lats+=("$(awk -v a="$back" -v b="$conn" 'BEGIN {printf "%.1f", (b - a) * 1000}')")
  # The start-up connection set the clock once before the first return.
  if wait_until 5 eval '[ "$(grep -Ec "$CLOCK_SET" "$WORK/sim.out")" -gt "$i" ]'; then
    set_at=$(grep -E "$CLOCK_SET" "$WORK/sim.out" | sed -n "$((i + 1))p" | cut -d' ' -f1)
    clocks+=("$(awk -v a="$back" -v b="$set_at" 'BEGIN {printf "%.1f", (b - a) * 1000}')")
  fi
  title_is "Monitor KOLT-4 (connected)" || fail "return $i: title '$(title)'"
  sleep 0.3
  sim_cmd hangup
  wait_until 5 eval '[ "$(grep -c " Waiting for " "$WORK/mon.out")" -gt "$i" ]' || fail "return $i: the pull was not seen"
  sleep 0.2
done
printf '%s\n' "${lats[@]}" | sort -n | awk '{v[NR] = $1} END {
    printf "return to \"(connected)\" over %d returns: median %.1f ms, min %.1f ms, max %.1f ms\n", NR, v[int((NR + 1) / 2)], v[1], v[NR]
  }'
if [ "${#clocks[@]}" -eq 0 ]; then
  echo "return to the first clock-set: none within 5 s of any of $returns returns"
else
  printf '%s\n' "${clocks[@]}" | sort -n | awk -v all="$returns" '{v[NR] = $1} END {
      printf "return to the first clock-set over %d returns (%d of %d set the clock within 5 s): median %.1f ms, min %.1f ms, max %.1f ms\n", NR, NR, all, v[int((NR + 1) / 2)], v[1], v[NR]
    }'
fi
close_window
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

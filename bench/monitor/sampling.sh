#!/usr/bin/env bash
# What sampling the temperature every 2 s costs, measured on the real program
# (build/tarnlink) under a private Xvfb against the simulator. Prints figures;
# no thresholds.
#
#  - connected, sampling off, for SECONDS: the program's CPU time (utime +
#    stime from /proc/PID/stat) and the context switches of all its threads;
#  - the same with sampling at 2 s (the Sampling preference), with the
#    temperature commands the simulator received meanwhile, and the sampler
#    thread's own CPU time and wakes (/proc/PID/task/TID of "tl-link", which samples).
#
#   bench/monitor/sampling.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:-$root/build}")
secs=${2:-60}
if [ -z "${TL_SAMPLING_INNER:-}" ]; then
  export TL_SAMPLING_INNER=1
  TARNLINK_FORCE_XVFB=1 exec "$root/scripts/with-display" bash "$0" "$build" "$secs"
fi

export TL_MONITOR="$build/tarnlink" TL_SIM="$build/tools/sim/kolt4sim"
export TL_PROBE="$build/tools/probe/tarnlink_probe" TL_CLOSE="$build/tools/probe/x11_close_window"
for f in "$TL_MONITOR" "$TL_SIM"; do
  [ -x "$f" ] || { echo "sampling: $f is missing; build it first" >&2; exit 1; }
done
source "$root/tests/e2e/lib.sh"

tck=$(getconf CLK_TCK)
ticks_of() { awk '{sub(/^.*\) /, ""); print $12 + $13}' "$1"; }
switches_of() { awk '/^(non)?voluntary_ctxt_switches:/ {n += $2} END {print n + 0}' "$@"; }
sampler_task() {
  local t
  for t in /proc/"$MON_PID"/task/*; do
    [ "$(cat "$t/comm" 2>/dev/null)" = tl-link ] && { echo "$t"; return; }
  done
}
temps() { sim_rx_count '^rx 00 02 FF FF FF FF 54 '; }
ms() { echo $(($1 * 1000 / tck)); }

start_sim
# run PREFS: the monitor connected with PREFS for the measured spell; sets
# CPU_MS, SW, TEMPS and, when sampling, SAMPLER_MS and SAMPLER_SW.
run() {
  write_prefs "$1"
  start_monitor
  wait_window
  title_is "Monitor KOLT-4 (connected)" || wait_until 5 title_is "Monitor KOLT-4 (connected)" || fail "not connected"
  sleep 3  # the start's own work done
  local task t0 s0 n0 st0=0 ss0=0
  task=$(sampler_task)
  t0=$(ticks_of /proc/"$MON_PID"/stat)
  s0=$(switches_of /proc/"$MON_PID"/task/*/status)
  n0=$(temps)
  if [ -n "$task" ]; then st0=$(ticks_of "$task/stat"); ss0=$(switches_of "$task/status"); fi
  sleep "$secs"
  CPU_MS=$(ms $(($(ticks_of /proc/"$MON_PID"/stat) - t0)))
  SW=$(($(switches_of /proc/"$MON_PID"/task/*/status) - s0))
  TEMPS=$(($(temps) - n0))
  SAMPLER_MS="-" SAMPLER_SW="-"
  if [ -n "$task" ]; then
    SAMPLER_MS=$(ms $(($(ticks_of "$task/stat") - st0)))
    SAMPLER_SW=$(($(switches_of "$task/status") - ss0))
  fi
  close_window
  MON_PID=""
}

run "{\"Port\":\"$SIM_PORT\"}"
off_ms=$CPU_MS off_sw=$SW off_temps=$TEMPS
run "{\"Port\":\"$SIM_PORT\",\"Sampling\":\"2\"}"
on_ms=$CPU_MS on_sw=$SW on_temps=$TEMPS
load=$(cut -d' ' -f1 /proc/loadavg)
echo "sampling: ${secs} s connected (load ${load}; CPU in ticks of $((1000 / tck)) ms)"
echo "  sampling off:  CPU ${off_ms} ms ($(awk "BEGIN { printf \"%.2f\", $off_ms / ($secs * 10) }") % of one core), ${off_sw} context switches, ${off_temps} temperature commands"
echo "  sampling 2 s:  CPU ${on_ms} ms ($(awk "BEGIN { printf \"%.2f\", $on_ms / ($secs * 10) }") % of one core), ${on_sw} context switches, ${on_temps} temperature commands"
echo "  the link thread alone (it samples too): CPU ${SAMPLER_MS} ms, ${SAMPLER_SW} context switches (wakes)"
if [ "$on_temps" -gt 0 ]; then
  echo "  the difference: $((on_ms - off_ms)) ms, $(awk "BEGIN { printf \"%.2f\", ($on_ms - $off_ms) / $on_temps }") ms per reading (its reply read, recorded and drawn)"
fi

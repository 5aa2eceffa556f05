#!/usr/bin/env bash
# The window over a generated 256 MiB journal (the retention cap: some 12
# days of 2 s sampling), measured on the real program (build/tarnlink) under
# a private Xvfb, not connected. Prints figures; no thresholds.
#
#  - the first start makes the days' summaries in the background (its time);
#  - from the second start on: the CPU time (utime + stime) used in the
#    first 6 s and the resident memory then; the resident memory once the
#    trend is shown over the whole span;
#  - headless (bench_trend): the trend's opening time and memory, PageUp's
#    first and 1,000th step back, and the trend's memory over a week of
#    readings coming in.
#
#   bench/journal/trend.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:-$root/build}")
if [ -z "${TL_TREND_BENCH_INNER:-}" ]; then
  export TL_TREND_BENCH_INNER=1
  TARNLINK_FORCE_XVFB=1 exec "$root/scripts/with-display" bash "$0" "$build"
fi

export TL_MONITOR="$build/tarnlink" TL_SIM="$build/tools/sim/kolt4sim"
export TL_PROBE="$build/tools/probe/tarnlink_probe" TL_CLOSE="$build/tools/probe/x11_close_window"
gen="$build/tools/journal_gen/journal_gen" bench="$build/bench/journal/bench_trend"
for f in "$TL_MONITOR" "$TL_PROBE" "$TL_CLOSE" "$gen" "$bench"; do
  [ -x "$f" ] || { echo "trend.sh: $f is missing; build it first" >&2; exit 1; }
done
source "$root/tests/e2e/lib.sh"

tck=$(getconf CLK_TCK)
ticks_of() { awk '{sub(/^.*\) /, ""); print $12 + $13}' "$1"; }
rss_mib() { awk '/^VmRSS:/ {printf "%.1f", $2 / 1024}' /proc/"$1"/status; }
summaries() { find "$XDG_CACHE_HOME/tarnlink/summaries" -name '*.summary' 2>/dev/null | wc -l; }

journal="$XDG_STATE_HOME/tarnlink/journal"
echo "journal: $("$gen" "$journal" 256 2)"
days=$(find "$journal" -name '*.jsonl' | wc -l)
write_prefs '{}'

# The first start: the summaries of the days that are over.
t0=$SECONDS
start_monitor
wait_window
wait_until 300 eval '[ "$(summaries)" -ge $((days - 1)) ]' || fail "$(summaries) summaries of $((days - 1)) days after 300 s"
echo "first start: $(summaries) day summaries made in the background within $((SECONDS - t0)) s"
close_window

for run in 2 3; do
  start_monitor
  wait_window
  # CPU from the process's start: its 6th second.
  wait_until 6 eval '[ $(($(date +%s%N) / 1000000 - MON_START_MS)) -ge 6000 ]' || fail "its 6th second never came"
  cpu=$(($(ticks_of /proc/"$MON_PID"/stat) * 1000 / tck))
  rss=$(rss_mib "$MON_PID")
  probe
  menu TEMPERATURE_TREND
  sleep 3
  echo "start $run: CPU in the first 6 s ${cpu} ms, resident ${rss} MiB; with the trend shown over the whole span, resident $(rss_mib "$MON_PID") MiB"
  close_window
done

"$bench" open "$journal" "$(dirname "$(find "$XDG_CACHE_HOME/tarnlink/summaries" -name '*.summary' | head -n 1)")"
"$bench" pageup "$journal"
"$bench" run 7

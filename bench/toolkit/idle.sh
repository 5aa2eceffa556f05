#!/usr/bin/env bash
# The toolkit's idle cost and start-up time under Xvfb, measured on tk_widgets.
#
#   bench/toolkit/idle.sh [BUILD_DIR]      (default: build)
#
# Prints, with no pass/fail thresholds:
#  - time from start to the first frame (exec to the first buffer swap), over
#    several starts;
#  - CPU time used over 30 s of idling with a change queued every 3 s from a
#    worker thread, as milliseconds and as a share of one core;
#  - frames rendered per queued change (no frames at all in between).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:-$root/build}")
exe="$build/tools/widgets/tk_widgets"
[ -x "$exe" ] || { echo "no $exe: build the tk_widgets target first" >&2; exit 1; }

if [ -z "${TK_BENCH_INNER:-}" ]; then
  export TK_BENCH_INNER=1
  TARNLINK_FORCE_XVFB=1 exec "$root/scripts/with-display" "$0" "$build"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"

source "$(dirname "$0")/../../scripts/wait.sh"

echo "== start to first frame (5 starts)"
firsts=()
for i in 1 2 3 4 5; do
  "$exe" --t0 "$(date +%s%N)" >"$work/start$i.log" 2>&1 &
  pid=$!
  wait_until 20 grep -qE '^ready' "$work/start$i.log" || { echo "no first frame" >&2; kill $pid; exit 1; }
  kill $pid; wait $pid 2>/dev/null || true
  ms=$(sed -n 's/^first-frame-ms //p' "$work/start$i.log")
  firsts+=("$ms")
  echo "start $i: $ms ms"
done
printf '%s\n' "${firsts[@]}" | sort -n | awk '{v[NR]=$1} END {printf "first frame: min %.1f ms, median %.1f ms, max %.1f ms\n", v[1], v[int((NR+1)/2)], v[NR]}'

echo "== 30 s idle, a queued change every 3 s"
"$exe" --bench 30 >"$work/idle.log" 2>&1 &
pid=$!
wait_until 60 grep -qE '^bench ' "$work/idle.log" || { echo "benchmark did not finish" >&2; kill $pid; exit 1; }
wait $pid || true
line=$(grep '^bench ' "$work/idle.log")
read -r _ _ secs _ changes _ frames _ fpc _ cpu _ share <<<"$line"
echo "idle: $secs s, $changes changes, $frames frames ($fpc per change), CPU $cpu ms = $share of one core"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

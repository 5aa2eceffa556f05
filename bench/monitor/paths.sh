#!/usr/bin/env bash
# The two drawing paths of the real program side by side, in one run under a
# private Xvfb (Mesa's llvmpipe for OpenGL). Prints, for software drawing
# (the default) and for TARNLINK_RENDERER=gl, with no thresholds:
#  - start to the window mapped and to the first frame shown (launch to
#    glfwShowWindow's return, and to the first XShmPutImage/XPutImage or
#    glfwSwapBuffers, seen by bench/monitor's preloaded library), median,
#    minimum and maximum of STARTS starts (default 10);
#  - private dirty memory and PSS (/proc/PID/smaps_rollup) and the CPU used
#    (utime + stime) 2 s after the start;
#  - frame time at 100 % and 200 % (Xft.dpi 96 and 192): a change queued in
#    tk_widgets until its frame was drawn and shown, median of 50;
#  - tools/compare_with_cutecom.sh on the same display: both paths, and
#    CuteCom where installed, timed to the mapped window from outside (the X
#    server's MapNotify), with their memory and CPU, and the ratios.
#
#   bench/monitor/paths.sh [BUILD_DIR] [STARTS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:-$root/build}")
starts=${2:-10}
if [ -z "${TL_PATHS_INNER:-}" ]; then
  export TL_PATHS_INNER=1
  TARNLINK_FORCE_XVFB=1 TARNLINK_XVFB_ARGS="" exec "$root/scripts/with-display" bash "$0" "$build" "$starts"
fi

mon="$build/tarnlink" widgets="$build/tools/widgets/tk_widgets" frames_lib="$build/bench/monitor/libbench_frames.so"
for f in "$mon" "$widgets" "$frames_lib"; do
  [ -e "$f" ] || { echo "paths: $f is missing; build first" >&2; exit 1; }
done
work=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"  # no remembered port: nothing is opened
export XDG_STATE_HOME="$work/state"    # the journal, never the user's
tck=$(getconf CLK_TCK)

source "$(dirname "$0")/../../scripts/wait.sh"
stat_of() { awk -v k="$1" '$1 == k {print $2}' "$work/frames.txt" 2>/dev/null; }
shown() { [ "$(stat_of first)" != "" ] && [ "$(stat_of first)" != 0 ]; }
median() { sort -n | awk '{v[NR] = $1} END {printf "median %.0f, min %.0f, max %.0f", v[int((NR + 1) / 2)], v[1], v[NR]}'; }
set_dpi() { xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$1
"; }

echo "== drawing paths of build/tarnlink under Xvfb ($(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg))"
set_dpi 96
declare -A mapped_median
for renderer in software gl; do
  : >"$work/mapped" && : >"$work/first"
  for i in $(seq 1 "$starts"); do
    rm -f "$work/frames.txt"
    t0=$(date +%s%N)
    TARNLINK_RENDERER=$renderer LD_PRELOAD="$frames_lib" TL_FRAMES_FILE="$work/frames.txt" "$mon" >"$work/out" 2>&1 &
    pid=$!
    wait_until 20 shown || { echo "paths: no frame from $renderer" >&2; cat "$work/out" >&2; exit 1; }
    echo $((($(stat_of mapped) - t0) / 1000000)) >>"$work/mapped"
    echo $((($(stat_of first) - t0) / 1000000)) >>"$work/first"
    if [ "$i" -eq 1 ]; then
      # Memory and CPU 2 s after the start.
      sleep $(awk -v t0="$t0" -v now="$(date +%s%N)" 'BEGIN {s = 2 - (now - t0) / 1e9; print (s > 0 ? s : 0)}')
      read -r pss dirty <<<"$(awk '$1 == "Pss:" {p = $2} $1 == "Private_Dirty:" {d = $2} END {print p, d}' "/proc/$pid/smaps_rollup")"
      ticks=$(awk '{sub(/^.*\) /, ""); print $12 + $13}' "/proc/$pid/stat")
      rss=$(awk '$1 == "VmRSS:" {print $2}' "/proc/$pid/status")
    fi
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=""
  done
  mapped_median[$renderer]=$(sort -n "$work/mapped" | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}')
  echo "$renderer:"
  echo "  start to mapped (ms, $starts starts): $(median <"$work/mapped")"
  echo "  start to first frame (ms):           $(median <"$work/first")"
  awk -v pss="$pss" -v d="$dirty" -v rss="$rss" -v t="$ticks" -v hz="$tck" 'BEGIN {
    printf "  2 s after the start: private dirty %.1f MB, PSS %.1f MB, VmRSS %.1f MB; CPU %.0f ms\n",
      d / 1024, pss / 1024, rss / 1024, t * 1000 / hz }'
  for dpi in 96 192; do
    set_dpi "$dpi"
    line=$(TARNLINK_RENDERER=$renderer timeout 60 "$widgets" --frame-time 50 2>&1 | grep '^frame-time' || true)
    read -r _ _ n _ med _ p90 <<<"$line"
    echo "  frame time at $((dpi * 100 / 96)) % (tk_widgets, a change to its frame shown, $n frames): median $med ms, p90 $p90 ms"
  done
  set_dpi 96
done
awk -v s="${mapped_median[software]}" -v g="${mapped_median[gl]}" \
  'BEGIN {printf "software / OpenGL, start to mapped: %.2f\n", s / g}'

# Both paths again and CuteCom where installed, started in turn and measured
# alike from outside.
TL_DISPLAY_READY=1 bash "$root/tools/compare_with_cutecom.sh" "$build" "$starts"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

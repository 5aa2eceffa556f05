#!/usr/bin/env bash
# What the accessibility bridge costs the real program, in one run under a
# private Xvfb and a session bus of its own. Prints, with no thresholds, the
# time from the start to the first frame shown (bench/monitor's preloaded
# library), median, minimum and maximum of STARTS starts (default 10), taken
# in turn so that load falls alike on each:
#  - without the bridge (NO_AT_BRIDGE=1): the reference;
#  - no session bus at all;
#  - a session bus where assistive technology is off (IsEnabled false);
#  - the accessibility bus enabled: the bridge comes up and registers;
#  - a session bus that never answers;
# each as a ratio to the reference (of the medians, and of the minimums,
# which a busy machine disturbs less); and the private dirty memory and PSS 2 s
# after the start without the bridge, and with it up after a screen reader
# (pyatspi) has read the whole tree; then the frames and CPU over 5 s at rest
# with the bridge up.
#
#   bench/monitor/a11y.sh [BUILD_DIR] [STARTS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:-$root/build}")
starts=${2:-10}
if [ -z "${TL_A11Y_BENCH_INNER:-}" ]; then
  export TL_A11Y_BENCH_INNER=1
  TARNLINK_FORCE_XVFB=1 TARNLINK_XVFB_ARGS="" exec "$root/scripts/with-display" dbus-run-session -- bash "$0" "$build" "$starts"
fi

mon="$build/tarnlink" frames_lib="$build/bench/monitor/libbench_frames.so"
for f in "$mon" "$frames_lib"; do
  [ -e "$f" ] || { echo "a11y bench: $f is missing; build first" >&2; exit 1; }
done
work=$(mktemp -d)
pid="" bus_pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null; rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"  # no remembered port: nothing is opened
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"

source "$(dirname "$0")/../../scripts/wait.sh"
stat_of() { awk -v k="$1" '$1 == k {print $2}' "$work/frames.txt" 2>/dev/null; }
shown() { [ "$(stat_of first)" != "" ] && [ "$(stat_of first)" != 0 ]; }
median_of() { sort -n "$1" | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
spread() { sort -n "$1" | awk '{v[NR] = $1} END {printf "median %.0f, min %.0f, max %.0f", v[int((NR + 1) / 2)], v[1], v[NR]}'; }
a11y_enabled() {
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled "variant:boolean:$1" >/dev/null
}

python3 "$root/tests/e2e/frozen_bus.py" "$work/frozen" >"$work/frozen.out" 2>&1 &
bus_pid=$!
wait_until 5 grep -q ready "$work/frozen.out" || { echo "a11y bench: the frozen bus did not start" >&2; exit 1; }
session=$DBUS_SESSION_BUS_ADDRESS
a11y_enabled false  # starts the accessibility bus launcher

conditions=(reference nobus off on frozen)
declare -A label=(
  [reference]="without the bridge (NO_AT_BRIDGE=1)"
  [nobus]="no session bus"
  [off]="session bus, assistive technology off"
  [on]="accessibility bus enabled, bridge up"
  [frozen]="a session bus that never answers"
)
# start COND: the program under that condition, its first frame awaited.
start() {
  local env=(DBUS_SESSION_BUS_ADDRESS="$session")
  case $1 in
  reference) env+=(NO_AT_BRIDGE=1) ;;
  nobus) env=(DBUS_SESSION_BUS_ADDRESS=) ;;
  frozen) env=(DBUS_SESSION_BUS_ADDRESS="unix:path=$work/frozen") ;;
  esac
  case $1 in on) a11y_enabled true ;; off | reference) a11y_enabled false ;; esac
  rm -f "$work/frames.txt"
  t0=$(date +%s%N)
  env "${env[@]}" LD_PRELOAD="$frames_lib" TL_FRAMES_FILE="$work/frames.txt" "$mon" >"$work/out" 2>&1 &
  pid=$!
  wait_until 20 shown || { echo "a11y bench: no frame ($1)" >&2; cat "$work/out" >&2; exit 1; }
}
stop() {
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
}

echo "== the accessibility bridge and the start of build/tarnlink under Xvfb ($(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg))"
for c in "${conditions[@]}"; do : >"$work/first.$c"; done
for i in $(seq 1 "$starts"); do
  for c in "${conditions[@]}"; do
    start "$c"
    echo $((($(stat_of first) - t0) / 1000000)) >>"$work/first.$c"
    stop
  done
done
ref=$(median_of "$work/first.reference")
echo "start to first frame (ms, $starts starts each, in turn):"
ref_min=$(sort -n "$work/first.reference" | head -n 1)
for c in "${conditions[@]}"; do
  awk -v l="${label[$c]}" -v s="$(spread "$work/first.$c")" -v m="$(median_of "$work/first.$c")" -v r="$ref" \
    -v n="$(sort -n "$work/first.$c" | head -n 1)" -v rn="$ref_min" \
    'BEGIN {printf "  %-42s %s; / reference: median %.2f, min %.2f\n", l ":", s, m / r, n / rn}'
done

# Memory 2 s after the start, without the bridge and with it up once a screen
# reader has read every object.
memory() {
  awk '$1 == "Pss:" {p = $2} $1 == "Private_Dirty:" {d = $2} END {printf "private dirty %.1f MB, PSS %.1f MB", d / 1024, p / 1024}' \
    "/proc/$pid/smaps_rollup"
}
start reference
sleep 2
echo "memory 2 s after the start, without the bridge: $(memory)"
stop
start on
cat >"$work/read.py" <<'PY'
import pyatspi, time
end = time.monotonic() + 20
def walk(o):
    n = 1
    for c in o:
        n += walk(c)
    return n
while time.monotonic() < end:
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "Monitor KOLT-4" and app.childCount:
            print(walk(app))
            raise SystemExit(0)
    time.sleep(0.05)
raise SystemExit("the application never showed on the accessibility bus")
PY
t1=$(date +%s%N)
objects=$(/usr/bin/python3 "$work/read.py")
read_ms=$((($(date +%s%N) - t1) / 1000000))
sleep 2
echo "memory with the bridge up, after a screen reader read its $objects objects (in $read_ms ms from its start): $(memory)"
# At rest with the bridge up: no frames, and CPU only if something wakes.
ticks() { awk '{sub(/^.*\) /, ""); print $12 + $13}' "/proc/$pid/stat"; }
f0=$(stat_of frames) c0=$(ticks)
sleep 5
echo "at rest with the bridge up, 5 s: $(($(stat_of frames) - f0)) frames, $(($(ticks) - c0)) ticks of CPU ($(getconf CLK_TCK) per second)"
stop
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

#!/usr/bin/env bash
# The start of build/tarnlink, drawn in software (the default) and with
# OpenGL (TARNLINK_RENDERER=gl), against CuteCom's, measured the same way for
# all three by x11_start_figures: start to the first window mapped, as the X
# server sees it; private dirty memory, PSS and CPU used 2 s after the start.
# The programs start in turn, STARTS times each (default 10), so a change of
# load touches all three alike. Prints medians and ratios; no thresholds.
#
# Installs nothing: where CuteCom is not installed it says so and measures
# the monitor alone. Runs on a private Xvfb unless TL_DISPLAY_READY=1 says
# the caller has set one up.
#
#   tools/compare_with_cutecom.sh [BUILD_DIR] [STARTS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build}")
starts=${2:-10}
if [ -z "${TL_DISPLAY_READY:-}" ]; then
  export TL_DISPLAY_READY=1
  TARNLINK_FORCE_XVFB=1 TARNLINK_XVFB_ARGS="" exec "$root/scripts/with-display" bash "$0" "$build" "$starts"
fi

measure="$build/tools/probe/x11_start_figures"
for f in "$build/tarnlink" "$measure"; do
  [ -x "$f" ] || { echo "compare_with_cutecom: $f is missing; build first" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Neither program finds a remembered port: nothing is opened.
export XDG_CONFIG_HOME="$work/config"

names=(software gl)
declare -A cmd=([software]="env TARNLINK_RENDERER=software $build/tarnlink" [gl]="env TARNLINK_RENDERER=gl $build/tarnlink")
if command -v cutecom >/dev/null; then
  names+=(cutecom)
  cmd[cutecom]=$(command -v cutecom)
fi

echo "== start of build/tarnlink$([ -n "${cmd[cutecom]:-}" ] && echo " and CuteCom $(dpkg-query -W -f '${Version}' cutecom 2>/dev/null || true)")," \
  "$starts starts each, in turn ($(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg))"
for _ in $(seq 1 "$starts"); do
  for n in "${names[@]}"; do
    # shellcheck disable=SC2086
    "$measure" ${cmd[$n]} >>"$work/$n" || { echo "compare_with_cutecom: $n did not start" >&2; exit 1; }
  done
done

# median NAME FIELD: the median of one figure over the starts.
median() { awk -v k="$2" '{for (i = 1; i < NF; i += 2) if ($i == k) print $(i + 1)}' "$work/$1" |
  sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
range() { awk -v k="$2" '{for (i = 1; i < NF; i += 2) if ($i == k) print $(i + 1)}' "$work/$1" |
  sort -n | awk '{v[NR] = $1} END {printf "%d-%d", v[1], v[NR]}'; }
declare -A mapped dirty
printf '%-9s %-22s %-18s %-10s %-8s\n' "" "mapped (ms, range)" "private dirty MB" "PSS MB" "CPU ms"
for n in "${names[@]}"; do
  mapped[$n]=$(median "$n" mapped_ms)
  dirty[$n]=$(median "$n" private_dirty_kb)
  printf '%-9s %-22s %-18.1f %-10.1f %-8s\n' "$n" "${mapped[$n]} ($(range "$n" mapped_ms))" \
    "$(awk -v k="${dirty[$n]}" 'BEGIN {print k / 1024}')" \
    "$(awk -v k="$(median "$n" pss_kb)" 'BEGIN {print k / 1024}')" "$(median "$n" cpu_ms)"
done
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}'; }
echo "mapped, software over OpenGL: $(ratio "${mapped[software]}" "${mapped[gl]}")"
if [ -n "${cmd[cutecom]:-}" ]; then
  echo "mapped over CuteCom's: software $(ratio "${mapped[software]}" "${mapped[cutecom]}")," \
    "OpenGL $(ratio "${mapped[gl]}" "${mapped[cutecom]}")"
  echo "private dirty over CuteCom's: software $(ratio "${dirty[software]}" "${dirty[cutecom]}")," \
    "OpenGL $(ratio "${dirty[gl]}" "${dirty[cutecom]}")"
else
  echo "CuteCom is not installed: no comparison with it (this script installs nothing)"
fi

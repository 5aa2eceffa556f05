# Shared by the Windows cases run under Wine: the Linux simulator on a
# pseudo-terminal behind a COM port of the Wine prefix, and the means to talk
# to it. Sourced by a case, which CTest runs with:
#   TL_SIM      the host's kolt4sim
#   TL_COM      the COM port this case has alone (COM20, COM21, ...), so that
#               cases run in parallel
#   TL_WINE_RUN scripts/wine-run (the build's emulator)
# A COM port is Wine's dosdevices link comN to the device; the case makes it
# to the simulator's stable link, names the port in the serial device map
# (where listPorts finds it), and removes both at the end, on every path.
# (A value under HKLM\Software\Wine\Ports does the same, but Wine turns it
# into the link only when its mount manager starts: a running wineserver
# would have to be restarted, which other cases running at the time share.)
set -euo pipefail

: "${TL_SIM:?}" "${TL_COM:?}" "${TL_WINE_RUN:?}"

WORK=$(mktemp -d /tmp/tarnlink-wine.XXXXXX)
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$(dirname "$TL_WINE_RUN")/../build-windows/wine}
# The programs' journal and preferences go to the case's own folders.
export XDG_CONFIG_HOME="$WORK/config" XDG_STATE_HOME="$WORK/state" XDG_CACHE_HOME="$WORK/cache"
COM_LINK="" COM_LISTED=""
SIM_PID="" SIM_FD="" MORE_PIDS=""

cleanup() {
  local rc=$?
  set +e
  for pid in $MORE_PIDS; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  [ -n "$SIM_FD" ] && exec {SIM_FD}>&-
  if [ -n "$SIM_PID" ]; then
    kill "$SIM_PID" 2>/dev/null
    wait "$SIM_PID" 2>/dev/null
  fi
  [ -n "$COM_LINK" ] && rm -f "$COM_LINK"
  [ -n "$COM_LISTED" ] && "$TL_WINE_RUN" reg delete "$SERIALCOMM" /v "$COM_LISTED" /f >/dev/null 2>&1
  if [ "$rc" -ne 0 ]; then
    for f in "$WORK"/*.out "$WORK"/*.err; do
      [ -s "$f" ] && { echo "--- $f"; tail -n 40 "$f"; }
    done
    echo "--- kept for a look: $WORK"
  else
    rm -rf "$WORK"
  fi
  return 0
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
ok() { echo "ok: $*"; }

source "$ROOT/scripts/wait.sh"

now_ms() { date +%s%3N; }

SERIALCOMM='HKLM\HARDWARE\DEVICEMAP\SERIALCOMM'

# The prefix exists (wine-run makes it once, under its lock) and its server runs.
"$TL_WINE_RUN" cmd /c exit >/dev/null 2>&1 || fail "Wine does not run in $WINEPREFIX"

# start_sim [ARGS...]: the simulator on a pseudo-terminal linked at
# $WORK/port, and the case's COM port leading there.
start_sim() {
  mkfifo "$WORK/sim.in"
  "$TL_SIM" --pty-link "$WORK/port" "$@" <"$WORK/sim.in" >"$WORK/sim.out" 2>"$WORK/sim.err" &
  SIM_PID=$!
  exec {SIM_FD}>"$WORK/sim.in"
  wait_until 5 test -s "$WORK/sim.out" || fail "the simulator printed no port"
  wait_until 5 test -e "$WORK/port" || fail "no link at $WORK/port"
  local name
  name=$(tr 'A-Z' 'a-z' <<<"$TL_COM")
  COM_LINK="$WINEPREFIX/dosdevices/$name"
  ln -sfn "$WORK/port" "$COM_LINK"
  COM_LISTED="tarnlink-test-$TL_COM"
  "$TL_WINE_RUN" reg add "$SERIALCOMM" /v "$COM_LISTED" /t REG_SZ /d "$TL_COM" /f >/dev/null 2>&1 ||
    fail "cannot name $TL_COM in $SERIALCOMM"
}

sim_cmd() { echo "$*" >&"$SIM_FD"; }
# Frames the simulator received (lines "rx <packet hex> ok|bad").
sim_rx() { grep '^rx ' "$WORK/sim.out" || true; }
sim_rx_count() { sim_rx | grep -c -- "$1" || true; }

# wine_run NAME ARGS...: runs a Windows program, its output in $WORK/NAME.out
# and .err, its status in STATUS and its time in RAN_MS.
wine_run() {
  local name=$1 t0
  shift
  t0=$(now_ms)
  STATUS=0
  "$TL_WINE_RUN" "$@" >"$WORK/$name.out" 2>"$WORK/$name.err" || STATUS=$?
  RAN_MS=$(($(now_ms) - t0))
}

# Shared by the toolkit's tests of real windows (gui_test.sh,
# select_gui_test.sh, chart_gui_test.sh), sourced with the caller's
# arguments TK_WIDGETS OUT_DIR and `log_name` set: the showcase, the output
# folder, a private X server, the showcase's log, and the checks they share.

exe=$(realpath "$1")
out=$(mkdir -p "$2" && realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/wait.sh"

# A private X server, so no other program's window covers ours: the caller
# runs again under it.
if [ -z "${TK_GUI_TEST_INNER:-}" ]; then
  export TK_GUI_TEST_INNER=1
  TARNLINK_FORCE_XVFB=1 exec "$here/../../scripts/with-display" "$0" "$@"
fi

export XDG_CONFIG_HOME="$out/config"  # whatever a library of the showcase keeps stays in the build dir
log="$out/${log_name:?}.log"
failures=0
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null || true' EXIT

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# Waits (at most 10 s) until the log has a line matching the pattern; prints it.
has_line() { line=$(grep -E "$1" "$log" | tail -1 || true); [ -n "$line" ]; }
wait_line() {
  local pattern=$1 line=""
  wait_until 10 has_line "$pattern" && { echo "$line"; return 0; }
  echo "timed out waiting for '$pattern'; log:" >&2
  cat "$log" >&2
  return 1
}

# Waits (at most 10 s) until the log's last line matching the pattern also
# matches `want` (an extended regex); prints that line.
last_matches() {
  line=$(grep -E "$1" "$log" | tail -1 || true)
  [[ "$line" =~ $2 ]]
}
wait_for() {
  local line=""
  wait_until 10 last_matches "$1" "$2" && { echo "$line"; return 0; }
  echo "timed out waiting for '$1' to match '$2', last '$line'; log:" >&2
  cat "$log" >&2
  return 1
}

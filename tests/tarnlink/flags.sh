# The command-line flags of the monitor and the simulator: each answer, its
# exit status, and that none of them opens a window (no display is given, so
# an attempt to open one would fail with status 1 and a message).
# Usage: flags.sh TARNLINK KOLT4SIM VERSION
set -uo pipefail
mon=$1 sim=$2 version=$3
failed=0

# matches FILE REGEX: FILE matches, or is empty for an empty REGEX.
matches() { if [ -z "$2" ]; then [ ! -s "$1" ]; else grep -Eq -- "$2" "$1"; fi; }

# check PROGRAM ARGS STATUS STDOUT-REGEX STDERR-REGEX ("" for empty)
check() {
  local prog=$1 args=$2 want=$3 out_re=$4 err_re=$5 out err status
  out=$(mktemp) err=$(mktemp)
  # shellcheck disable=SC2086
  timeout 10 env -u DISPLAY -u WAYLAND_DISPLAY "$prog" $args </dev/null >"$out" 2>"$err"
  status=$?
  local what="$(basename "$prog") $args"
  if [ "$status" -ne "$want" ]; then
    echo "FAIL: $what: status $status, want $want"; failed=1
  elif ! matches "$out" "$out_re"; then
    echo "FAIL: $what: stdout '$(cat "$out")' does not match '$out_re'"; failed=1
  elif ! matches "$err" "$err_re"; then
    echo "FAIL: $what: stderr '$(cat "$err")' does not match '$err_re'"; failed=1
  elif [ -n "$err_re" ] && [ "$(wc -l <"$err")" -ne 1 ]; then
    echo "FAIL: $what: the error is not one line: $(cat "$err")"; failed=1
  else
    echo "ok: $what -> $status"
  fi
  rm -f "$out" "$err"
}

v=${version//./\\.}
check "$mon" --version 0 "^tarnlink $v\$" ""
check "$mon" --help 0 '^usage: tarnlink \[--port PATH\] \[--no-journal\] \| --version \| --help' ""
check "$mon" -h 0 '^usage: tarnlink' ""
check "$mon" /dev/ttyACM0 2 "" "^tarnlink: unknown argument '/dev/ttyACM0'"
# --help and --version win over anything beside them; the first of them wins.
check "$mon" "--version --help" 0 "^tarnlink $v\$" ""
check "$mon" "--help now" 0 '^usage: tarnlink' ""
check "$mon" "now --version" 0 "^tarnlink $v\$" ""
check "$mon" --verbose 2 "" "^tarnlink: unknown argument '--verbose' \\(tarnlink --help lists the options\\)\$"
check "$mon" "--no-journal --version" 0 "^tarnlink $v\$" ""
check "$mon" "--no-journal now" 2 "" "^tarnlink: unknown argument 'now'"
# --port takes a path, in either form; --help still wins beside it.
check "$mon" --port 2 "" "^tarnlink: --port needs a path \\(tarnlink --help lists the options\\)\$"
check "$mon" --port= 2 "" "^tarnlink: --port needs a path"
check "$mon" "--port /dev/ttyS0 --help" 0 '^usage: tarnlink' ""
check "$mon" "--port /tmp/kolt4 --bogus" 2 "" "^tarnlink: unknown argument '--bogus'"
check "$mon" "--port=/tmp/kolt4" 1 "" "^tarnlink needs a graphical desktop"
# Without a display the run ends before any window or journal, as without the flag.
check "$mon" --no-journal 1 "" "^tarnlink needs a graphical desktop"

check "$sim" --version 0 "^kolt4sim $v\$" ""
check "$sim" --help 0 '^usage: kolt4sim .*--pty-link PATH' ""
check "$sim" --bogus 2 "" "^kolt4sim: unknown argument '--bogus' \\(kolt4sim --help lists the options\\)\$"
check "$sim" "--temp 70000" 2 "" "^kolt4sim: --temp needs a number from 0 to 65535 \\(kolt4sim --help lists the options\\)\$"
# As in the window: --help wins beside a mistake, and a value may follow "=".
check "$sim" "--temp 70000 --help" 0 '^usage: kolt4sim' ""
check "$sim" "--temp=70000" 2 "" "^kolt4sim: --temp needs a number from 0 to 65535"

exit $failed

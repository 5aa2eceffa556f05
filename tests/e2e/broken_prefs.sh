# A preferences file that is not what it should be: a link to /dev/zero, a
# FIFO, a 200 MiB file, garbage. Each time the window comes up at once with
# one line on standard error; the first save ("Theme") keeps the file under a
# dated name and writes a fresh one.
source "$(dirname "$0")/lib.sh"

probe
check() {
  local name=$1 cause=$2 kind=$3
  rm -rf "$(dirname "$PREFS")"
  mkdir -p "$(dirname "$PREFS")"
  case $name in
    devzero) ln -s /dev/zero "$PREFS" ;;
    fifo) mkfifo "$PREFS" ;;
    huge) truncate -s 200M "$PREFS" ;;
    garbage) printf 'garbage\n' >"$PREFS" ;;
  esac
  start_monitor
  wait_window
  local lines
  lines=$(wc -l <"$WORK/mon.err")
  [ "$lines" -eq 1 ] || fail "$name: $lines lines on standard error: $(cat "$WORK/mon.err")"
  grep -Eq "^[0-9/]{10} [0-9:]{8} Preferences load error: $PREFS $cause; .*kept as preferences\.json\.broken-[0-9]{8}-[0-9]{6} " \
    "$WORK/mon.err" || fail "$name: $(cat "$WORK/mon.err")"
  ok "$name: the window and one line: $(cut -d' ' -f3- "$WORK/mon.err")"

  menu THEME
  wait_until 5 eval '[ "$(prefs_compact)" = "{\"Theme\":\"Dark\"}" ]' || fail "$name: preferences $(prefs_compact)"
  local kept
  kept=$(ls "$(dirname "$PREFS")" | grep '^preferences\.json\.broken-' || true)
  [ "$(wc -l <<<"$kept")" -eq 1 ] && [ -n "$kept" ] || fail "$name: kept '$kept'"
  [ "$(stat -c %F "$(dirname "$PREFS")/$kept")" = "$kind" ] || fail "$name: $kept is $(stat -c %F "$(dirname "$PREFS")/$kept")"
  [ "$(wc -l <"$WORK/mon.err")" -eq 1 ] || fail "$name: more lines: $(cat "$WORK/mon.err")"
  ok "$name: kept as $kept ($kind), a fresh file written"
  close_window
  [ "$MON_STATUS" -eq 0 ] || fail "$name: exit status $MON_STATUS"
}

check devzero 'is not a regular file but a character device' 'symbolic link'
check fifo 'is not a regular file but a FIFO' 'fifo'
check huge 'is larger than 1 MiB \(209715200 bytes\)' 'regular file'
check garbage 'is not valid JSON \(line 1, column 1\)' 'regular file'

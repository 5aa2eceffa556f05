# Failures shown in the window, not only on standard output: the journal's
# folder and the Pictures folder each on a read-only tmpfs of a private mount
# namespace, and no xdg-open on the PATH. The dim line says the journal is not
# written and how many records were lost, then, once the folder can be
# written, that it is written again; Ctrl+S in the trend view says the export
# was not saved, then where it was saved, and that notice fades; "Open journal
# folder" says xdg-open is missing. Standard output keeps its lines.
if [ -z "${TL_PRIVATE_MOUNT:-}" ]; then
  unshare --mount --propagation private true 2>/dev/null || { echo "SKIP: no private mount namespace here"; exit 77; }
  TL_PRIVATE_MOUNT=1 exec unshare --mount --propagation private bash "$0" "$@"
fi
source "$(dirname "$0")/lib.sh"
export HOME="$WORK/home"
PICTURES="$HOME/Bilder"
STATE="$XDG_STATE_HOME/tarnlink"
mkdir -p "$PICTURES" "$STATE"
echo 'XDG_PICTURES_DIR="$HOME/Bilder"' >"$XDG_CONFIG_HOME/user-dirs.dirs"
# The mounts go before the work folder is removed.
trap 'rc=$?; umount -l "$STATE" "$PICTURES" 2>/dev/null; (exit $rc); cleanup' EXIT
for m in "$STATE" "$PICTURES"; do
  mount -t tmpfs -o ro,size=1m,mode=0755 tl-ro "$m" || { echo "SKIP: cannot mount a tmpfs"; exit 77; }
done
# A PATH with the Pictures folder's finder and no xdg-open.
mkdir -p "$WORK/bin"
ln -s "$(command -v xdg-user-dir)" "$WORK/bin/xdg-user-dir"

start_sim --pty-link "$WORK/kolt4"
write_prefs "{\"Port\":\"$WORK/kolt4\",\"Sampling\":\"2\"}"
start_monitor PATH="$WORK/bin"
wait_window
[ "$FIRST_TITLE" = "Monitor KOLT-4 (connected)" ] || fail "title '$FIRST_TITLE'"
probe --placeholder "$WORK/kolt4" --columns 28

# The window's bottom band, where the dim line stands.
bottom_shows() { window_size; ocr_shows 0 $((WIN_H - 45)) "$WIN_W" 45 "$1"; }

wait_until 10 grep -q '^Journal not written: .*Read-only file system; records are lost until it can be written$' \
  "$WORK/mon.out" || fail "no journal line on standard output"
wait_until 10 bottom_shows "Journal not written" || fail "the window does not say the journal is not written"
bottom_shows "lost" || fail "the window does not count the lost records"
ok "read-only journal folder: the dim line says so and counts the lost records; standard output has its line"

mount -o remount,rw "$STATE" || fail "cannot make the journal's folder writable"
menu TEMPERATURE
wait_until 5 bottom_shows "Journal written again" || fail "the window does not say the journal is written again"
ok "the journal written again: said in the window"
[ "$(grep -c '^Journal not written' "$WORK/mon.out")" = 1 ] || fail "standard output: $(cat "$WORK/mon.out")"

key() { xdotool key --delay 50 "$@"; }
menu TEMPERATURE_TREND
xdotool mousemove --window "$WIN" 1 1
key ctrl+s
wait_until 10 grep -q '^Trend not saved: .*Read-only file system' "$WORK/mon.out" || fail "no failed export's line"
wait_until 5 bottom_shows "Trend not saved" || fail "the failed export is not shown in the window"
ok "a failed export is shown over the trend"

mount -o remount,rw "$PICTURES" || fail "cannot make the Pictures folder writable"
key ctrl+s
wait_until 10 grep -q '^Trend readings saved: ' "$WORK/mon.out" || fail "no export: $(cat "$WORK/mon.out")"
png=$(sed -n 's/^Trend chart saved: //p' "$WORK/mon.out")
[ "$(dirname "$png")" = "$PICTURES" ] || fail "saved at $png"
wait_until 5 bottom_shows "Trend chart saved" || fail "the export is not shown in the window"
saved_at=$SECONDS
ok "the export's 'Trend chart saved' shown over the trend"
wait_until 20 eval '! bottom_shows "Trend chart saved"' || fail "the export's notice did not fade"
[ $((SECONDS - saved_at)) -ge 3 ] || fail "the notice faded after $((SECONDS - saved_at)) s"
ok "the notice faded after about $((SECONDS - saved_at)) s"

key Escape
menu OPEN_JOURNAL_FOLDER
wait_until 5 grep -q '(xdg-open is not installed)$' "$WORK/mon.out" || fail "no folder line: $(cat "$WORK/mon.out")"
wait_until 5 bottom_shows "xdg-open is not installed" || fail "the missing opener is not shown in the window"
ok "'Open journal folder' without xdg-open: said in the window, the folder's path on standard output"

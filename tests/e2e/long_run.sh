# A window left connected while the device answers 20,000 temperature
# replies (sent by the simulator in bursts of 2,000, as weeks of sampling
# would, in a minute): its resident memory holds within 4 MiB of what it was
# after the first 2,000, and the journal keeps every reply. PageUp then steps
# back past this run's replies the window still holds, into those it reads
# again from the journal.
source "$(dirname "$0")/lib.sh"
: "${TL_CLI:?}"

start_connected
rss_kib() { awk '$1 == "VmRSS:" {print $2}' "/proc/$MON_PID/status"; }
replies() { "$TL_CLI" journal --kind reply --format json | wc -l; }

BURST=2000
TOTAL=20000
sent=0
# burst: BURST temperature replies, 20.0 to 29.9 C and back.
burst() {
  local i raw
  for ((i = 0; i < BURST; i++)); do
    raw=$((2931 + (sent + i) % 100))
    printf 'reply 54%02X%02X\n' $((raw & 255)) $((raw >> 8))
  done >&"$SIM_FD"
  sent=$((sent + BURST))
  wait_until 60 eval '[ "$(replies)" -ge "$sent" ]' ||
    fail "$(replies) replies journaled of $sent sent"
}

burst
sleep 1
base=$(rss_kib)
ok "after $sent replies: VmRSS $((base / 1024)) MiB"
most=$base
while [ "$sent" -lt "$TOTAL" ]; do
  burst
  now=$(rss_kib)
  [ "$now" -gt "$most" ] && most=$now
  echo "  after $sent replies: VmRSS $now KiB"
done
sleep 1
end=$(rss_kib)
[ "$end" -gt "$most" ] && most=$end
[ "$(replies)" -eq "$TOTAL" ] || fail "$(replies) replies journaled of $TOTAL"
ok "every one of the $TOTAL replies journaled"
grew="VmRSS $((base / 1024)) MiB after $BURST replies, at most $((most / 1024)) MiB up to $TOTAL (+$((most - base)) KiB)"
[ $((most - base)) -le 4096 ] || fail "$grew: more than 4 MiB"
ok "$grew"

# 300 steps back: past the replies the window holds, into the journal.
xdotool windowfocus --sync "$WIN"
xdotool key --repeat 300 --delay 5 Prior
wait_until 10 eval '[[ "$(ocr_squash "$(panel_text)")" == *"$(ocr_squash "300 back")"* ]]' ||
  fail "no line '300 back': $(panel_text)"
ok "300 steps back: $(panel_text | tail -n 1)"

close_window
[ "$MON_STATUS" -eq 0 ] || fail "the monitor ended with $MON_STATUS"

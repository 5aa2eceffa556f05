# The one wait of the project's shell scripts (tests, benchmarks, demo):
#   wait_until SECONDS COMMAND...
# true as soon as COMMAND succeeds, false once SECONDS have passed; it looks
# every 50 ms and never samples once after a fixed sleep.
wait_until() {
  local secs=$1
  shift
  local end=$((SECONDS + secs))
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.05
  done
}

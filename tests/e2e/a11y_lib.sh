# Shared by the accessibility cases and their benchmark: a session bus of
# their own (dbus-run-session), the accessibility bus on it with assistive
# technology enabled (at-spi2-core's launcher), then lib.sh. Exits 77 (a skip)
# only when a package that scripts/setup installs is missing.
set -euo pipefail

if [ -z "${TL_A11Y_SESSION:-}" ]; then
  missing=""
  for tool in dbus-run-session dbus-send; do command -v "$tool" >/dev/null || missing+=" $tool"; done
  [ -x /usr/libexec/at-spi-bus-launcher ] || missing+=" at-spi-bus-launcher"
  /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || missing+=" pyatspi"
  if [ -n "$missing" ]; then
    echo "SKIP: missing$missing (scripts/setup installs at-spi2-core, python3-pyatspi and dbus)"
    exit 77
  fi
  TL_A11Y_SESSION=1 exec dbus-run-session -- bash "$0" "$@"
fi

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
: "${TL_CLI:?}"
READER=(/usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/a11y_reader.py")

# The bridge's own socket and the bus launcher's files stay in the case's folder.
export XDG_RUNTIME_DIR="$WORK/run"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"

# a11y_bus [on|off]: the accessibility bus, started through the session bus, its IsEnabled
# set as a screen reader's start sets it (GNOME's toggle, Orca).
a11y_bus() {
  # The first question starts the launcher (D-Bus activation), which starts the bus.
  bus_up() { dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1; }
  wait_until 10 bus_up || fail "no accessibility bus within 10 s"
  local on=true
  [ "${1:-on}" = off ] && on=false
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:$on >/dev/null || fail "cannot set IsEnabled"
}

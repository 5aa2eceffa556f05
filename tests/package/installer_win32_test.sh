#!/usr/bin/env bash
# The Windows installer under Wine, in a Wine prefix of its own made fresh:
# a silent install (/S) puts the programs and texts into Program Files\tarnlink,
# a Start-menu entry for every user and an entry in Add/Remove Programs with
# the version; the silent uninstall takes away all of it, leaving drive C: and
# the uninstall key as they were before.
#
#   installer_win32_test.sh SETUP_EXE OUT_DIR VERSION
set -euo pipefail
setup=$(realpath "$1")
out=$(mkdir -p "$2" && realpath "$2")
version=$3
export WINEPREFIX="$out/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

rm -rf "$WINEPREFIX"
trap 'timeout 20 wineserver -k 2>/dev/null || true' EXIT
timeout 120 wineboot -i >/dev/null 2>&1 || true
timeout 60 wineserver -w  # the prefix's first start finished

drive_c="$WINEPREFIX/drive_c"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\tarnlink'
# Every file and folder on C: but the temporary folders (the uninstaller runs
# from a copy of itself there, which Windows removes at the next start).
files() {
  (cd "$drive_c" && find . \( -ipath './users/*/temp' -o -ipath './windows/temp' \) -prune -o -print | sort)
}
files >"$out/before.txt"

# ---------------------------------------------------------------- install
timeout 120 wine "$setup" /S
timeout 60 wineserver -w
dir="$drive_c/Program Files/tarnlink"
for f in tarnlink.exe tarnlink-cli.exe README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt uninstall.exe; do
  [ -f "$dir/$f" ] && pass "installed Program Files/tarnlink/$f" || fail "no Program Files/tarnlink/$f"
done
lnk="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/tarnlink.lnk"
[ -f "$lnk" ] && pass "a Start-menu entry for every user" || fail "no Start-menu entry at ${lnk#"$drive_c"/}"
# The shortcut names the installed program (a .lnk holds the path in UTF-16 too).
grep -aq 'tarnlink.exe' "$lnk" 2>/dev/null && pass "the entry starts tarnlink.exe" || fail "the entry does not name tarnlink.exe"
reg=$(timeout 60 wine reg query "$key" /reg:64 2>/dev/null | tr -d '\r' || true)
grep -q "DisplayVersion.*$version" <<<"$reg" && pass "Add/Remove Programs lists version $version" ||
  fail "no DisplayVersion $version under the uninstall key: $reg"
grep -q 'UninstallString.*uninstall.exe' <<<"$reg" && pass "it names the uninstaller" || fail "no UninstallString: $reg"
files >"$out/installed.txt"

# ---------------------------------------------------------------- uninstall
timeout 120 wine "$dir/uninstall.exe" /S
timeout 60 wineserver -w  # the uninstaller's copy, which does the work, has ended
files >"$out/after.txt"
if diff -u "$out/before.txt" "$out/after.txt" >"$out/left.diff"; then
  pass "the uninstall left C: as before the install ($(wc -l <"$out/installed.txt") entries while installed, $(wc -l <"$out/before.txt") before and after)"
else
  fail "C: differs from before the install:"
  cat "$out/left.diff"
fi
if timeout 60 wine reg query "$key" /reg:64 >/dev/null 2>&1; then fail "the uninstall key is still there"; else pass "the uninstall key is gone"; fi

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }

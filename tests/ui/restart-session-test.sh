#!/usr/bin/env bash
# restart-session-test.sh BUILD_DIR SESSION_WITNESS ENGINE_RESTART_TESTS UI_RESTART_TESTS
# The restart for real: both test programs call ExitWindowsEx, which under
# Wine starts wineboot to end the session and with it the programs of the
# prefix. So they run here, in a prefix, wineserver and Xvfb of their own,
# never in the shared session, one test at a time. Wine's process trace
# shows which wineboot each restart started (--end-session for EWX_REBOOT,
# --kill when EWX_FORCE is added), and what a test cannot check from
# inside, because the end of the session ended it too, is checked here:
# the witness window's log, the uninstall record, the question asked.
set -euo pipefail
build=$(cd "$1" && pwd)
witness=$2 engine_tests=$3 ui_tests=$4
root=${TARVO_TEST_DIR:-$build/restart-session}
mkdir -p "$root"
export WINEPREFIX="$root/restart-prefix" WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
rm -rf "$WINEPREFIX"
xvfb_pid=
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
# The display comes first: the prefix's desktop process must have one.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$root/display" >/dev/null 2>&1 </dev/null &
xvfb_pid=$!
for _ in $(seq 1 400); do
  [ -s "$root/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.05
done
display=$(tr -dc '0-9' <"$root/display" 2>/dev/null || true)
[ -n "$display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$display"
wineboot -i >/dev/null 2>&1 </dev/null || true
wineserver -w || true
setsid nohup wineserver -p >/dev/null 2>&1 </dev/null &
TARVO_SESSION_WITNESS=$(winepath -w "$witness")
export TARVO_SESSION_WITNESS
failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
# run NAME PROGRAM [ARGS...]: a test program with Wine's process trace in
# NAME.trace and its output in NAME.log; its exit code.
run() {
  local name=$1; shift
  local status=0
  WINEDEBUG=+process wine "$@" >"$root/$name.log" 2>"$root/$name.trace" </dev/null || status=$?
  cat "$root/$name.log"
  return "$status"
}
wineboot_starts() { grep -o 'CreateProcessInternalW app L"[^"]*wineboot.exe" cmdline L"[^"]*"' "$root/$1.trace" |
  sed 's/.*cmdline L"[^"]*wineboot.exe//; s/"$//' | tr '\n' '|'; }
drive_c="$WINEPREFIX/drive_c"
temp_file() { find "$drive_c/users" -path "*/Temp/$1" -print -quit; }
clean_log() { grep -Fq '[  PASSED  ] 1 test.' "$root/$1.log"; }

# ---- RestartWindows: asked, then forced ------------------------------------
status=0; run asked "$engine_tests" --gtest_filter=RestartWindows.EnablesThePrivilegeAsksTheSessionToEndAndQuits || status=$?
check "the asked restart passes its checks (exit $status)" eval '[ "$status" -eq 0 ] && clean_log asked'
check "EWX_REBOOT starts wineboot --end-session ($(wineboot_starts asked))" [ "$(wineboot_starts asked)" = " --end-session|" ]
run forced "$engine_tests" --gtest_filter=RestartWindows.ForcedEndsTheSessionUnasked || true
check "the forced restart fails no check" eval '! grep -q "Failure" "$root/forced.log"'
check "EWX_REBOOT|EWX_FORCE starts wineboot --kill ($(wineboot_starts forced))" [ "$(wineboot_starts forced)" = " --kill|" ]
log=$(temp_file tarvo-restart-forced.log)
check "the forced end leaves the witness unasked" eval '[ -n "$log" ] && [ "$(cat "$log")" = ready ]'

# ---- The restart question answered Yes ---------------------------------------
run ui "$ui_tests" || true
check "the page asks whether to restart" grep -Fq "asked: Your computer must be restarted inorder to finalize installation." "$root/ui.log"
check "the page fails no check" eval '! grep -q "Failure" "$root/ui.log"'
check "the answered restart starts wineboot --end-session once ($(wineboot_starts ui))" [ "$(wineboot_starts ui)" = " --end-session|" ]
log=$(temp_file tarvo-ui-restart/witness.log)
check "the witness is asked and told" eval '[ -n "$log" ] && [ "$(cat "$log")" = "$(printf "ready\nquery 0\nend 1 0")" ]'
check "the install is finished: its uninstall record is written" \
  eval 'wine reg query "HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarvo UI Restart Yes" >/dev/null'
# Whether the page's quit message or the session's end ended the installer
# depends on when wineboot looks at its window; either way it has ended.
if grep -q "^page ended" "$root/ui.log"; then echo "the page ended on its quit message"; else
  echo "the end of the session ended the installer with its page"; fi
[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"

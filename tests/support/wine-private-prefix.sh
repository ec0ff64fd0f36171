# Sourced first by the shell tests that need a Wine prefix of their own,
# booted and run without any X display:
#   . "$src/tests/support/wine-private-prefix.sh" "$build" LABEL
# Makes build absolute; the prefix is LABEL-prefix in the test's folder
# (TARVO_TEST_DIR from tests/support/test-folder, else build/LABEL), made
# for this run, served by a wineserver of its own and removed at the end.
# Sets drive_c, and work: a fresh folder on drive C: named LABEL.XXXXXX
# (name is its name there). check DESCRIPTION COMMAND... runs a check,
# prints ok or FAILED, and counts the failures in failures.
build=$(cd "$1" && pwd)
unset DISPLAY
root=${TARVO_TEST_DIR:-$build/$2}
export WINEPREFIX="$root/$2-prefix" WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
rm -rf "$WINEPREFIX"
mkdir -p "$root"
wineboot -i >/dev/null 2>&1 </dev/null || true
wineserver -w || true
setsid nohup wineserver -p >/dev/null 2>&1 </dev/null &
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"' EXIT
drive_c="$WINEPREFIX/drive_c"
work=$(mktemp -d "$drive_c/$2.XXXXXX")
name=${work##*/}
failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

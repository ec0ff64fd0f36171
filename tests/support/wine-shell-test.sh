# Sourced first by the shell tests that run programs in the build tree's
# prefix (the session of tools/wine-session):
#   . "$src/tests/support/wine-shell-test.sh" "$build" LABEL
# Makes build absolute, sets the prefix's environment and its display,
# drive_c, and work: a fresh folder on drive C: named LABEL.XXXXXX (name is
# its name there), removed by tests/support/test-folder even when the test
# is killed. The test removes it itself too, in a trap of its own. check
# DESCRIPTION COMMAND... runs a check, prints ok or FAILED, and counts the
# failures in failures.
build=$(cd "$1" && pwd)
export WINEPREFIX="$build/wineprefix" WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
DISPLAY=$(cat "$build/wine-display"); export DISPLAY
drive_c="$WINEPREFIX/drive_c"
work=$(mktemp -d "$drive_c/$2.XXXXXX")
name=${work##*/}
if [ -n "${TARVO_TEST_DIR:-}" ]; then echo "$work" >>"$TARVO_TEST_DIR/.remove"; fi
failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

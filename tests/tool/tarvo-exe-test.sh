#!/usr/bin/env bash
# tarvo-exe-test.sh TARVO TARVO_EXE STUB UNINSTALLER BANNER_JPEG
# tarvo.exe under Wine (a prefix of this test's own, no display: it is a
# console program) builds byte for byte the installer that tarvo builds on
# Linux, from a varied payload: a JPEG banner made into setup.bmp, an icon,
# a UTF-8 script with LF line ends, terms, a name outside ASCII, an empty
# file, a 2 MB random file, a [CopyFolder] tree two levels deep, and the
# uninstaller found beside tarvo.exe. It lists and verifies the same, and
# reports a payload error with file:line and exit code 1 as tarvo does.
set -euo pipefail
tarvo=$1 tarvo_exe=$2 stub=$3 uninstaller=$4 banner=$5
work=${TARVO_TEST_DIR:-$(mktemp -d)}
fail() { echo "FAIL: $*" >&2; exit 1; }

unset DISPLAY
export WINEPREFIX="$work/prefix" WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
wineboot -i >/dev/null 2>&1 </dev/null || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
win() { printf 'Z:%s' "$(realpath -m -- "$1" | sed 's|/|\\|g')"; }
# Output of a Windows console program without its CR.
exe() { wine "$work/kit/tarvo.exe" "$@" 2>&1 | tr -d '\r'; return "${PIPESTATUS[0]}"; }

mkdir -p "$work/kit" "$work/payload/docs/deep/er"
cp "$tarvo_exe" "$stub" "$uninstaller" "$work/kit/"
p=$work/payload
printf '[Project Name]\nSame Bytes\n[Display Version]\n4.3.2.1\n[Publisher]\nByte Counters\n[Install To]\n<Program Files>\\Same Bytes\n[Action]\nInstalling Same Bytes\n[CopyFile]\nnoise.bin\n<Destination>\\noise.bin\n[CopyFile]\nempty.txt\n<Destination>\\empty.txt\n[CopyFile]\nnaïve.txt\n<Destination>\\naïve.txt\n[CopyFolder]\ndocs\n<Destination>\\docs\n' >"$p/setup.dat"
printf 'Terms: use it kindly.\nSecond line.\n' >"$p/setup.lic"
cp "$banner" "$p/setup.jpg"
python3 - "$p/setup.ico" <<'PY'
import struct, sys
header = struct.pack('<IiiHHIIiiII', 40, 16, 32, 1, 32, 0, 0, 0, 0, 0, 0)
image = header + bytes([0, 128, 255, 255]) * 256 + bytes(64)
entry = struct.pack('<BBBBHHII', 16, 16, 0, 0, 1, 32, len(image), 22)
open(sys.argv[1], 'wb').write(struct.pack('<HHH', 0, 1, 1) + entry + image)
PY
head -c 2000000 /dev/urandom >"$p/noise.bin"
: >"$p/empty.txt"
printf 'accents\r\n' >"$p/naïve.txt"
seq 1 40000 >"$p/docs/numbers.txt"
printf 'deep\r\n' >"$p/docs/deep/er/file.txt"

"$tarvo" build --stub "$stub" --uninstaller "$uninstaller" "$work/linux.exe" "$p" >"$work/linux.txt" \
  || { cat "$work/linux.txt"; fail "tarvo build"; }
status=0
exe build "$(win "$work/windows.exe")" "$(win "$p")" >"$work/windows.txt" || status=$?
[ $status -eq 0 ] || { cat "$work/windows.txt"; fail "tarvo.exe build ended with $status"; }
grep -q "note: setup.jpg" "$work/linux.txt" || { cat "$work/linux.txt"; fail "the banner was not converted"; }
cmp "$work/linux.exe" "$work/windows.exe" || fail "tarvo.exe built other bytes than tarvo"
echo "identical: $(stat -c %s "$work/linux.exe") bytes"

"$tarvo" list "$work/linux.exe" >"$work/list-linux.txt"
exe list "$(win "$work/windows.exe")" >"$work/list-windows.txt"
diff "$work/list-linux.txt" "$work/list-windows.txt" || fail "the listings differ"
exe verify "$(win "$work/windows.exe")" >"$work/verify.txt" || { cat "$work/verify.txt"; fail "tarvo.exe verify"; }
grep -q "entries: 10 of 10 sound" "$work/verify.txt" || { cat "$work/verify.txt"; fail "verify report"; }
exe extract "$(win "$work/windows.exe")" "$(win "$work/out")" >/dev/null || fail "tarvo.exe extract"
cmp "$p/noise.bin" "$work/out/noise.bin" && cmp "$p/docs/deep/er/file.txt" "$work/out/docs/deep/er/file.txt" \
  || fail "tarvo.exe extract gave other bytes"
[ "$(exe --version)" = "$("$tarvo" --version)" ] || fail "the versions differ"

# A payload error: the same line, exit code 1, no output written.
printf '[Project Name]\r\nBad\r\n[CopyFile]\r\nmissing.txt\r\n<Destination>\\missing.txt\r\n' >"$p/setup.dat"
status=0
exe build "$(win "$work/bad.exe")" "$(win "$p")" >"$work/bad.txt" || status=$?
[ $status -eq 1 ] || { cat "$work/bad.txt"; fail "a payload error ended tarvo.exe with $status"; }
grep -q "^setup.dat:4: error: " "$work/bad.txt" || { cat "$work/bad.txt"; fail "no file:line error"; }
[ ! -e "$work/bad.exe" ] || fail "the failed build wrote its output"
[ -z "$(find "$work" -maxdepth 1 -name '*.tarvo-build.*')" ] || fail "tarvo.exe left its build folder"
echo "tarvo.exe: the same installer, listing and errors as tarvo"

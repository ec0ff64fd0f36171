#!/usr/bin/env bash
# native-pack-test.sh SOURCE_DIR BUILD_DIR TARVO_PACK TARVOSETUP
# tarvo-pack writes byte for byte the file that one pack-mode run per file
# writes under Wine: into a bare stub, with entry names given, and onto an
# installer that already holds entries.
set -euo pipefail
src=$1
build=$(cd "$2" && pwd)
tarvo_pack=$3
[ -x "$tarvo_pack" ] || { echo "FAIL: no tarvo-pack at $tarvo_pack (build the native tree)" >&2; exit 1; }
stub=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
winpath() { printf 'Z:%s' "$(realpath -m -- "$1" | sed 's|/|\\|g')"; }

# pack TARGET FILE [ENTRY]: one pack-mode run.
pack() {
  local as=
  [ $# -lt 3 ] || as=" ^<packas^>\"$3\""
  printf '@"%s" ^<packthis^>"%s" ^<packto^>"%s"%s ^<Silent^>\r\n@exit /b %%errorlevel%%\r\n' \
    "$(winpath "$stub")" "$(winpath "$2")" "$(winpath "$1")" "$as" >"$work/pack.cmd"
  "$src/tools/wine-run" "$build" cmd /c "$(winpath "$work/pack.cmd")" >/dev/null 2>"$work/err.txt" </dev/null \
    || { echo "FAIL: pack mode: $(cat "$work/err.txt")" >&2; exit 1; }
}

mkdir -p "$work/files"
printf '[Project Name]\r\nSame Bytes\r\n' >"$work/files/setup.dat"
head -c 200000 /dev/urandom >"$work/files/noise.bin"
seq 1 30000 >"$work/files/text.txt"
: >"$work/files/empty.txt"
head -c 70000 /dev/zero >"$work/files/zeros.bin"
# Its stream is longer than tarvo-pack holds in memory for one entry.
head -c 3000000 /dev/urandom >"$work/files/large.bin"

cp "$stub" "$work/wine.exe"
cp "$stub" "$work/native.exe"
for f in setup.dat noise.bin text.txt empty.txt large.bin; do pack "$work/wine.exe" "$work/files/$f"; done
pack "$work/wine.exe" "$work/files/zeros.bin" 'bin\zeros.bin'
"$tarvo_pack" "$work/native.exe" "$work/files/setup.dat" "$work/files/noise.bin" "$work/files/text.txt" \
  "$work/files/empty.txt" "$work/files/large.bin" --as 'bin\zeros.bin' "$work/files/zeros.bin"
cmp "$work/wine.exe" "$work/native.exe" || { echo "FAIL: tarvo-pack differs from pack mode" >&2; exit 1; }
echo "fresh installer: identical ($(stat -c %s "$work/native.exe") bytes)"

# Many files in one run (more than the threads may have waiting to be
# written, the large one among the first) against one run per file.
mkdir -p "$work/many"
for i in $(seq 1 120); do head -c $((i * 97)) "$work/files/text.txt" >"$work/many/f$i.txt"; done
cp "$stub" "$work/one-run.exe"
cp "$stub" "$work/runs.exe"
"$tarvo_pack" "$work/one-run.exe" "$work/files/noise.bin" "$work/files/large.bin" "$work/many"/f*.txt
for f in "$work/files/noise.bin" "$work/files/large.bin" "$work/many"/f*.txt; do "$tarvo_pack" "$work/runs.exe" "$f"; done
cmp "$work/one-run.exe" "$work/runs.exe" || { echo "FAIL: one run of many files differs from one run per file" >&2; exit 1; }
echo "122 files in one run: identical to one run per file"

# Onto an installer that holds entries already.
pack "$work/wine.exe" "$work/files/text.txt" 'again.txt'
"$tarvo_pack" "$work/native.exe" --as again.txt "$work/files/text.txt"
cmp "$work/wine.exe" "$work/native.exe" || { echo "FAIL: appending differs from pack mode" >&2; exit 1; }
echo "appended entry: identical"

# Onto an installer written before the check table: both refuse, exit 2,
# the file as it was.
python3 "$src/tests/archive/mutate.py" without-table "$work/native.exe" "$work/old.exe"
cp "$work/old.exe" "$work/old-before.exe"
status=0; "$tarvo_pack" "$work/old.exe" --as late.dat "$work/files/setup.dat" 2>"$work/old-native.txt" || status=$?
[ $status = 2 ] && cmp -s "$work/old.exe" "$work/old-before.exe" && grep -q "earlier TarvoSetup.exe" "$work/old-native.txt" \
  || { echo "FAIL: tarvo-pack into an older installer: exit $status, $(cat "$work/old-native.txt")" >&2; exit 1; }
printf '@"%s" ^<packthis^>"%s" ^<packto^>"%s" ^<Silent^>\r\n@exit /b %%errorlevel%%\r\n' \
  "$(winpath "$stub")" "$(winpath "$work/files/setup.dat")" "$(winpath "$work/old.exe")" >"$work/old.cmd"
status=0
"$src/tools/wine-run" "$build" cmd /c "$(winpath "$work/old.cmd")" >/dev/null 2>"$work/old-wine.txt" </dev/null || status=$?
[ $status = 2 ] && cmp -s "$work/old.exe" "$work/old-before.exe" && grep -aq "earlier TarvoSetup.exe" "$work/old-wine.txt" \
  || { echo "FAIL: pack mode into an older installer: exit $status, $(cat "$work/old-wine.txt")" >&2; exit 1; }
echo "installer without a check table: both refuse to add to it, exit 2, file unchanged"

# One writer at a time: while a first run holds the target (it reads its
# input from a named pipe, which this script opens only once the run has
# the target), a second one fails at once with exit 2 and pack mode's
# message and adds nothing; the first one's entry is there afterwards.
cp "$stub" "$work/held.exe"
mkfifo "$work/slow.fifo"
"$tarvo_pack" "$work/held.exe" --as slow.bin "$work/slow.fifo" 2>"$work/first.txt" &
first=$!
exec 3>"$work/slow.fifo"
status=0; "$tarvo_pack" "$work/held.exe" "$work/files/text.txt" 2>"$work/second.txt" || status=$?
printf 'slow payload' >&3
exec 3>&-
wait "$first" || { echo "FAIL: the first run failed: $(cat "$work/first.txt")" >&2; exit 1; }
[ $status = 2 ] || { echo "FAIL: the second run exited $status, not 2" >&2; exit 1; }
grep -q "Unable to pack into '.*held.exe': another program is writing to it or running it" "$work/second.txt" \
  || { echo "FAIL: the second run said: $(cat "$work/second.txt")" >&2; exit 1; }
listed=$("$tarvo_pack" --list "$work/held.exe" | awk '$1 != "stored" && $1 != "entries" { print $NF }')
[ "$listed" = slow.bin ] || { echo "FAIL: after two runs at once the target holds: $listed" >&2; exit 1; }
echo "two runs at once: the second refused (exit 2), the first one's entry whole"

# Refusals leave the target as it was.
cp "$work/native.exe" "$work/before.exe"
status=0; "$tarvo_pack" "$work/native.exe" "$work/files/missing" 2>/dev/null || status=$?
[ $status = 2 ] && cmp -s "$work/native.exe" "$work/before.exe" || { echo "FAIL: missing source" >&2; exit 1; }
status=0; "$tarvo_pack" "$work/none.exe" "$work/files/text.txt" 2>/dev/null || status=$?
[ $status = 2 ] && [ ! -e "$work/none.exe" ] || { echo "FAIL: missing target" >&2; exit 1; }
echo "refusals: exit 2, nothing changed"

#!/usr/bin/env bash
# concurrent-install-test.sh SOURCE_DIR BUILD_DIR PROGRAMS_DIR HOLD_FILE_EXE OLDER_DLL NEWER_DLL
#                           [SHARED_ROUNDS] [LARGE_ROUNDS]
# PROGRAMS_DIR: where CMake put TarvoSetup.exe; HOLD_FILE_EXE: the helper
# that holds a file open; OLDER_DLL, NEWER_DLL: libraries of two versions.
# Real installers run at the same time against one destination, and killed
# by their process id, in the build tree's prefix (the session of
# tools/wine-session):
#  1. two products, each carrying its own version of one shared library,
#     installed at once over an older one (SHARED_ROUNDS rounds, 40 unless
#     given): the destination is afterwards the newer library whole, at
#     once; never a mix, never the older one, never left to the next start;
#  2. two versions of one product installed at once over an existing 60 MB
#     file (LARGE_ROUNDS rounds, 4 unless given): the file is one of the two
#     whole, never a mix;
#  3. a run killed while its 60 MB new file is written beside the
#     destination (on the 95 family, by Wine's per-program version, and on
#     the NT family): the next run that writes the destination removes that
#     file; a file of the same pattern that a live run still holds open
#     stays.
# After every round nothing but the destination is left in its folder.
set -euo pipefail
src=$1 build=$2 programs=$3 holder=$4 older_library=$5 newer_library=$6
shared_rounds=${7:-40} large_rounds=${8:-4}
# shellcheck source=tests/support/wine-shell-test.sh
. "$src/tests/support/wine-shell-test.sh" "$build" concurrent
old_family_key=""
hold_pid=""
cleanup() {
  if [ -n "$hold_pid" ]; then kill "$hold_pid" 2>/dev/null || true; fi
  if [ -n "$old_family_key" ]; then wine reg delete "$old_family_key" /f >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=tests/app/pack-helpers.sh
. "$src/tests/app/pack-helpers.sh"

# make_installer INSTALLER PROJECT PAYLOAD DESTINATION_NAME
make_installer() {
  local installer=$1 project=$2 payload=$3 file=$4
  printf '[Project Name]\r\n%s %s\r\n[Install To]\r\nC:\\%s\\dest\r\n[CopyFile]\r\n%s\r\n<Destination>\\%s\r\n' \
    "$project" "$name" "$name" "$file" "$file" >"$work/setup.dat"
  cp "$programs/TarvoSetup.exe" "$installer"
  pack "$work/setup.dat" "$installer"
  cp "$payload" "$work/$file"
  pack "$work/$file" "$installer"
  rm -f "$work/$file"
}

dest="$work/dest"
mkdir -p "$dest"
# Files in the destination's folder other than the destination itself.
others_beside() { find "$dest" -mindepth 1 ! -name "$1" -printf '%f '; }

# run_both INSTALLER_A INSTALLER_B: both at once, each with a log; their
# exit codes in status_a, status_b (as Windows gives them: bash sees only
# the low byte, and 3010 arrives as 194).
run_both() {
  rm -f "$work/a.log" "$work/b.log"
  wine "$1" /S "<Log>C:\\$name\\a.log" >/dev/null 2>&1 &
  local a=$!
  wine "$2" /S "<Log>C:\\$name\\b.log" >/dev/null 2>&1 &
  local b=$!
  status_a=0 status_b=0
  wait "$a" || status_a=$?
  wait "$b" || status_b=$?
  if [ "$status_a" -eq 194 ]; then status_a=3010; fi
  if [ "$status_b" -eq 194 ]; then status_b=3010; fi
}
show_logs() { cat "$work/a.log" "$work/b.log" 2>/dev/null | sed 's/^/    /'; }

# ---- 1. A shared library from two products at once --------------------------
# Two versions (1.0.0.2 and 1.0.0.10 as built), each with a few MB behind
# its image so that the two runs overlap; an older one in place each round.
{ cat "$older_library"; head -c 3000000 /dev/urandom; } >"$work/older.dll"
{ cat "$newer_library"; head -c 3000000 /dev/urandom; } >"$work/newer.dll"
{ cat "$older_library"; head -c 1000 /dev/urandom; } >"$work/oldest.dll"
make_installer "$work/older.exe" "Older" "$work/older.dll" shared.dll
make_installer "$work/newer.exe" "Newer" "$work/newer.dll" shared.dll
mixed=0 older_won=0 deferred=0 bad_status=0 left=0
for round in $(seq 1 "$shared_rounds"); do
  rm -f "$dest"/*
  cp "$work/oldest.dll" "$dest/shared.dll"
  if [ $((round % 2)) -eq 0 ]; then
    run_both "$work/older.exe" "$work/newer.exe"; older_status=$status_a newer_status=$status_b
  else
    run_both "$work/newer.exe" "$work/older.exe"; older_status=$status_b newer_status=$status_a
  fi
  [ "$older_status" -eq 0 ] && { [ "$newer_status" -eq 0 ] || [ "$newer_status" -eq 3010 ]; } \
    || { bad_status=$((bad_status + 1)); echo "round $round: exit codes $older_status (older) and $newer_status (newer)"; show_logs; }
  if cmp -s "$dest/shared.dll" "$work/newer.dll"; then
    extra=$(others_beside shared.dll)
  elif cmp -s "$dest/shared.dll" "$work/older.dll" || cmp -s "$dest/shared.dll" "$work/oldest.dll"; then
    # The newer one met the file in use (the other run reading its version)
    # and replaces it at the next start: the file kept for that is beside it.
    kept=$(find "$dest" -mindepth 1 -name 'shared.dll.~new*' -printf '%p\n')
    if [ "$newer_status" -eq 3010 ] && [ "$(echo "$kept" | wc -l)" -eq 1 ] && cmp -s "$kept" "$work/newer.dll"; then
      deferred=$((deferred + 1))
      extra=$(others_beside shared.dll | sed "s|${kept##*/} ||")
    else
      older_won=$((older_won + 1)); extra=""
      echo "round $round: the older library stayed or won (exit codes $older_status, $newer_status)"
    fi
  else
    mixed=$((mixed + 1)); extra=""
    echo "round $round: the library is neither version whole ($(stat -c %s "$dest/shared.dll") bytes)"
  fi
  if [ -n "$extra" ]; then left=$((left + 1)); echo "round $round: left beside it: $extra"; fi
done
echo "shared library: $shared_rounds rounds, $mixed mixed, $older_won older, $deferred newer at the next start, $bad_status bad exit codes, $left with leftovers"
check "the shared library is never a mix of the two" [ "$mixed" -eq 0 ]
check "the newer library always wins" [ "$older_won" -eq 0 ]
# Each run holds the lock until it has read its file's self-registration
# mark, so the other never finds the file in use and the newer one is in
# place at once.
check "the newer library is in place at once, not only at the next start" [ "$deferred" -eq 0 ]
check "both runs succeed in every round" [ "$bad_status" -eq 0 ]
check "nothing else is left beside the library" [ "$left" -eq 0 ]

# ---- 2. A 60 MB file from two versions of one product at once ---------------
head -c 60000000 /dev/urandom >"$work/big-old.bin"
head -c 60000000 /dev/urandom >"$work/big-v1.bin"
head -c 60000000 /dev/urandom >"$work/big-v2.bin"
make_installer "$work/big-v1.exe" "Big" "$work/big-v1.bin" big.bin
make_installer "$work/big-v2.exe" "Big" "$work/big-v2.bin" big.bin
mixed=0 bad_status=0 left=0
for round in $(seq 1 "$large_rounds"); do
  rm -f "$dest"/*
  cp "$work/big-old.bin" "$dest/big.bin"
  run_both "$work/big-v1.exe" "$work/big-v2.exe"
  [ "$status_a" -eq 0 ] && [ "$status_b" -eq 0 ] \
    || { bad_status=$((bad_status + 1)); echo "round $round: exit codes $status_a and $status_b"; show_logs; }
  if ! cmp -s "$dest/big.bin" "$work/big-v1.bin" && ! cmp -s "$dest/big.bin" "$work/big-v2.bin"; then
    mixed=$((mixed + 1))
    echo "round $round: the file is neither version whole"
  fi
  extra=$(others_beside big.bin)
  if [ -n "$extra" ]; then left=$((left + 1)); echo "round $round: left beside it: $extra"; fi
done
echo "60 MB file: $large_rounds rounds, $mixed mixed, $bad_status bad exit codes, $left with leftovers"
check "the 60 MB file is always one version whole" [ "$mixed" -eq 0 ]
check "both runs end with 0 in every round" [ "$bad_status" -eq 0 ]
check "nothing else is left beside the 60 MB file" [ "$left" -eq 0 ]

# ---- 3. A run killed while its new file is written beside ------------------
# kill_while_beside INSTALLER: started over an existing file, killed by its
# process id once its new file beside the destination has begun to grow.
kill_while_beside() {
  rm -f "$dest"/*
  cp "$work/big-old.bin" "$dest/big.bin"
  wine "$1" /S >/dev/null 2>&1 &
  local pid=$! seen=""
  for _ in $(seq 1 6000); do
    seen=$(find "$dest" -mindepth 1 -name 'big.bin.~new*' -size +1M -printf '%f' 2>/dev/null || true)
    [ -n "$seen" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.005
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  wine cmd /c exit >/dev/null 2>&1  # by now the server has closed the killed run's handles
  killed_beside=$seen
}

# The 95 family: a copy of the installer under a name of its own, seen by
# Wine as Windows 98.
cp "$work/big-v1.exe" "$work/old-family-$name.exe"
old_family_key="HKCU\\Software\\Wine\\AppDefaults\\old-family-$name.exe"
wine reg add "$old_family_key" /v Version /d win98 /f >/dev/null 2>&1
kill_while_beside "$work/old-family-$name.exe"
check "the killed 95-family run was writing beside the destination" [ -n "$killed_beside" ]
check "the killed run left the old file whole" cmp -s "$dest/big.bin" "$work/big-old.bin"
leftover=$(others_beside big.bin)
echo "left by the killed 95-family run: ${leftover:-nothing}"
check "the killed 95-family run left its part-written file" [ -n "$leftover" ]
# A file of the same pattern held open by a live run (a holder of our own)
# stays; the part-written one of the killed run goes.
live="$dest/big.bin.~new0000beef"
head -c 100 /dev/urandom >"$live"
cp "$live" "$work/live.copy"
wine "$holder" "C:\\$name\\dest\\big.bin.~new0000beef" "C:\\$name\\release" >/dev/null 2>&1 &
hold_pid=$!
for _ in $(seq 1 400); do [ -e "$work/release.held" ] && break; sleep 0.05; done
wine "$work/big-v2.exe" /S >/dev/null 2>&1 && status=0 || status=$?
check "the next run ends with 0 (was $status)" [ "$status" -eq 0 ]
check "the next run installs its file whole" cmp -s "$dest/big.bin" "$work/big-v2.bin"
check "the killed run's file is removed by the next run" [ -z "$(find "$dest" -mindepth 1 -name "$killed_beside")" ]
check "a file of the pattern held by a live run stays" cmp -s "$live" "$work/live.copy"
touch "$work/release"
wait "$hold_pid" 2>/dev/null || true
hold_pid=""
rm -f "$live" "$work/release"
wine reg delete "$old_family_key" /f >/dev/null 2>&1 || true
old_family_key=""

# The NT family: the same, without a holder.
kill_while_beside "$work/big-v1.exe"
check "the killed run was writing beside the destination" [ -n "$killed_beside" ]
check "the old file is whole after the kill" cmp -s "$dest/big.bin" "$work/big-old.bin"
wine "$work/big-v2.exe" /S >/dev/null 2>&1 && status=0 || status=$?
check "the run after the kill ends with 0 (was $status)" [ "$status" -eq 0 ]
check "the run after the kill installs its file whole" cmp -s "$dest/big.bin" "$work/big-v2.bin"
check "nothing is left beside it after the next run" [ -z "$(others_beside big.bin)" ]

echo "$failures check(s) failed"
[ "$failures" -eq 0 ]

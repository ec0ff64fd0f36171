#!/usr/bin/env bash
# damage-test.sh SOURCE_DIR BUILD_DIR PROGRAMS_DIR (where CMake put TarvoSetup.exe and its siblings)
# What an installer checks before the first file, run unattended in the
# build tree's prefix (the session of tools/wine-session): damage anywhere in
# the archive (an entry's stored bytes, setup.bmp's too, a record's offset,
# size or sum, a row of the check table, the trailer) ends with exit 4 before
# anything is installed: the install folder is not even created, and the
# log names the damaged entry; an installer in the layout of the writers
# before the check table is checked by what it carries, and meaningless
# bytes behind its names do not stop it.
set -euo pipefail
src=$1 build=$2 programs=$3
# shellcheck source=tests/support/wine-shell-test.sh
. "$src/tests/support/wine-shell-test.sh" "$build" damage
cleanup() { rm -rf "$work"; }
trap cleanup EXIT

# shellcheck source=tests/app/pack-helpers.sh
. "$src/tests/app/pack-helpers.sh"
# shellcheck source=tests/app/payload-installer.sh
. "$src/tests/app/payload-installer.sh"

mkdir -p "$work/payload"
head -c 3000 /dev/urandom >"$work/payload/setup.bmp"
for i in 1 2 3 4; do head -c $((20000 * i)) /dev/urandom >"$work/payload/data$i.bin"; done
seq 1 5000 >"$work/payload/notes.txt"
files="data1.bin data2.bin data3.bin data4.bin notes.txt"
# shellcheck disable=SC2086
make_installer base.exe "C:\\$name\\dest" $files

python3 "$src/tests/archive/mutate.py" without-table "$work/base.exe" "$work/old.exe"

installed_whole() {  # installed_whole FOLDER
  for f in $files; do cmp -s "$work/payload/$f" "$1/$f" || return 1; done
}

for layout in base old; do
  status=$(install "$layout.exe" "$layout-sound")
  check "$layout: the sound installer installs (exit $status)" [ "$status" -eq 0 ]
  check "$layout: every file is in place" installed_whole "$work/dest"
  rm -rf "$work/dest"
done

# kind entry layouts: each mutant must be refused.
while read -r kind entry layouts; do
  for layout in $layouts; do
    tag="$layout-$kind-$entry"
    mutant "$kind" "$work/$layout.exe" "$work/$tag.exe" "$entry"
    status=$(install "$tag.exe" "$tag")
    check "$tag: refused with exit 4 (was $status)" [ "$status" -eq 4 ]
    check "$tag: nothing installed, no install folder" [ ! -e "$work/dest" ]
    check "$tag: the log says the installer is corrupted" grep -Eq "This installation (appears to be|is) corrupted" "$work/$tag.log"
    if [ "$kind" = stored ]; then
      check "$tag: the log names the entry" grep -q "Error whilst installing '$entry'" "$work/$tag.log"
    fi
    rm -rf "$work/dest"
  done
done <<'CASES'
stored data3.bin base old
stored notes.txt base old
stored setup.bmp base old
stored setup.dat base old
offset data2.bin base old
size data4.bin base old
sum data1.bin base old
row data3.bin base
check - base old
count - base old
CASES

# Meaningless bytes behind the names of an installer without the table.
mutant spare "$work/old.exe" "$work/old-spare.exe"
status=$(install old-spare.exe old-spare)
check "old layout, bytes behind the names: installs (exit $status)" [ "$status" -eq 0 ]
check "old layout, bytes behind the names: every file is in place" installed_whole "$work/dest"
rm -rf "$work/dest"

echo "$failures check(s) failed"
[ "$failures" -eq 0 ] || exit 1

# Shared by tools/install-bench and tools/build-bench (sourced, not run):
# the payloads, the two installers' scripts, timing and medians.
#
# A payload is a folder with files/ (flat, every name unique ignoring case)
# and layout.txt, one line per file: "<subfolder> <name>", the subfolder of
# the install folder the file goes to. Both installers install the same
# files to the same subfolders and write their uninstall information.

bench_wine_dlls=/usr/lib/i386-linux-gnu/wine/i386-windows

# bench_payload_mix DIR: about 37 MB in 182 files: 20 of Wine's DLLs (those
# nearest 1.85 MB), the licence texts and C headers from /usr/include.
bench_payload_mix() {
  local dir=$1 name size count=0
  rm -rf "$dir"; mkdir -p "$dir/files"; : >"$dir/layout.txt"
  while read -r _ size name; do
    cp -- "$bench_wine_dlls/$name" "$dir/files/$name"
    echo "bin $name" >>"$dir/layout.txt"
  done < <(find "$bench_wine_dlls" -maxdepth 1 -type f -name '*.dll' -printf '%s %f\n' |
             awk '{ d = $1 - 1850000; if (d < 0) d = -d; print d, $1, $2 }' |
             LC_ALL=C sort -n -k1,1 -k3,3 | head -20)
  for f in /usr/share/common-licenses/*; do
    [ -f "$f" ] || continue
    name="licence-$(basename -- "$f").txt"
    cp -- "$f" "$dir/files/$name"
    echo "licences $name" >>"$dir/layout.txt"
  done
  count=$(wc -l <"$dir/layout.txt")
  while read -r f; do
    [ "$count" -lt 182 ] || break
    name=$(basename -- "$f")
    cp -- "$f" "$dir/files/$name"
    echo "include $name" >>"$dir/layout.txt"
    count=$((count + 1))
  done < <(find /usr/include -maxdepth 1 -type f -name '*.h' | LC_ALL=C sort)
}

# bench_payload_small DIR COUNT: COUNT C headers of up to 8 KB from below
# /usr/include, numbered so their names differ, in subfolders of 100.
bench_payload_small() {
  local dir=$1 count=$2 i=0 name
  rm -rf "$dir"; mkdir -p "$dir/files"; : >"$dir/layout.txt"
  while read -r f; do
    [ "$i" -lt "$count" ] || break
    name=$(printf 'f%04d-%s' "$i" "$(basename -- "$f")")
    cp -- "$f" "$dir/files/$name"
    printf 'data\\d%02d %s\n' $((i / 100)) "$name" >>"$dir/layout.txt"
    i=$((i + 1))
  done < <(find /usr/include -type f -name '*.h' -size -8k | LC_ALL=C sort)
  [ "$i" -eq "$count" ] || { echo "bench: only $i small files found" >&2; return 1; }
}

# bench_payload_big DIR: one file of 200 MB, its first half text (the C
# headers below /usr/include, in name order, again from the start where they
# end), its second half incompressible (AES-CTR of zeros under a zero key:
# the same bytes on every run).
bench_payload_big() {
  local dir=$1 half=$((100 * 1024 * 1024))
  rm -rf "$dir"; mkdir -p "$dir/files/data"; : >"$dir/layout.txt"
  {
    for _ in 1 2 3 4 5 6 7 8; do
      find /usr/include -type f -name '*.h' -print0 | LC_ALL=C sort -z | xargs -0 cat 2>/dev/null || true
    done | head -c "$half"
    head -c "$half" /dev/zero |
      openssl enc -aes-128-ctr -nosalt -K 00000000000000000000000000000000 -iv 00000000000000000000000000000000
  } >"$dir/files/data/big.bin"
  echo "data big.bin" >>"$dir/layout.txt"
}

# bench_payload_bytes DIR: total size of the payload's files.
bench_payload_bytes() { du -cb "$1"/files/* | tail -1 | cut -f1; }

# bench_setup_dat DIR PROJECT: DIR/setup.dat installing the payload to
# <Program Files>\PROJECT.
bench_setup_dat() {
  local dir=$1 project=$2 sub name
  {
    printf '[Project Name]\r\n%s\r\n\r\n[Install To]\r\n<Program Files>\\%s\r\n\r\n' "$project" "$project"
    printf '[Action]\r\nInstalling %s\r\n\r\n' "$project"
    while read -r sub name; do
      printf '[CopyFile]\r\n%s\r\n<Destination>\\%s\\%s\r\n\r\n' "$name" "$sub" "$name"
    done <"$dir/layout.txt"
  } >"$dir/setup.dat"
}

# bench_nsi DIR PROJECT OUTPUT: DIR/bench.nsi, the same install with NSIS and
# zlib (to $PROGRAMFILES\PROJECT), with an uninstaller and its registry key.
bench_nsi() {
  local dir=$1 project=$2 output=$3 sub name current=
  local key="Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$project"
  {
    echo 'SetCompressor zlib'
    echo "Name \"$project\""
    echo "OutFile \"$output\""
    echo "InstallDir \"\$PROGRAMFILES\\$project\""
    echo 'RequestExecutionLevel admin'
    echo 'Page directory'
    echo 'Page instfiles'
    echo 'Section'
    while read -r sub name; do
      if [ "$sub" != "$current" ]; then
        echo "  SetOutPath \"\$INSTDIR\\$sub\""
        current=$sub
      fi
      echo "  File \"$dir/files/$name\""
    done <"$dir/layout.txt"
    echo '  WriteUninstaller "$INSTDIR\uninstall.exe"'
    echo "  WriteRegStr HKLM \"$key\" \"DisplayName\" \"$project\""
    echo "  WriteRegStr HKLM \"$key\" \"UninstallString\" '\"\$INSTDIR\\uninstall.exe\"'"
    echo 'SectionEnd'
    echo 'Section "Uninstall"'
    echo '  RMDir /r "$INSTDIR"'
    echo "  DeleteRegKey HKLM \"$key\""
    echo 'SectionEnd'
  } >"$dir/bench.nsi"
}

# bench_our_inputs DIR UNINSTALLER: the files our installer packs, one a line:
# the uninstaller, the script, then the payload.
bench_our_inputs() {
  local dir=$1 uninstaller=$2 sub name
  echo "$uninstaller"
  echo "$dir/setup.dat"
  while read -r sub name; do echo "$dir/files/$name"; done <"$dir/layout.txt"
}

# bench_time VAR COMMAND...: runs COMMAND with its output in files beside
# nothing else, stores the wall-clock seconds in VAR; fails when it fails.
bench_time() {
  local var=$1 start end status=0
  shift
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 </dev/null || status=$?
  end=$(date +%s%N)
  printf -v "$var" '%d.%03d' $(((end - start) / 1000000000)) $((((end - start) / 1000000) % 1000))
  return $status
}

# bench_median NUMBER...: the median (the mean of the middle two for an even
# count).
bench_median() {
  printf '%s\n' "$@" | LC_ALL=C sort -g |
    awk '{ v[NR] = $1 } END { if (NR % 2) printf "%.3f", v[(NR + 1) / 2];
                              else printf "%.3f", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# bench_ratio A B: A / B with two decimals.
bench_ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

# bench_load: the one-minute load average and the number of cores.
bench_load() { echo "load $(cut -d' ' -f1 /proc/loadavg) on $(nproc) cores"; }

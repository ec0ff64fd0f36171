# Shared by tools/install-bench and tools/build-bench (sourced, not run):
# the payloads, the two installers' scripts, timing and the figures.
#
# A payload is a folder with files/, a tree of folders of at most 100 files
# (every name unique ignoring case), and layout.txt, one line per file:
# "<subfolder> <name>", the file's folder below files/ and below the install
# folder (parts joined by backslashes). Both installers are built from the
# same tree and install the same files to the same subfolders, and both
# write their uninstall information.

bench_wine_dlls=/usr/lib/i386-linux-gnu/wine/i386-windows

# bench_add DIR SOURCE SUBFOLDER NAME: one file of the payload.
bench_add() {
  local dir=$1 source=$2 sub=$3 name=$4
  mkdir -p "$dir/files/${sub//\\//}"
  cp -- "$source" "$dir/files/${sub//\\//}/$name"
  echo "$sub $name" >>"$dir/layout.txt"
}

# bench_payload_mix DIR: about 37 MB in 182 files: 20 of Wine's DLLs (those
# nearest 1.85 MB), the licence texts and C headers from /usr/include (in
# folders of 100).
bench_payload_mix() {
  local dir=$1 size name count=0 f
  rm -rf "$dir"; mkdir -p "$dir/files"; : >"$dir/layout.txt"
  while read -r _ size name; do
    bench_add "$dir" "$bench_wine_dlls/$name" bin "$name"
  done < <(find "$bench_wine_dlls" -maxdepth 1 -type f -name '*.dll' -printf '%s %f\n' |
             awk '{ d = $1 - 1850000; if (d < 0) d = -d; print d, $1, $2 }' |
             LC_ALL=C sort -n -k1,1 -k3,3 | head -20)
  for f in /usr/share/common-licenses/*; do
    [ -f "$f" ] || continue
    bench_add "$dir" "$f" licences "licence-$(basename -- "$f").txt"
  done
  count=$(wc -l <"$dir/layout.txt")
  local i=0
  while read -r f; do
    [ "$count" -lt 182 ] || break
    bench_add "$dir" "$f" "include\\i$((i / 100))" "$(basename -- "$f")"
    count=$((count + 1)) i=$((i + 1))
  done < <(find /usr/include -maxdepth 1 -type f -name '*.h' | LC_ALL=C sort)
}

# bench_payload_small DIR COUNT: COUNT C headers of up to 8 KB from below
# /usr/include (from the first again when there are fewer), numbered so
# their names differ, in subfolders of 100.
bench_payload_small() {
  local dir=$1 count=$2 i=0 f
  rm -rf "$dir"; mkdir -p "$dir/files"; : >"$dir/layout.txt"
  mapfile -t sources < <(find /usr/include -type f -name '*.h' -size -8k | LC_ALL=C sort)
  [ "${#sources[@]}" -gt 0 ] || { echo "bench: no small files found" >&2; return 1; }
  while [ "$i" -lt "$count" ]; do
    f=${sources[$((i % ${#sources[@]}))]}
    bench_add "$dir" "$f" "$(printf 'data\\d%03d' $((i / 100)))" "$(printf 'f%05d-%s' "$i" "$(basename -- "$f")")"
    i=$((i + 1))
  done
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

# bench_payload NAME DIR: the payload NAME (mix, small2000, small20000, big)
# in DIR, made again only when this version of these tools has not made it
# there yet.
bench_payload() {
  local name=$1 dir=$2 stamp
  stamp=$(cat "${BASH_SOURCE[0]}" | md5sum | cut -c1-16)
  if [ -f "$dir/made-$stamp" ]; then return; fi
  case $name in
    mix) bench_payload_mix "$dir" ;;
    small2000) bench_payload_small "$dir" 2000 ;;
    small20000) bench_payload_small "$dir" 20000 ;;
    big) bench_payload_big "$dir" ;;
    *) echo "bench: no payload $name" >&2; return 1 ;;
  esac
  touch "$dir/made-$stamp"
}

# bench_payload_bytes DIR: total size of the payload's files.
bench_payload_bytes() { find "$1/files" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }'; }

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
      echo "  File \"$dir/files/${sub//\\//}/$name\""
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
  while read -r sub name; do echo "$dir/files/${sub//\\//}/$name"; done <"$dir/layout.txt"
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

# bench_spread NUMBER...: "min / median / max".
bench_spread() {
  local sorted
  sorted=$(printf '%s\n' "$@" | LC_ALL=C sort -g)
  printf '%s / %s / %s' "$(echo "$sorted" | head -1)" "$(bench_median "$@")" "$(echo "$sorted" | tail -1)"
}

# bench_ratio A B: A / B with two decimals.
bench_ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

# bench_load: the one-minute load average and the number of cores.
bench_load() { echo "load $(cut -d' ' -f1 /proc/loadavg) on $(nproc) cores"; }

#!/usr/bin/env bash
# tarvo-dcl from the command line: exit statuses, one-line messages, round
# trips in every mode, and no output left behind (or changed) on failure.
# usage: ToolTest.sh TOOL SEED_DIR
set -u
tool=$1
seeds=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect STATUS NAME COMMAND...: runs the tool, checks its exit status, and
# for a failure that standard error holds exactly one line.
expect() {
  local want=$1 name=$2; shift 2
  "$tool" "$@" >"$work/stdout" 2>"$work/stderr"
  local got=$?
  if [ "$want" = 0 ]; then
    [ "$got" = 0 ] || fail "$name: exit $got: $(cat "$work/stderr")"
  else
    [ "$got" != 0 ] || fail "$name: exit 0, expected a failure"
    [ "$(wc -l <"$work/stderr")" = 1 ] || fail "$name: stderr is not one line: $(cat "$work/stderr")"
  fi
}
leftovers() { ls "$work" | grep -cE '^(new|old)\.' || true; }

# Round trips in every literal mode and dictionary size, the empty file too.
head -c 70000 /dev/urandom >"$work/random"
{ for i in $(seq 1 400); do echo "line $i of a text with repeats"; done; } >"$work/text"
: >"$work/empty"
for input in random text empty; do
  for options in "" "--ascii" "--dict 1024" "--dict 2048" "--ascii --dict 1024"; do
    # shellcheck disable=SC2086
    expect 0 "implode $options $input" implode $options "$work/$input" "$work/packed"
    expect 0 "explode $options $input" explode "$work/packed" "$work/back"
    cmp -s "$work/$input" "$work/back" || fail "round trip $options $input differs"
  done
done
expect 0 "implode empty" implode "$work/empty" "$work/packed"
[ "$(od -An -tx1 "$work/packed" | tr -d ' \n')" = "000601ff" ] || fail "empty file is not stored as 00 06 01 ff"

# Seed streams expand.
for seed in "$seeds"/*; do expect 0 "explode seed $(basename "$seed")" explode "$seed" "$work/back"; done

# Failures: nothing is left at OUT, and an OUT that existed keeps its content.
expect 0 "implode text" implode "$work/text" "$work/text.packed"
head -c 100 "$work/text.packed" >"$work/cut"
printf '\000\007\001\377\000' >"$work/badsize"
printf '\000\006\001' >"$work/short"
for case in cut badsize short missing; do
  rm -f "$work/new"
  expect 1 "explode $case" explode "$work/$case" "$work/new"
  [ ! -e "$work/new" ] || fail "explode $case left an output file"
  echo "kept" >"$work/old"
  expect 1 "explode $case over an old file" explode "$work/$case" "$work/old"
  [ "$(cat "$work/old")" = kept ] || fail "explode $case changed the old output file"
done
expect 1 "implode missing" implode "$work/missing" "$work/new"
[ ! -e "$work/new" ] || fail "implode of a missing input left an output file"
expect 1 "output folder missing" implode "$work/text" "$work/no/such/folder"
[ "$(leftovers)" = 0 ] || fail "temporary files left behind: $(ls "$work")"

# Usage errors.
expect 2 "no arguments"
expect 2 "unknown command" squash "$work/text" "$work/new"
expect 2 "bad dictionary" implode --dict 3000 "$work/text" "$work/new"
expect 2 "one path" explode "$work/text"
expect 2 "explode takes no options" explode --ascii "$work/text" "$work/new"

[ "$failures" = 0 ] && echo "all tool checks passed"
exit $((failures > 0))

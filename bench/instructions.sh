#!/usr/bin/env bash
# Instructions executed by two builds, counted by callgrind, on one log.
#
#   bench/instructions.sh OLD_BUILD NEW_BUILD [RUNS]
#
# Each BUILD is a folder holding `airtally` and `kxtool` (OLD_BUILD also
# `make_kx_log`, which makes the log). Makes a log of 100,000 records (one
# a minute) and counts, under `valgrind --tool=callgrind`, the whole run of
# `airtally LOG -b`, `-c` and `-d` and `kxtool dump LOG`, the output going
# to /dev/null. Each count is the median of RUNS runs (default 3): dump's
# writer thread waits a little more or less from run to run, which moves
# its count by up to some 15,000 instructions (0.02%). Both builds
# run with the same environment, folder and arguments, through paths of
# the same length. Prints old, new and the change in per cent; status 1
# when any new count is more than 1% above the old one, 2 when a run fails.
set -uo pipefail

if [[ $# -lt 2 || $# -gt 3 ]]; then
  echo "usage: $0 OLD_BUILD NEW_BUILD [RUNS]" >&2
  exit 2
fi
runs="${3:-3}"
for build in "$1" "$2"; do
  for program in airtally kxtool; do
    [[ -x "$build/$program" ]] || { echo "$0: no $build/$program" >&2; exit 2; }
  done
done
[[ -x "$1/make_kx_log" ]] || { echo "$0: no $1/make_kx_log" >&2; exit 2; }
valgrind="$(command -v valgrind)" || { echo "$0: needs valgrind" >&2; exit 2; }

old_build="$(cd "$1" && pwd)"
new_build="$(cd "$2" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/instructions.XXXXXX")"
trap 'rm -rf "$work"' EXIT

for side in old new; do
  mkdir -p "$work/bin/$side"
  build_dir=$old_build
  [[ $side == new ]] && build_dir=$new_build
  ln -s "$build_dir/airtally" "$work/bin/$side/airtally"
  ln -s "$build_dir/kxtool" "$work/bin/$side/kxtool"
done

records=100000
cd "$work" || exit 2
TZ=UTC LC_ALL=C "$old_build/make_kx_log" log.kx "$records" || exit 2

# The instructions of one run of build $1 with arguments $2...: callgrind's
# "Collected" total, over all threads.
count() {
  local side=$1
  shift
  local report="$work/callgrind.txt"
  env -i PATH=/usr/bin:/bin TZ=UTC LC_ALL=C \
    "$valgrind" --tool=callgrind --callgrind-out-file=/dev/null "bin/$side/$1" "${@:2}" > /dev/null 2> "$report"
  local status=$?
  local total
  total="$(sed -nE 's/^==[0-9]+== Collected : ([0-9]+)$/\1/p' "$report")"
  if [[ $status -ne 0 || -z $total ]]; then
    echo "$0: bin/$side/$* failed (status $status):" >&2
    cat "$report" >&2
    exit 2
  fi
  echo "$total"
}

# The median of $runs counts.
median_count() {
  local i
  for ((i = 0; i < runs; i++)); do count "$@" || exit 2; done | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

cases=("airtally log.kx -b" "airtally log.kx -c" "airtally log.kx -d" "kxtool dump log.kx")
over=0
printf '%-22s %14s %14s %9s\n' "$records records" old new change
for line in "${cases[@]}"; do
  read -ra words <<< "$line"
  old="$(median_count old "${words[@]}")" || exit 2
  new="$(median_count new "${words[@]}")" || exit 2
  verdict="$(awk -v o="$old" -v n="$new" 'BEGIN {
    printf "%+8.3f%%", (n - o) * 100 / o
    if (n > o * 1.01) printf "  more than 1%% above old"
  }')"
  [[ $verdict == *above* ]] && over=1
  printf '%-22s %14s %14s %s\n' "${line/log.kx/LOG}" "$old" "$new" "$verdict"
done
exit "$over"

#!/usr/bin/env bash
# Throughput and memory of airtally and kxtool against the I/O floor.
#
#   bench/throughput.sh [BUILD_DIR] [RUNS]
#
# Makes a log of 1,000,000 records (length 68, one a minute), then runs, in
# turn and RUNS times each (default 7): airtally with -b, -c and -d writing
# the table to a file, kxtool dump as CSV and as NDJSON to a file, and the
# floor for each: `cat LOG > /dev/null` followed by `cat` writing the same
# number of bytes to a file; and kxtool plot -b, against kxtool dump of the
# same log to a file (the CSV run). Every output file is
# removed before each timed run. Prints the medians of the times and the
# median of the paired ratios (each airtally run over the floor run made
# right after it, which a shared machine's slow spells affect least), and
# the peak resident memory for 1,000,000 and 4,000,000 records. Then,
# side by side and RUNS times each, kxtool import of the log into a new
# archive against `kxtool dump | sqlite3 .import --csv` of it into a new
# database, and a re-import of the unchanged log; with import's peak
# memory at 1,000,000 and 4,000,000 records.
set -euo pipefail
export LC_ALL=C TZ=UTC

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release}"
runs="${2:-7}"
if [[ ! -x "$build/airtally" || ! -x "$build/kxtool" || ! -x "$build/make_kx_log" ]]; then
  cmake --workflow --preset release > /dev/null
  build="$root/build/release"
fi
airtally="$build/airtally"
kxtool="$build/kxtool"
work="$(mktemp -d "${TMPDIR:-/tmp}/airtally-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

"$build/make_kx_log" "$work/log.kx" 1000000
# Each case: a name and the command that writes its output to out.txt.
cases=(-b -c -d csv ndjson)
declare -A command
for mode in -b -c -d; do command[$mode]="\"$airtally\" \"$work/log.kx\" $mode"; done
command[csv]="\"$kxtool\" dump \"$work/log.kx\""
command[ndjson]="\"$kxtool\" dump --format ndjson \"$work/log.kx\""
for c in "${cases[@]}"; do eval "${command[$c]}" > "$work/ref$c.txt"; done

# Seconds taken by a shell command, to the microsecond.
seconds() {
  local start=$EPOCHREALTIME
  eval "$1"
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.6f\n", b - a }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A tool floor ratio
plot_ratio=""
for ((i = 0; i < runs; i++)); do
  for mode in "${cases[@]}"; do
    rm -f "$work/out.txt"; sync "$work" 2>/dev/null || true
    t="$(seconds "${command[$mode]} > \"$work/out.txt\"")"
    rm -f "$work/out.txt"; sync "$work" 2>/dev/null || true
    f="$(seconds "cat \"$work/log.kx\" > /dev/null; cat \"$work/ref$mode.txt\" > \"$work/out.txt\"")"
    tool[$mode]+="$t "
    floor[$mode]+="$f "
    ratio[$mode]+="$(awk -v t="$t" -v f="$f" 'BEGIN { printf "%.4f", t / f }') "
    if [[ $mode == csv ]]; then
      rm -f "$work/out.svg"
      p="$(seconds "\"$kxtool\" plot -b \"$work/log.kx\" -o \"$work/out.svg\"")"
      plot_ratio+="$(awk -v p="$p" -v t="$t" 'BEGIN { printf "%.4f", p / t }') "
      tool[plot]+="$p "
    fi
  done
done

printf '%-6s %12s %12s %12s %8s\n' case output program floor ratio
for mode in "${cases[@]}"; do
  t=$(tr ' ' '\n' <<< "${tool[$mode]}" | grep . | median)
  f=$(tr ' ' '\n' <<< "${floor[$mode]}" | grep . | median)
  r=$(tr ' ' '\n' <<< "${ratio[$mode]}" | grep . | median)
  size=$(wc -c < "$work/ref$mode.txt")
  awk -v m="$mode" -v s="$size" -v t="$t" -v f="$f" -v r="$r" \
    'BEGIN { printf "%-6s %10.1fMB %10.1fms %10.1fms %8.2f\n", m, s / 1e6, t * 1e3, f * 1e3, r }'
done

# Peak resident memory in KiB of one run.
peak_kib() {
  if [[ -x /usr/bin/time ]]; then
    /usr/bin/time -f %M "$@" 2>&1 > /dev/null | tail -1
  else
    python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$@"
  fi
}
p=$(tr ' ' '\n' <<< "${tool[plot]}" | grep . | median)
r=$(tr ' ' '\n' <<< "$plot_ratio" | grep . | median)
awk -v p="$p" -v r="$r" 'BEGIN { printf "plot -b: %.1fms, %.2f of kxtool dump to a file\n", p * 1e3, r }'

rm -f "$work/out.txt"
"$build/make_kx_log" "$work/log4.kx" 4000000
for mode in -b -c -d; do
  printf 'peak memory airtally %s: %s KiB at 1,000,000 records, %s KiB at 4,000,000 records\n' "$mode" \
    "$(peak_kib "$airtally" "$work/log.kx" "$mode")" "$(peak_kib "$airtally" "$work/log4.kx" "$mode")"
done
for args in "dump" "dump --format ndjson" "plot -b"; do
  # shellcheck disable=SC2086
  printf 'peak memory kxtool %s: %s KiB at 1,000,000 records, %s KiB at 4,000,000 records\n' "$args" \
    "$(peak_kib "$kxtool" $args "$work/log.kx")" "$(peak_kib "$kxtool" $args "$work/log4.kx")"
done

# kxtool import against the CSV route into SQLite, each into a new file.
if command -v sqlite3 > /dev/null; then
  fresh() { rm -f "$work"/import.db* "$work"/csv.db*; sync "$work" 2>/dev/null || true; }
  declare -A sql
  for ((i = 0; i < runs; i++)); do
    fresh
    t="$(seconds "\"$kxtool\" import \"$work/import.db\" \"$work/log.kx\" > /dev/null")"
    a="$(seconds "\"$kxtool\" import \"$work/import.db\" \"$work/log.kx\" > /dev/null")"
    c="$(seconds "\"$kxtool\" dump \"$work/log.kx\" | sqlite3 \"$work/csv.db\" '.import --csv /dev/stdin records'")"
    sql[import]+="$t "
    sql[again]+="$a "
    sql[csv]+="$c "
    sql[ratio]+="$(awk -v t="$t" -v c="$c" 'BEGIN { printf "%.4f", c / t }') "
  done
  i=$(tr ' ' '\n' <<< "${sql[import]}" | grep . | median)
  a=$(tr ' ' '\n' <<< "${sql[again]}" | grep . | median)
  c=$(tr ' ' '\n' <<< "${sql[csv]}" | grep . | median)
  r=$(tr ' ' '\n' <<< "${sql[ratio]}" | grep . | median)
  awk -v i="$i" -v a="$a" -v c="$c" -v r="$r" 'BEGIN {
    printf "import: %.0fms; dump | sqlite3 .import --csv: %.0fms; %.2f times as fast\n", i * 1e3, c * 1e3, r
    printf "re-import of the unchanged log: %.1fms, %.3f of the first import\n", a * 1e3, a / i }'
  fresh
  one=$(peak_kib "$kxtool" import "$work/import.db" "$work/log.kx")
  fresh
  four=$(peak_kib "$kxtool" import "$work/import.db" "$work/log4.kx")
  printf 'peak memory kxtool import: %s KiB at 1,000,000 records, %s KiB at 4,000,000 records\n' "$one" "$four"
  fresh
else
  echo "sqlite3 is not installed: import not measured (tools/install-deps.sh installs it)"
fi

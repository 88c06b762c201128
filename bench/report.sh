#!/usr/bin/env bash
# kxtool report's size, time and memory on a year of daily logs.
#
#   bench/report.sh [BUILD_DIR] [RUNS]
#
# Makes 365 daily logs of 1,440 records (one a minute, from 1992-01-01,
# each day its own seed), then runs RUNS times (default 5), side by side:
# `kxtool dump` of the logs to a file and `kxtool report` of them to a
# fresh folder. Prints the medians, the median of the paired ratios
# (report over the dump run just before it), the site's size, and the time
# and peak resident memory of report on 31, 365 and 730 logs, to show both
# growing with the logs or staying flat.
set -euo pipefail
export LC_ALL=C TZ=UTC

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release}"
runs="${2:-5}"
if [[ ! -x "$build/kxtool" || ! -x "$build/make_kx_log" ]]; then
  cmake --workflow --preset release > /dev/null
  build="$root/build/release"
fi
kxtool="$build/kxtool"
work="$(mktemp -d "${TMPDIR:-/tmp}/kxtool-report-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/logs"
start=$(date -u -d 1992-01-01 +%s)
for ((d = 0; d < 730; d++)); do
  "$build/make_kx_log" --seed "$d" "$work/logs/$(date -u -d "@$((start + d * 86400))" +%F).kx" 1440 \
    "@$((start + d * 86400))" > /dev/null
done
mapfile -t all < <(ls "$work/logs"/*.kx)
year=("${all[@]:0:365}")

# Seconds taken by a shell command, to the microsecond.
seconds() {
  local start=$EPOCHREALTIME
  "$@"
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.6f\n", b - a }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
dump_to_file() { "$kxtool" dump "$@" > "$work/dump.csv"; }
report_to_site() { rm -rf "$work/site"; "$kxtool" report -o "$work/site" "$@"; }

dumps="" reports="" ratios=""
for ((i = 0; i < runs; i++)); do
  rm -f "$work/dump.csv"; rm -rf "$work/site"; sync "$work" 2>/dev/null || true
  d="$(seconds dump_to_file "${year[@]}")"
  r="$(seconds report_to_site "${year[@]}")"
  dumps+="$d " reports+="$r "
  ratios+="$(awk -v r="$r" -v d="$d" 'BEGIN { printf "%.3f", r / d }') "
done
d=$(tr ' ' '\n' <<< "$dumps" | grep . | median)
r=$(tr ' ' '\n' <<< "$reports" | grep . | median)
ratio=$(tr ' ' '\n' <<< "$ratios" | grep . | median)
report_to_site "${year[@]}"
awk -v d="$d" -v r="$r" -v q="$ratio" -v b="$(du -sb "$work/site" | cut -f1)" -v f="$(ls -A "$work/site" | wc -l)" \
  'BEGIN { printf "365 logs: dump to a file %.0f ms, report %.0f ms, %.1f times dump; site %.1f MB in %d files\n",
           d * 1e3, r * 1e3, q, b / 1e6, f }'

# Peak resident memory in KiB and seconds of one report run.
peak() {
  rm -rf "$work/site"
  /usr/bin/time -f '%M %e' "$kxtool" report -o "$work/site" "$@" 2>&1 > /dev/null | tail -1
}
for n in 31 365 730; do
  read -r kib secs <<< "$(peak "${all[@]:0:$n}")"
  printf 'report of %3d logs: %s s, peak memory %s KiB\n' "$n" "$secs" "$kib"
done

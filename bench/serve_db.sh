#!/usr/bin/env bash
# Times the first byte of `kxtool serve`'s `/` (the archive's whole span at
# a glance, by day, beside the span before it: read from the hourly sums)
# against sqlite3's GROUP BY day over the archive's records, side by side,
# on five years of minute records.
#
#   bench/serve_db.sh BUILD [RUNS]
#
# BUILD holds `kxtool` and `make_kx_log`. Makes the archive bench/sum_db.sh
# makes (60 logs of a month each, 2,628,000 minute records from
# 2019-01-01), serves it on a free port of 127.0.0.1, checks that `/` gives
# a table row per day, then asks `/` RUNS times (5 by default) with curl,
# timing the first byte, and runs the GROUP BY as often, and prints the
# mean of each and their ratio. Takes a few minutes and about 700 MB of /tmp.
set -euo pipefail
. "$(dirname "$0")/monthly_archive.sh"

if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: $0 BUILD [RUNS]" >&2
  exit 2
fi
build="$(cd "$1" && pwd)"
runs=${2:-5}
for program in kxtool make_kx_log; do
  [[ -x "$build/$program" ]] || { echo "$0: no $build/$program" >&2; exit 2; }
done
for tool in sqlite3 curl; do
  command -v "$tool" > /dev/null || { echo "$0: needs $tool" >&2; exit 2; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/serve_db.XXXXXX")"
server=""
trap '[[ -n "$server" ]] && kill "$server" 2> /dev/null; rm -rf "$work"' EXIT
cd "$work"

make_monthly_logs "$build/make_kx_log" 1546300800 60  # 2019-01-01T00:00:00Z
"$build/kxtool" import archive.db "${logs[@]}" > /dev/null

start_serve "$build/kxtool" archive.db
url="$base/"

# The day table of `/` shows every counter's sum per day, as this does.
sums=""
for name in fill_cmds start_cmds end_cmds no_first no_second no_third bytes_requested bytes_overwritten \
  bytes_too_old bytes_pfh_error bytes_fopen_error bytes_ended bytes_transmitted reserved dir_requests \
  dir_bytes_transmitted; do
  sums+=", sum($name)"
done
sql="SELECT unix_time / 86400 AS day, count(*)$sums FROM records GROUP BY day"
days=$(sqlite3 archive.db "$sql" | wc -l)
rows=$(curl -s "$url" | grep -c '<a href="/day?d=' || true)
echo "sqlite3 gives $days days; / links $rows days (the table's rows, and the peaks' two)"

# Mean of `runs` runs, after one warm-up, in microseconds.
first_byte_us() {
  curl -s -o /dev/null "$url"
  local total=0
  for _ in $(seq "$runs"); do
    total=$(echo "$total + $(curl -s -o /dev/null -w '%{time_starttransfer}' "$url")" | bc -l)
  done
  printf '%.0f' "$(echo "$total / $runs * 1000000" | bc -l)"
}
sqlite_us() {
  sqlite3 archive.db "$sql" > /dev/null
  local total=0
  for _ in $(seq "$runs"); do
    local t0=$(date +%s%N)
    sqlite3 archive.db "$sql" > /dev/null
    total=$((total + $(date +%s%N) - t0))
  done
  echo $((total / runs / 1000))
}
serve_us=$(first_byte_us)
sq_us=$(sqlite_us)
printf 'serve / first byte:   %8d us (mean of %d)\n' "$serve_us" "$runs"
printf 'sqlite3 GROUP BY day: %8d us (mean of %d)\n' "$sq_us" "$runs"
printf 'ratio: sqlite3 takes %.1f times as long\n' "$(echo "$sq_us / $serve_us" | bc -l)"

#!/usr/bin/env bash
# Times `kxtool sum --db DB --by day` (read from the archive's hourly sums)
# against sqlite3's GROUP BY day over the archive's records, side by side,
# on five years of minute records.
#
#   bench/sum_db.sh BUILD [RUNS]
#
# BUILD holds `kxtool` and `make_kx_log`. Makes 60 logs of a month each
# (30 x 1,460 minute records, 2,628,000 in all, from 2019-01-01), imports
# them once into an archive, checks that both give the same records and
# bytes_requested per day, then runs each RUNS times (5 by default; with
# hyperfine when it is installed) and prints the mean wall time of each and
# their ratio. Takes a few minutes and about 700 MB of /tmp.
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
command -v sqlite3 > /dev/null || { echo "$0: needs sqlite3" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/tmp}/sum_db.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"

make_monthly_logs "$build/make_kx_log" 1546300800 60  # 2019-01-01T00:00:00Z
import_start=$(date +%s%N)
"$build/kxtool" import archive.db "${logs[@]}" > /dev/null
echo "import of $((60 * per_log)) records: $(( ($(date +%s%N) - import_start) / 1000000 )) ms," \
  "archive $(( $(stat -c %s archive.db) / 1048576 )) MB"

sums=""
for name in fill_cmds start_cmds end_cmds no_first no_second no_third bytes_requested bytes_overwritten \
  bytes_too_old bytes_pfh_error bytes_fopen_error bytes_ended bytes_transmitted reserved dir_requests \
  dir_bytes_transmitted; do
  sums+=", sum($name)"
done
sql="SELECT unix_time / 86400 AS day, count(*)$sums FROM records GROUP BY day"
kx=("$build/kxtool" sum --db archive.db --by day)

# The same days, records and bytes requested (columns 3 and 10 of sum's CSV
# rows: period, end, records, 16 counters), as a check of what is timed.
"${kx[@]}" | tail -n +2 | cut -d, -f3,10 > kxtool.txt
sqlite3 -csv archive.db "$sql" | cut -d, -f2,9 > sqlite3.txt
cmp -s kxtool.txt sqlite3.txt || { echo "$0: the two give different sums" >&2; exit 1; }
echo "both give $(wc -l < kxtool.txt) days"

if command -v hyperfine > /dev/null; then
  hyperfine --warmup 1 --runs "$runs" "${kx[*]} > /dev/null" "sqlite3 archive.db '$sql' > /dev/null"
  exit 0
fi
# Mean wall time of `runs` runs of a command, in microseconds, after one
# warm-up run.
mean_us() {
  "$@" > /dev/null
  local total=0
  for _ in $(seq "$runs"); do
    local t0=$(date +%s%N)
    "$@" > /dev/null
    total=$((total + $(date +%s%N) - t0))
  done
  echo $((total / runs / 1000))
}
kx_us=$(mean_us "${kx[@]}")
sq_us=$(mean_us sqlite3 archive.db "$sql")
printf 'kxtool sum --db --by day: %8d us (mean of %d)\n' "$kx_us" "$runs"
printf 'sqlite3 GROUP BY day:     %8d us (mean of %d)\n' "$sq_us" "$runs"
printf 'ratio: sqlite3 takes %.1f times as long\n' "$(echo "$sq_us / $kx_us" | bc -l)"

#!/usr/bin/env bash
# Times `kxtool sum --db DB --by day --tz ZONE` in zones whole hours off UTC
# (Europe/Berlin) and a part of an hour off it (Asia/Kolkata +05:30,
# Asia/Kathmandu +05:45, America/St_Johns -03:30 with summer time), and
# the import and the archive's size, on a year of minute records.
#
#   bench/sum_zones.sh BUILD [BASE] [RUNS]
#
# BUILD holds `kxtool` and `make_kx_log`; BASE, when given, another build
# whose kxtool is measured the same way beside it (an earlier one, say).
# Makes 12 logs of 43,800 minute records (525,600 in all, from
# 2024-01-01), imports them once into an archive per build, checks that
# each zone's sum from the archive is the sum of the logs byte for byte,
# then runs each sum RUNS times (5 by default) and prints the mean wall
# time. Takes a minute or two and about 300 MB of /tmp.
set -euo pipefail
. "$(dirname "$0")/monthly_archive.sh"

if [[ $# -lt 1 || $# -gt 3 ]]; then
  echo "usage: $0 BUILD [BASE] [RUNS]" >&2
  exit 2
fi
builds=("$(cd "$1" && pwd)")
[[ $# -ge 2 && -n "$2" ]] && builds+=("$(cd "$2" && pwd)")
runs=${3:-5}
for build in "${builds[@]}"; do
  [[ -x "$build/kxtool" ]] || { echo "$0: no $build/kxtool" >&2; exit 2; }
done
[[ -x "${builds[0]}/make_kx_log" ]] || { echo "$0: no ${builds[0]}/make_kx_log" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/tmp}/sum_zones.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"

make_monthly_logs "${builds[0]}/make_kx_log" 1704067200 12  # 2024-01-01T00:00:00Z
zones=(Europe/Berlin Asia/Kolkata Asia/Kathmandu America/St_Johns)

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

for b in "${!builds[@]}"; do
  build=${builds[$b]}
  db="archive$b.db"
  echo "$build/kxtool:"
  t0=$(date +%s%N)
  "$build/kxtool" import "$db" "${logs[@]}" > /dev/null
  echo "  import of $((12 * per_log)) records: $(( ($(date +%s%N) - t0) / 1000000 )) ms," \
    "archive $(stat -c %s "$db") bytes"
  for zone in "${zones[@]}"; do
    if [[ $b == 0 ]]; then
      "$build/kxtool" sum --by day --tz "$zone" "${logs[@]}" > logs.csv
      "$build/kxtool" sum --db "$db" --by day --tz "$zone" > db.csv
      cmp -s logs.csv db.csv || { echo "$0: $zone: the archive's sums are not the logs'" >&2; exit 1; }
    fi
    printf '  sum --db --by day --tz %-16s %8d us (mean of %d)\n' "$zone" \
      "$(mean_us "$build/kxtool" sum --db "$db" --by day --tz "$zone")" "$runs"
  done
done

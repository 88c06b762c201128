#!/usr/bin/env bash
# Times `kxtool serve`'s `/` (a year at a glance, by week, beside the year
# before) and `/month` in Asia/Kolkata, read from the archive's quarter-hour
# sums, against Europe/Berlin, read from its hourly sums, on a year of
# minute records.
#
#   bench/serve_zones.sh BUILD [RUNS]
#
# BUILD holds `kxtool` and `make_kx_log`. Makes 12 logs of a month each
# (525,600 minute records from 2024-01-01), imports them, serves the
# archive on a free port of 127.0.0.1, checks that each page is a 200,
# then asks each RUNS times (5 by default) with curl after one warm-up and
# prints the mean time of the whole answer and Kolkata's over Berlin's.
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
for tool in curl bc; do
  command -v "$tool" > /dev/null || { echo "$0: needs $tool" >&2; exit 2; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/serve_zones.XXXXXX")"
server=""
trap '[[ -n "$server" ]] && kill "$server" 2> /dev/null; rm -rf "$work"' EXIT
cd "$work"

make_monthly_logs "$build/make_kx_log" 1704067200 12  # 2024-01-01T00:00:00Z
"$build/kxtool" import archive.db "${logs[@]}" > /dev/null

start_serve "$build/kxtool" archive.db

# Mean of `runs` answers to `path`, after one warm-up, in microseconds.
answer_us() {
  local status
  status=$(curl -s -o /dev/null -w '%{http_code}' "$base$1")
  [[ "$status" == 200 ]] || { echo "$0: $1 answered $status" >&2; exit 1; }
  local total=0
  for _ in $(seq "$runs"); do
    total=$(echo "$total + $(curl -s -o /dev/null -w '%{time_total}' "$base$1")" | bc -l)
  done
  printf '%.0f' "$(echo "$total / $runs * 1000000" | bc -l)"
}
for page in "/?" "/month?m=2024-06&"; do
  berlin=$(answer_us "${page}tz=Europe/Berlin")
  kolkata=$(answer_us "${page}tz=Asia/Kolkata")
  printf '%-18s Europe/Berlin %8d us, Asia/Kolkata %8d us (mean of %d): %.2fx\n' "${page%[?&]}" "$berlin" \
    "$kolkata" "$runs" "$(echo "$kolkata / $berlin" | bc -l)"
done

#!/usr/bin/env bash
# Times the cheap answers of `kxtool serve` (the live pages' poll,
# `/changes`, and a page from the hourly sums, `/month`) while eight
# clients loop on its most expensive views, on two years of minute records.
#
#   bench/serve_load.sh BUILD [SECONDS]
#
# BUILD holds `kxtool` and `make_kx_log`. Makes 24 logs of a month each
# (1,051,200 minute records from 2019-01-01), imports them, serves the
# archive on a free port of 127.0.0.1 and times each candidate view once,
# alone, to find the most expensive. Then eight clients loop on the three
# most expensive for SECONDS (20 by default) while two probes ask
# `/changes` and `/month` in turn, one after the other; prints each probe's
# median, 99th-percentile and worst wait (curl's time to the answer's last
# byte), and how the heavy requests were answered (their statuses and
# times). Takes a few minutes and about 300 MB of /tmp.
set -euo pipefail
. "$(dirname "$0")/monthly_archive.sh"

if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: $0 BUILD [SECONDS]" >&2
  exit 2
fi
build="$(cd "$1" && pwd)"
seconds=${2:-20}
for program in kxtool make_kx_log; do
  [[ -x "$build/$program" ]] || { echo "$0: no $build/$program" >&2; exit 2; }
done
command -v curl > /dev/null || { echo "$0: needs curl" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/tmp}/serve_load.XXXXXX")"
server=""
clients=()
cleanup() {
  for pid in "${clients[@]}"; do kill "$pid" 2> /dev/null || true; done
  [[ -n "$server" ]] && kill "$server" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

make_monthly_logs "$build/make_kx_log" 1546300800 24  # 2019-01-01T00:00:00Z
"$build/kxtool" import archive.db "${logs[@]}" > /dev/null

start_serve "$build/kxtool" archive.db

# The views that may cost the most: the sums in a zone that cuts UTC hours
# (read from the records), with and without each row's covered time, the
# hourly sums by the hour, and the range views over the whole span.
candidates=(
  "/sum.ndjson?by=day&tz=Asia/Kolkata"
  "/sum.ndjson?by=hour&tz=Asia/Kolkata"
  "/sum.ndjson?by=day&tz=Asia/Kolkata&per=hour"
  "/sum.ndjson?by=hour-of-day&tz=Asia/Kolkata"
  "/sum.ndjson?by=hour"
  "/sum.ndjson?by=log&per=hour"
  "/?by=day"
  "/log?name=month01.kx"
  "/chart/bytes.svg"
  "/findings"
  "/logs"
  "/month?m=2019-06"
)
echo "each view alone (status, seconds to its last byte):"
: > alone.txt
for path in "${candidates[@]}"; do
  curl -s -o /dev/null "$base$path"  # warm
  line=$(curl -s -o /dev/null -w '%{http_code} %{time_total}' "$base$path")
  printf '  %-48s %s\n' "$path" "$line"
  echo "${line#* } ${line%% *} $path" >> alone.txt
done
mapfile -t heavy < <(awk '$2 == 200' alone.txt | sort -rn | head -n 3 | awk '{print $3}')
echo "eight clients loop on: ${heavy[*]}"

# A client: asks its views in turn until killed, one line per answer.
client() {
  local n=$1 i=0
  while :; do
    local path=${heavy[$(((n + i) % ${#heavy[@]}))]}
    curl -s -o /dev/null -w '%{http_code} %{time_total}\n' "$base$path" >> "heavy$n.txt" || true
    i=$((i + 1))
  done
}
for n in $(seq 1 8); do
  client "$n" &
  clients+=($!)
done
sleep 2  # every worker busy

# The probes: each cheap answer in turn, a tenth of a second apart.
: > changes.txt
: > month.txt
end=$((SECONDS + seconds))
while ((SECONDS < end)); do
  curl -s -o /dev/null -w '%{http_code} %{time_total}\n' "$base/changes" >> changes.txt
  curl -s -o /dev/null -w '%{http_code} %{time_total}\n' "$base/month?m=2019-06" >> month.txt
  sleep 0.1
done
for pid in "${clients[@]}"; do kill "$pid" 2> /dev/null || true; done
wait "${clients[@]}" 2> /dev/null || true
clients=()

# Median, 99th percentile and worst of a file's times, and its statuses.
summary() {
  local statuses
  statuses=$(awk '{print $1}' "$1" | sort | uniq -c | awk '{printf "%s%s x%s", sep, $2, $1; sep=", "}')
  awk '{print $2}' "$1" | sort -n | awk -v label="$2" -v statuses="$statuses" '
    { t[NR] = $1 }
    END {
      p99 = int(NR * 0.99); if (p99 < 1) p99 = 1
      printf "%-28s %5d answers (%s): median %.3f s, 99th percentile %.3f s, worst %.3f s\n",
        label, NR, statuses, t[int((NR + 1) / 2)], t[p99], t[NR]
    }'
}
cat heavy*.txt > heavy.txt
summary changes.txt "/changes"
summary month.txt "/month?m=2019-06"
summary heavy.txt "the eight heavy clients"

#!/usr/bin/env bash
# kxtool report's time and memory on large logs that span many months,
# against kxtool dump of the same log.
#
#   bench/report_large.sh [BUILD_DIR] [RECORDS]
#
# Makes a log of RECORDS (default 1,000,000) hourly records from
# 1970-01-01 (make_kx_log; 1,369 months at a million), and a log of as many
# records at 9,000 random minutes of 1970 to 2106, in no order (the hourly
# log's records with their times drawn again, by python3). For each, prints
# the time and peak resident memory of `kxtool dump` to a file and of
# `kxtool report` to a fresh folder, from the file and (the hourly log) from
# a pipe, with report's time over dump's; then report of the hourly log
# at a quarter, a half and all of its records, to show the time growing in
# step with the records and not with records times months.
set -euo pipefail
export LC_ALL=C TZ=UTC

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release}"
records="${2:-1000000}"
if [[ ! -x "$build/kxtool" || ! -x "$build/make_kx_log" ]]; then
  cmake --workflow --preset release > /dev/null
  build="$root/build/release"
fi
command -v python3 > /dev/null || { echo "$0: needs python3" >&2; exit 2; }
kxtool="$build/kxtool"
work="$(mktemp -d "${TMPDIR:-/tmp}/kxtool-report-large.XXXXXX")"
trap 'rm -rf "$work"' EXIT

"$build/make_kx_log" "$work/hourly.kx" "$records" 1970-01-01 3600 > /dev/null
python3 - "$work/hourly.kx" "$work/random.kx" << 'EOF'
import random, struct, sys
random.seed(1)
minutes = [random.randrange(0, 2**32 // 60) * 60 for _ in range(9000)]
data = bytearray(open(sys.argv[1], 'rb').read())
for at in range(2, len(data), 70):  # each record: length, time, body
    struct.pack_into('<I', data, at, random.choice(minutes))
open(sys.argv[2], 'wb').write(data)
EOF

# "SECONDS KIB" of one run of a shell command line, its output dropped.
measure() {
  /usr/bin/time -f '%e %M' -o "$work/time" bash -c "$1" > /dev/null 2>&1 || true
  tail -1 "$work/time"
}
row() {  # what, dump's "s kib", report's "s kib"
  read -r ds dk <<< "$2"
  read -r rs rk <<< "$3"
  awk -v w="$1" -v ds="$ds" -v dk="$dk" -v rs="$rs" -v rk="$rk" 'BEGIN {
    printf "%-32s dump %6.2f s %7.1f MiB   report %7.2f s %7.1f MiB   %6.1f times dump\n",
           w, ds, dk / 1024, rs, rk / 1024, rs / (ds > 0.005 ? ds : 0.005) }'
}
q() { printf '%q' "$1"; }

dump_hourly="$(measure "$(q "$kxtool") dump $(q "$work/hourly.kx") > $(q "$work/dump.csv")")"
rm -rf "$work/site"
row "hourly, from the file" "$dump_hourly" \
  "$(measure "$(q "$kxtool") report -o $(q "$work/site") $(q "$work/hourly.kx")")"
rm -rf "$work/site"
row "hourly, from a pipe" "$dump_hourly" \
  "$(measure "cat $(q "$work/hourly.kx") | $(q "$kxtool") report -o $(q "$work/site") /dev/stdin")"
awk -v b="$(du -sb "$work/site" | cut -f1)" -v f="$(ls -A "$work/site" | wc -l)" \
  'BEGIN { printf "  (the site: %.1f MB in %d files)\n", b / 1e6, f }'
rm -rf "$work/site"
row "9,000 random minutes, the file" \
  "$(measure "$(q "$kxtool") dump $(q "$work/random.kx") > $(q "$work/dump.csv")")" \
  "$(measure "$(q "$kxtool") report -o $(q "$work/site") $(q "$work/random.kx")")"

for part in 4 2 1; do
  n=$((records / part))
  head -c $((n * 70)) "$work/hourly.kx" > "$work/part.kx"
  rm -rf "$work/site"
  read -r secs kib <<< "$(measure "$(q "$kxtool") report -o $(q "$work/site") $(q "$work/part.kx")")"
  awk -v n="$n" -v s="$secs" -v k="$kib" \
    'BEGIN { printf "report of %8d hourly records: %6.2f s, %7.1f MiB, %.2f us a record\n", n, s, k / 1024, s * 1e6 / n }'
done

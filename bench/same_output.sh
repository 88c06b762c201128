#!/usr/bin/env bash
# Holds two builds of airtally and kxtool to the same outputs, byte for byte.
#
#   bench/same_output.sh OLD_BUILD NEW_BUILD
#
# Each BUILD is a folder holding `airtally` and `kxtool` (OLD_BUILD also
# `make_kx_log`, which makes the logs, once, for both). Every case below is
# a short shell command line run once with each build, in a fresh scratch
# folder at the same path, with TZ=UTC and LC_ALL=C unless it sets TZ
# itself, so that every name in a message is the same. Compared for each:
# standard output, standard error, the exit status, and every file left in
# the scratch folder (`diff -r`, and the types and permission bits of all
# entries). SQLite archives are compared through `sqlite3 DB .dump` and
# kxtool's `dump` view, with `imported_at` (the time of the import, which
# differs from run to run) blanked. Prints one line per case and the count;
# status 1 when any case differs, and then the work folder is kept for a
# look at the outputs of those cases; SAME_OUTPUT_KEEP=1 keeps those of
# every case. Takes well under a minute and about 1 GB of /tmp.
set -uo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: $0 OLD_BUILD NEW_BUILD" >&2
  exit 2
fi
for build in "$1" "$2"; do
  for program in airtally kxtool; do
    [[ -x "$build/$program" ]] || { echo "$0: no $build/$program" >&2; exit 2; }
  done
done
[[ -x "$1/make_kx_log" ]] || { echo "$0: no $1/make_kx_log" >&2; exit 2; }
for tool in python3 sqlite3 diff cmp timeout; do
  command -v "$tool" > /dev/null || { echo "$0: needs $tool" >&2; exit 2; }
done

root="$(cd "$(dirname "$0")/.." && pwd)"
old_build="$(cd "$1" && pwd)"
new_build="$(cd "$2" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/same_output.XXXXXX")"
keep_work=${SAME_OUTPUT_KEEP:-0}
trap '[[ $keep_work == 1 ]] || rm -rf "$work"' EXIT
start_seconds=$SECONDS

# The programs are run by their bare names from a folder on PATH, so that
# argv[0] is the same for both builds.
for side in old new; do
  mkdir -p "$work/bin/$side"
  build_dir=$old_build
  [[ $side == new ]] && build_dir=$new_build
  ln -s "$build_dir/airtally" "$work/bin/$side/airtally"
  ln -s "$build_dir/kxtool" "$work/bin/$side/kxtool"
done

# ---------------------------------------------------------------------------
# The logs, made once into $work/in; cases name them as ../in/NAME.

in="$work/in"
mkdir -p "$in"
make_log() { TZ=UTC LC_ALL=C "$old_build/make_kx_log" "$@" || { echo "$0: make_kx_log $* failed" >&2; exit 2; }; }
(
  cd "$in" || exit 2
  if [[ -f "$root/samples/day.kx" ]]; then
    cp "$root/samples/day.kx" day.kx
  else
    make_log --steady day.kx 96 1992-05-14 900
  fi
  make_log --seed 11 r1.kx 1440                          # 1992-05-14, one a minute
  make_log --seed 12 d15.kx 1440 1992-05-15              # the next day
  make_log --seed 13 d17.kx 1440 1992-05-17              # a day left out before it
  make_log --seed 2 r2.kx 10000                          # a week from 05-14, overlaps r1
  make_log --seed 3 r3.kx 2000 1992-12-30 3600           # hourly, across a year end
  make_log --steady steady.kx 500 1992-06-01T10:30 300
  make_log --seed 4 early.kx 1000 1992-01-01 300          # before 6 March 1992: early
  make_log --seed 5 edge.kx 200 1992-03-06T04:00 900      # current in UTC, early in PST8PDT
  make_log --seed 6 y2038.kx 1000 2038-01-18T23:00        # across 2^31 seconds
  make_log --seed 7 late.kx 600 2106-02-06T20:28:00 60    # up to the last time a log holds
  make_log --seed 8 epoch.kx 100 @0 1
  make_log --seed 9 one.kx 1 1992-05-14T12:00
  make_log --seed 10 big.kx 1000000                       # 70 MB
  cp r1.kx r1-copy.kx
  : > empty.kx
  mkdir adir
  printf 'this is not a database, nor a log\n' > notdb.db
  sqlite3 otherapp.db 'CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (1);'
  mkdir names html html/'<script>alert(1)<'
  cp day.kx 'names/comma,quote".kx'
  cp day.kx "names/bad"$'\xff'"byte.kx"
  cp day.kx "names/tab"$'\t'"and"$'\n'"newline.kx"
  cp day.kx 'names/sp ace.kx'
  cp r1.kx 'html/<script>alert(1)</script>.kx'
  cp d15.kx 'html/a&b.kx'
) || exit 2

# Damaged logs, from the made ones: cut tails, bad length fields, junk,
# records cut short, times out of order, counters at the edges of 32 bits.
# A record is a 2-byte length (68), a 4-byte time and sixteen 4-byte
# counters, all little-endian: 70 bytes.
python3 - "$in" << 'EOF' || exit 2
import os, random, struct, sys

os.chdir(sys.argv[1])
R = 70

def read(name):
    with open(name, "rb") as f:
        return bytearray(f.read())

def write(name, data):
    with open(name, "wb") as f:
        f.write(bytes(data))

def set_length(data, record, length):
    struct.pack_into("<H", data, record * R, length)

def set_time(data, record, time):
    struct.pack_into("<I", data, record * R + 2, time)

def get_time(data, record):
    return struct.unpack_from("<I", data, record * R + 2)[0]

def set_counter(data, record, counter, value):
    struct.pack_into("<I", data, record * R + 6 + 4 * counter, value)

rng = random.Random(1992)
r1 = read("r1.kx")
r2 = read("r2.kx")
early = read("early.kx")

write("cut-length.kx", r1[: 100 * R + 1])   # inside a length field
write("cut-time.kx", r1[: 100 * R + 4])     # inside a time field
write("cut-body.kx", r1[: 100 * R + 30])    # inside a body
write("early-cut.kx", early[: 500 * R + 50])
write("tiny.kx", r1[:3])
write("time-only.kx", r1[:6])

for name, length in (("len100.kx", 100), ("len67.kx", 67), ("len0.kx", 0), ("len3.kx", 3), ("lenffff.kx", 0xFFFF)):
    d = bytearray(r1)
    set_length(d, 50, length)
    write(name, d)

write("junk.kx", r1[: 200 * R] + bytes(rng.randrange(256) for _ in range(333)) + r1[200 * R :])
write("zeros.kx", r1[: 300 * R] + bytes(R) + r1[301 * R :])
write("gouged.kx", r1[: 400 * R + 20] + r1[400 * R + 30 :])   # 10 bytes cut out of a body
write("junk-tail.kx", r1[: 1000 * R] + bytes(rng.randrange(256) for _ in range(500)))
write("noise.kx", bytes(rng.randrange(256) for _ in range(5000)))

d = bytearray(r1)                       # the clock set back two hours
for i in range(700, 1440):
    set_time(d, i, get_time(d, i) - 7200)
write("back.kx", d)

d = bytearray(r1)                       # one record far ahead, one far back
set_time(d, 500, 4102444800)            # 2100-01-01
set_time(d, 900, 694224000)             # 1992-01-01
write("spike.kx", d)

d = bytearray(r1)
set_time(d, 1439, 4102444800)           # a wild last record
write("wild-last.kx", d)

d = bytearray(r1)
set_time(d, 600, 4102444800)            # two wild records in a row
set_time(d, 601, 4102444900)
write("wild-two.kx", d)

d = bytearray(r2)                       # more problems than are listed
for i in range(0, 10000, 4):
    set_time(d, i, 0)
write("many-problems.kx", d)

d = bytearray(r2)                       # more gaps than are listed
t0 = get_time(d, 0)
for i in range(10000):
    set_time(d, i, t0 + 60 * i + 7200 * (i // 3))
write("many-gaps.kx", d)

d = bytearray(r1)                       # counters at the edges of 32 bits
for i in range(0, 1440, 7):
    for c in range(16):
        set_counter(d, i, c, 0xFFFFFFFF)
for i in range(3, 1440, 11):
    set_counter(d, i, 6, 0x80000000)
    set_counter(d, i, 12, 0x7FFFFFFF)
set_counter(d, 2, 6, 0)
set_counter(d, 2, 12, 0xFFFFFFFF)       # more sent than requested
write("max-counters.kx", d)

write("two-days.kx", r1 + read("d17.kx"))   # a gap within one log
EOF

# ---------------------------------------------------------------------------
# The cases: each a command line (or a few) run in the scratch folder with
# the build's airtally and kxtool on PATH. Where a case runs several
# programs, it echoes their statuses so that each is compared.

cases=()
add() { cases+=("$1"); }

# airtally: the table, the groups, the CSV file, errors.
add 'airtally'
add 'airtally ../in/day.kx'
add 'airtally ../in/day.kx -b'
add 'airtally ../in/day.kx -c'
add 'airtally ../in/day.kx -d'
add 'airtally ../in/day.kx -B'
add 'airtally ../in/day.kx times'
add 'airtally ../in/r2.kx -b'
add 'airtally ../in/r3.kx -c'
add 'airtally ../in/early.kx -b'
add 'airtally ../in/early.kx -b early.csv'
add 'airtally ../in/edge.kx -b edge.csv; echo "[status $?]"; TZ=PST8PDT airtally ../in/edge.kx -b edge.csv'
add 'TZ=PST8PDT airtally ../in/early.kx -c'
add 'airtally ../in/y2038.kx -b; airtally ../in/late.kx -d; airtally ../in/epoch.kx -c'
add 'airtally ../in/late.kx -b late.csv; airtally ../in/epoch.kx -b epoch.csv'
add 'airtally ../in/day.kx -b new.csv'
add 'airtally ../in/day.kx -b sums.csv; echo "[status $?]"; airtally ../in/r1.kx -c sums.csv; echo "[status $?]"; airtally ../in/early.kx -d sums.csv'
add 'printf "kept line\n" > sums.csv; airtally ../in/r2.kx -d sums.csv'
add 'airtally ../in/day.kx -b sums.csv extra'
add 'airtally ../in/day.kx sums.csv'
add 'airtally ../in/max-counters.kx -b max.csv; airtally ../in/max-counters.kx -c; airtally ../in/max-counters.kx -d'
add 'airtally ../in/missing.kx -b'
add 'airtally ../in/adir -b'
add 'airtally ../in/empty.kx -b empty.csv'
add 'airtally ../in/tiny.kx -b tiny.csv; airtally ../in/time-only.kx -c time-only.csv'
add 'for log in cut-length cut-time cut-body; do airtally ../in/$log.kx -b $log.csv; echo "[status $?]"; done'
add 'for log in len100 len67 len0 len3 lenffff; do airtally ../in/$log.kx -c $log.csv; echo "[status $?]"; done'
add 'for log in junk zeros gouged junk-tail noise; do airtally ../in/$log.kx -b $log.csv; echo "[status $?]"; done'
add 'for log in back spike wild-last early-cut; do airtally ../in/$log.kx -d $log.csv; echo "[status $?]"; done'
add 'airtally ../in/day.kx -b ../in/adir; echo "[status $?]"; airtally ../in/day.kx -b no/such/dir.csv'
add 'airtally ../in/day.kx -b > /dev/full'
add 'airtally /dev/stdin -b < ../in/day.kx; cat ../in/r1.kx | airtally /dev/stdin -c pipe.csv'
add 'airtally - -b < ../in/day.kx'
add 'airtally ../in/big.kx -b'
add 'airtally ../in/big.kx -c'
add 'airtally ../in/big.kx -d big.csv'
add 'airtally ../in/big.kx -b | head -3; echo "[status ${PIPESTATUS[*]}]"; airtally ../in/big.kx -c head.csv | head -1; echo "[status ${PIPESTATUS[*]}]"'

# kxtool's own command line.
add 'kxtool'
add 'kxtool --version; kxtool --help'
add 'kxtool --version > /dev/full; echo "[status $?]"; kxtool dump --help > /dev/full'
add 'for command in dump check plot import sum report; do kxtool $command --help; echo "[status $?]"; done'
add 'kxtool frobnicate ../in/day.kx'
add 'kxtool dump; echo "[status $?]"; kxtool report ../in/day.kx; echo "[status $?]"; kxtool import'
add 'kxtool dump --bogus ../in/day.kx; echo "[status $?]"; kxtool sum -x ../in/day.kx'
add 'for t in 1992-02-30 1993-02-29 1992-13-01 1992-05-14T24:00 1992-05-14T10:60 1992-05-14T10:00:61 1992-05-14T10:00+25:00 2107-01-01 @4294967296 @x yesterday 705837600 ""; do kxtool dump --from "$t" ../in/day.kx; echo "[status $?]"; done'
add 'kxtool dump --from 1992-05-14T12:00 --to 1992-05-14T10:00 ../in/day.kx; echo "[status $?]"; kxtool sum --from 1992-05-14 --to 1992-05-14 ../in/day.kx'
add 'for d in 0m 5x 53w 365d 8737h 1y -1h h 1.5h; do kxtool plot --bucket "$d" ../in/day.kx > /dev/null; echo "[status $?]"; kxtool check --gap "$d" ../in/day.kx; echo "[status $?]"; done'
add 'kxtool dump --format xml ../in/day.kx; echo "[status $?]"; kxtool check --format csv ../in/day.kx; echo "[status $?]"; kxtool sum --by fortnight ../in/day.kx'
add 'kxtool sum --top 0 ../in/day.kx; echo "[status $?]"; kxtool sum --top x ../in/day.kx; echo "[status $?]"; kxtool sum --rank bytes_requested ../in/day.kx; echo "[status $?]"; kxtool sum --top 2 --rank nonsense ../in/day.kx'
add 'kxtool dump - - < ../in/day.kx; echo "[status $?]"; kxtool plot -b -c ../in/day.kx > /dev/null'

# dump
add 'kxtool dump ../in/day.kx'
add 'kxtool dump --format ndjson ../in/day.kx ../in/early.kx'
add 'kxtool dump --from 1992-05-14T10:00 --to 1992-05-14T10:30 ../in/day.kx'
add 'kxtool dump --from "1992-05-14 12:00+02:00" --to 1992-05-14T12Z ../in/day.kx; kxtool dump --from @705837600 --to 1992-05-14T10:31:00-0000 --format ndjson ../in/day.kx'
add 'kxtool dump --from 1992-05-15 ../in/r1.kx ../in/d15.kx ../in/r2.kx | head -20; echo "[status ${PIPESTATUS[*]}]"'
add 'kxtool dump --to 1992-01-02 ../in/early.kx; TZ=PST8PDT kxtool dump --format ndjson ../in/edge.kx'
add 'kxtool dump ../in/y2038.kx ../in/late.kx ../in/epoch.kx ../in/one.kx'
add 'kxtool dump --format ndjson ../in/max-counters.kx'
add 'kxtool dump ../in/cut-length.kx ../in/cut-time.kx ../in/cut-body.kx ../in/tiny.kx ../in/time-only.kx ../in/empty.kx'
add 'kxtool dump ../in/len100.kx ../in/len67.kx ../in/len0.kx ../in/len3.kx ../in/lenffff.kx'
add 'kxtool dump --resync ../in/len100.kx ../in/len67.kx ../in/len0.kx ../in/len3.kx ../in/lenffff.kx'
add 'kxtool dump --format ndjson ../in/junk.kx ../in/zeros.kx ../in/gouged.kx ../in/junk-tail.kx ../in/noise.kx'
add 'kxtool dump --resync --format ndjson ../in/junk.kx ../in/zeros.kx ../in/gouged.kx ../in/junk-tail.kx ../in/noise.kx'
add 'kxtool dump --from 1992-05-14T11:00 --to 1992-05-14T13:00 ../in/back.kx ../in/spike.kx ../in/wild-last.kx'
add 'kxtool dump ../in/names/* ../in/html/*.kx ../in/html/*/*; kxtool dump --format ndjson ../in/names/* ../in/html/*.kx ../in/html/*/*'
add 'kxtool dump ../in/day.kx ../in/missing.kx ../in/adir ../in/day.kx'
add 'kxtool dump - < ../in/day.kx; cat ../in/early.kx | kxtool dump --format ndjson ../in/one.kx -'
add 'kxtool dump ../in/day.kx > /dev/full'
add 'kxtool dump ../in/big.kx'
add 'kxtool dump --format ndjson ../in/big.kx'
add 'kxtool dump --from 1992-06-01 --to 1992-06-02 - < ../in/big.kx'
add 'kxtool dump ../in/big.kx | head -2; echo "[status ${PIPESTATUS[*]}]"'

# check
add 'kxtool check ../in/day.kx'
add 'head -c 300 ../in/day.kx > damaged.kx; cp ../in/day.kx copy.kx; kxtool check ../in/day.kx damaged.kx copy.kx'
add 'kxtool check ../in/r1.kx ../in/d15.kx ../in/d17.kx ../in/r2.kx ../in/r1-copy.kx ../in/r1.kx'
add 'kxtool check --format ndjson ../in/r1.kx ../in/d15.kx ../in/d17.kx ../in/r2.kx ../in/r1-copy.kx ../in/r1.kx'
add 'kxtool check --gap 6h ../in/r1.kx ../in/d17.kx ../in/two-days.kx; echo "[status $?]"; kxtool check --gap 3d ../in/r1.kx ../in/d17.kx'
add 'kxtool check ../in/cut-length.kx ../in/cut-time.kx ../in/cut-body.kx ../in/tiny.kx ../in/time-only.kx ../in/empty.kx ../in/early-cut.kx'
add 'kxtool check --format ndjson ../in/cut-length.kx ../in/cut-time.kx ../in/cut-body.kx ../in/tiny.kx ../in/time-only.kx ../in/empty.kx ../in/early-cut.kx'
add 'kxtool check ../in/len100.kx ../in/len67.kx ../in/len0.kx ../in/len3.kx ../in/lenffff.kx ../in/junk.kx ../in/zeros.kx ../in/gouged.kx ../in/junk-tail.kx ../in/noise.kx'
add 'kxtool check --resync ../in/len100.kx ../in/len67.kx ../in/len0.kx ../in/len3.kx ../in/lenffff.kx ../in/junk.kx ../in/zeros.kx ../in/gouged.kx ../in/junk-tail.kx ../in/noise.kx'
add 'kxtool check --resync --format ndjson ../in/junk.kx ../in/zeros.kx ../in/gouged.kx ../in/junk-tail.kx ../in/noise.kx ../in/len0.kx'
add 'kxtool check ../in/back.kx ../in/spike.kx ../in/wild-last.kx ../in/wild-two.kx; kxtool check --format ndjson ../in/back.kx ../in/spike.kx ../in/wild-last.kx ../in/wild-two.kx'
add 'kxtool check ../in/many-problems.kx ../in/many-gaps.kx; kxtool check --format ndjson ../in/many-problems.kx ../in/many-gaps.kx'
add 'kxtool check --quiet ../in/day.kx ../in/junk.kx ../in/r1.kx ../in/missing.kx; echo "[status $?]"; kxtool check -q ../in/day.kx ../in/steady.kx'
add 'kxtool check ../in/missing.kx ../in/adir ../in/empty.kx ../in/day.kx; kxtool check --format ndjson ../in/missing.kx ../in/adir'
add 'kxtool check ../in/names/* ../in/html/*.kx ../in/html/*/*; kxtool check --format ndjson ../in/names/* ../in/html/*.kx ../in/html/*/*'
add 'kxtool check ../in/early.kx ../in/edge.kx ../in/y2038.kx ../in/late.kx ../in/epoch.kx ../in/one.kx; TZ=PST8PDT kxtool check ../in/early.kx ../in/edge.kx'
add 'kxtool check - < ../in/r1.kx; cat ../in/junk.kx | kxtool check --resync ../in/r1.kx -'
add 'kxtool check ../in/big.kx ../in/r2.kx; kxtool check --format ndjson --quiet ../in/big.kx ../in/big.kx'

# plot
add 'kxtool plot ../in/day.kx'
add 'kxtool plot -b ../in/day.kx; kxtool plot -d ../in/day.kx'
add 'kxtool plot -b ../in/r2.kx; kxtool plot -c ../in/r2.kx; kxtool plot -d ../in/r2.kx'
add 'kxtool plot -b --bucket 1h ../in/r1.kx; kxtool plot -c --bucket 15m ../in/r1.kx; kxtool plot -d --bucket 1w ../in/r2.kx'
add 'kxtool plot -b ../in/r3.kx; kxtool plot -c --bucket 1d ../in/r3.kx; kxtool plot -d --bucket 52w ../in/r3.kx'
add 'kxtool plot -b --from 1992-05-14T06:00 --to 1992-05-14T07:00 ../in/r1.kx; kxtool plot -c --from 1992-05-15 ../in/r1.kx ../in/d15.kx ../in/d17.kx'
add 'kxtool plot -b --from 1993-01-01 ../in/day.kx; echo "[status $?]"; ls'
add 'kxtool plot -b -o chart.svg ../in/day.kx; kxtool plot -d -o - ../in/day.kx'
add 'printf "old chart\n" > kept.svg; chmod 640 kept.svg; kxtool plot -c -o kept.svg ../in/r1.kx; echo "[status $?]"; kxtool plot -b --from 1999-01-01 -o kept.svg ../in/r1.kx'
add 'mkdir target; ln -s target/chart.svg link.svg; kxtool plot -b -o link.svg ../in/d15.kx; echo "[status $?]"; kxtool plot -o ../in/adir ../in/day.kx; echo "[status $?]"; kxtool plot -o /dev/full ../in/day.kx; echo "[status $?]"; kxtool plot -o no/such/dir.svg ../in/day.kx'
add 'kxtool plot -b ../in/early.kx ../in/early-cut.kx; TZ=PST8PDT kxtool plot -b ../in/edge.kx'
add 'kxtool plot -b ../in/spike.kx; kxtool plot -c ../in/wild-last.kx ../in/back.kx'
add 'kxtool plot -b ../in/junk.kx ../in/len0.kx; kxtool plot -b --resync ../in/junk.kx ../in/len0.kx'
add 'kxtool plot -b ../in/max-counters.kx ../in/y2038.kx; kxtool plot -c ../in/late.kx ../in/epoch.kx'
add 'kxtool plot -d ../in/names/* ../in/html/*.kx ../in/html/*/* ../in/missing.kx; echo "[status $?]"; kxtool plot ../in/one.kx'
add 'kxtool plot -c - < ../in/r1.kx; cat ../in/d15.kx | kxtool plot -b ../in/r1.kx -'
add 'kxtool plot -b ../in/big.kx; kxtool plot -c --bucket 1d ../in/big.kx; kxtool plot -b --bucket 1m ../in/big.kx'

# sum
add 'kxtool sum ../in/day.kx ../in/r2.kx'
add 'for by in hour day week month year log; do kxtool sum --by $by ../in/r2.kx ../in/r3.kx ../in/early.kx; echo "[status $?]"; done'
add 'for by in hour day week month year log; do kxtool sum --format ndjson --by $by ../in/r3.kx ../in/day.kx; echo "[status $?]"; done'
add 'kxtool sum --by hour --top 5 ../in/r2.kx; kxtool sum --by day --top 3 --rank dir_requests ../in/r2.kx ../in/r3.kx'
add 'kxtool sum --by log --top 2 --rank start_cmds ../in/r1.kx ../in/d15.kx ../in/d17.kx; kxtool sum --top 4 --rank reserved --format ndjson ../in/r2.kx'
add 'kxtool sum --by hour --from 1992-05-14T10:30 --to 1992-05-14T14:15 ../in/r1.kx; kxtool sum --by month --from 1993-01-15 ../in/r3.kx'
add 'kxtool sum --from 2000-01-01 ../in/day.kx; kxtool sum --by log --from 2000-01-01 --format ndjson ../in/day.kx ../in/r1.kx'
add 'kxtool sum --by log ../in/day.kx ../in/missing.kx ../in/empty.kx ../in/adir ../in/day.kx ../in/cut-body.kx ../in/names/*'
add 'kxtool sum --by log --format ndjson ../in/names/* ../in/html/*.kx ../in/html/*/*'
add 'kxtool sum --by hour ../in/max-counters.kx; kxtool sum --by log ../in/max-counters.kx ../in/y2038.kx ../in/late.kx ../in/epoch.kx'
add 'kxtool sum --by day ../in/junk.kx ../in/spike.kx ../in/back.kx; kxtool sum --by day --resync ../in/junk.kx ../in/len0.kx ../in/gouged.kx'
add 'TZ=PST8PDT kxtool sum --by log --format ndjson ../in/edge.kx ../in/early.kx; kxtool sum --by week - < ../in/r2.kx'
add 'kxtool sum --by hour --top 10 ../in/big.kx; kxtool sum --by log ../in/big.kx; kxtool sum --by week --format ndjson ../in/big.kx'

# import: a new archive, again, a log grown, changed and read with --resync
add 'kxtool import kx.db ../in/day.kx ../in/r1.kx ../in/early.kx'
add 'kxtool import kx.db ../in/day.kx ../in/r2.kx; echo "[status $?]"; kxtool import kx.db ../in/day.kx ../in/r2.kx'
add 'head -c 35035 ../in/r1.kx > grow.kx; kxtool import kx.db grow.kx; echo "[status $?]"; head -c 70000 ../in/r1.kx > grow.kx; kxtool import kx.db grow.kx; echo "[status $?]"; cp ../in/r1.kx grow.kx; kxtool import kx.db grow.kx; echo "[status $?]"; kxtool import kx.db grow.kx'
add 'cp ../in/r1.kx log.kx; kxtool import kx.db log.kx; echo "[status $?]"; cp ../in/d15.kx log.kx; kxtool import kx.db log.kx; echo "[status $?]"; head -c 7000 ../in/d15.kx > log.kx; kxtool import kx.db log.kx'
add 'kxtool import kx.db ../in/junk.kx ../in/len0.kx; echo "[status $?]"; kxtool import --resync kx.db ../in/junk.kx; echo "[status $?]"; kxtool import --resync kx.db ../in/junk.kx ../in/len0.kx'
add 'kxtool import kx.db ../in/cut-body.kx ../in/spike.kx ../in/back.kx ../in/many-problems.kx ../in/empty.kx ../in/tiny.kx ../in/max-counters.kx'
add 'kxtool import kx.db ../in/day.kx ../in/missing.kx ../in/adir ../in/r1.kx'
add 'kxtool import kx.db ../in/names/* ../in/html/*.kx ../in/html/*/* ../in/day.kx ./../in/day.kx'
add 'kxtool import kx.db - < ../in/day.kx; echo "[status $?]"; cat ../in/d15.kx | kxtool import kx.db -'
add 'TZ=PST8PDT kxtool import kx.db ../in/edge.kx ../in/y2038.kx ../in/late.kx ../in/epoch.kx'
add 'mkdir real; kxtool import real/kx.db ../in/day.kx; ln -s real/kx.db link.db; kxtool import link.db ../in/r1.kx'
add 'cp ../in/notdb.db ../in/otherapp.db .; kxtool import notdb.db ../in/day.kx; echo "[status $?]"; kxtool import otherapp.db ../in/day.kx; echo "[status $?]"; kxtool import ../in/adir ../in/day.kx; echo "[status $?]"; kxtool import no/such/kx.db ../in/day.kx'

# report
add 'kxtool report -o site ../in/day.kx'
add 'kxtool report -o site ../in/r1.kx ../in/d15.kx ../in/d17.kx ../in/r2.kx ../in/r1-copy.kx'
add 'kxtool report -o site ../in/r3.kx ../in/early.kx ../in/steady.kx'
add 'kxtool report -o site ../in/junk.kx ../in/spike.kx ../in/cut-body.kx ../in/missing.kx ../in/empty.kx ../in/adir ../in/day.kx'
add 'kxtool report --resync -o site ../in/junk.kx ../in/len0.kx ../in/gouged.kx ../in/many-problems.kx'
add 'kxtool report -o site ../in/names/* ../in/html/*.kx ../in/html/*/* ../in/html/*'
add 'kxtool report -o site ../in/day.kx; echo "[status $?]"; kxtool report -o site ../in/r1.kx ../in/d15.kx'
add 'mkdir site; printf "mine\n" > site/keep; kxtool report -o site ../in/day.kx; echo "[status $?]"; printf "a file\n" > file; kxtool report -o file ../in/day.kx'
add 'ln -s made link; kxtool report -o link ../in/day.kx; echo "[status $?]"; kxtool report -o no/such/site ../in/day.kx'
add 'kxtool report -o site - < ../in/r1.kx; echo "[status $?]"; cat ../in/r2.kx | kxtool report -o site2 ../in/d15.kx -'
add 'TZ=PST8PDT kxtool report -o site ../in/edge.kx ../in/early.kx; kxtool report -o site2 ../in/max-counters.kx ../in/y2038.kx ../in/late.kx ../in/epoch.kx ../in/one.kx'

# ---------------------------------------------------------------------------
# Running and comparing.

scratch="$work/s"
out="$work/out"

# Runs case $1 with build $2 ("old" or "new"); leaves $out/$2/ with stdout,
# stderr, status, listing (the entries left, with types and modes) and the
# scratch folder as files/, archives turned to text.
run_case() {
  local snippet=$1 side=$2
  local result="$out/$side"
  rm -rf "$scratch" "$result"
  mkdir -p "$scratch" "$result"
  (
    cd "$scratch" &&
      timeout 120 env -i PATH="$work/bin/$side:/usr/bin:/bin" HOME="$work" TZ=UTC LC_ALL=C \
        bash --norc --noprofile -c "$snippet" < /dev/null > "$result/stdout" 2> "$result/stderr"
    echo $? > "$result/status"
  )
  (cd "$scratch" && find . -mindepth 1 -printf '%y %m %p -> %l\n' | sort) > "$result/listing"
  local db
  while IFS= read -r -d '' db; do
    if cmp -s -n 16 "$db" <(printf 'SQLite format 3\0'); then
      # imported_at is the time of the import: the one field left out.
      sqlite3 "$db" .dump 2>&1 |
        sed -E "/^INSERT INTO logs /s/,'[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z',/,'(imported_at)',/" \
          > "$db.sql-dump"
      sqlite3 -header "$db" 'SELECT * FROM dump ORDER BY log, offset' > "$db.dump-view" 2>&1
      rm -f "$db" "$db-wal" "$db-shm" "$db-journal"
    fi
  done < <(find "$scratch" -type f -print0)
  mv "$scratch" "$result/files"
}

# What differs between $out/old and $out/new, as a list of words.
compare_results() {
  local what=()
  cmp -s "$out/old/stdout" "$out/new/stdout" || what+=(stdout)
  cmp -s "$out/old/stderr" "$out/new/stderr" || what+=(stderr)
  cmp -s "$out/old/status" "$out/new/status" ||
    what+=("status $(cat "$out/old/status") -> $(cat "$out/new/status")")
  cmp -s "$out/old/listing" "$out/new/listing" || what+=("files left")
  diff -r -q --no-dereference "$out/old/files" "$out/new/files" > /dev/null 2>&1 || what+=("file contents")
  echo "${what[*]}"
}

same=0
differ=0
number=0
for snippet in "${cases[@]}"; do
  number=$((number + 1))
  run_case "$snippet" old
  run_case "$snippet" new
  what="$(compare_results)"
  if [[ -z $what ]]; then
    same=$((same + 1))
    printf '%3d same      %s\n' "$number" "$snippet"
    if [[ $keep_work == 1 ]]; then
      mkdir -p "$work/same"
      mv "$out" "$work/same/$number"
    fi
  else
    differ=$((differ + 1))
    printf '%3d DIFFERS: %s: %s\n' "$number" "$what" "$snippet"
    mkdir -p "$work/differ"
    mv "$out" "$work/differ/$number"
  fi
  rm -rf "$out"
done

echo "$number cases: $same same, $differ differ ($((SECONDS - start_seconds)) s)"
if ((differ > 0)); then
  keep_work=1
  echo "outputs of the cases that differ: $work/differ/CASE/{old,new}"
  exit 1
fi
[[ $keep_work == 1 ]] && echo "outputs of every case: $work/same/CASE/{old,new}"
exit 0

#!/usr/bin/env bash
# Writes the fuzzer's seed logs into fuzz/corpus/. Each is a few records,
# built byte by byte here so that anyone can see what they hold.
set -euo pipefail
cd "$(dirname "$0")/corpus"

# A record: length (16 bits) and time (32 bits), little-endian, then a body.
u16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))"; }
u32() { u16 $(($1 & 65535)); u16 $(($1 >> 16 & 65535)); }
body() { local n=$1 b=${2:-1}; for ((i = 0; i < n; i++)); do printf "\\x$(printf %02x $(((b + i) & 255)))"; done; }
record() { u16 "$1"; u32 "$2"; body "${3:-$(( $1 >= 4 ? $1 - 4 : 0 ))}" "${4:-1}"; }

current=705837600   # 14 May 1992, 10:00 UTC
early=699000000     # 25 February 1992

# Each seed starts with the fuzzer's switch byte: 0 keeps the log's times as
# they are, 1 moves them near the edges of the clock's range.
seed() { { printf "\\x$(printf %02x "$2")"; cat; } > "$1"; }

{ record 68 $current; record 68 $((current + 60)) 64 9; } | seed two-complete.kx 0
{ record 4 $early; record 68 $current; } | seed length-4-then-complete.kx 0
{ record 68 $current; record 28 $((current + 60)) 24 7; } | seed length-28.kx 0
{ u16 0; u32 $current; record 68 $current; } | seed length-0.kx 0
{ u16 3; u32 $current; body 100; } | seed length-3-cut.kx 0
{ record 100 $current; record 68 $((current + 60)); } | seed length-100.kx 0
{ record 68 $current; u16 68; u32 $current | head -c 3; } | seed cut-time.kx 0
{ record 68 $current; u16 68; u32 $current; body 30; } | seed cut-body.kx 0
{ record 68 $early; record 68 4294967295; } | seed early-then-late.kx 0
printf '\x44\x00\x01\x02\x03' | seed five-bytes.kx 0
# The clock wrapping past the top of its range, and back.
{ record 68 4294967238; record 68 3542; record 68 4294944000; } | seed wrap-past-top.kx 0
{ record 68 $current; record 68 $((current + 600)) 64 3; record 68 $((current - 86400)); } | seed near-edges.kx 1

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

{ record 68 $current; record 68 $((current + 60)) 64 9; } > two-complete.kx
{ record 4 $early; record 68 $current; } > length-4-then-complete.kx
{ record 68 $current; record 28 $((current + 60)) 24 7; } > length-28.kx
{ u16 0; u32 $current; record 68 $current; } > length-0.kx
{ u16 3; u32 $current; body 100; } > length-3-cut.kx
{ record 100 $current; record 68 $((current + 60)); } > length-100.kx
{ record 68 $current; u16 68; u32 $current | head -c 3; } > cut-time.kx
{ record 68 $current; u16 68; u32 $current; body 30; } > cut-body.kx
{ record 68 $early; record 68 4294967295; } > early-then-late.kx
printf '\x44\x00\x01\x02\x03' > five-bytes.kx

#!/usr/bin/env bash
# Installs the Debian packages that airtally's builds and tests need and
# that this machine lacks; says nothing when all are there.
#
#   tools/install-deps.sh          what building both programs and running every test needs
#   tools/install-deps.sh --ci     that and what CI alone needs
set -euo pipefail

# Building airtally and kxtool (SQLite's C library for kxtool import, zlib for its gzip-compressed logs, cctz for its time
# zones, libmicrohttpd for serve), their tests (tzdata: the zones they set and read) and the micro-benchmarks.
build=(cmake make g++ googletest libgtest-dev libbenchmark-dev libcli11-dev libsqlite3-dev zlib1g-dev libcctz-dev libmicrohttpd-dev tzdata)
# The programs the end-to-end tests read kxtool's outputs with (sqlite3 also reads import's archives),
# libpng for the charts' pixels, a browser that renders report's pages headless, Prometheus with promtool for serve's
# metrics, dump's OpenMetrics and the alert rules, and ClickHouse's server and client that dump's NDJSON is loaded into
# (contrib/clickhouse).
consumers=(jq sqlite3 libxml2-utils librsvg2-bin libpng-dev chromium prometheus clickhouse-server clickhouse-client)
# CI alone: the sanitized builds and fuzzer, clang-tidy and clang-format, the Debian package and its manual pages, the Windows
# build under wine.
ci=(clang libclang-rt-14-dev clang-tidy-14 clang-format-14 dpkg-dev man-db g++-mingw-w64-x86-64 wine wine64)

packages=("${build[@]}" "${consumers[@]}")
case "${1-}" in
  "") ;;
  --ci) packages+=("${ci[@]}") ;;
  *) echo "usage: $0 [--ci]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]})) || exit 0

as_root=()
((EUID == 0)) || as_root=(sudo)
echo "install-deps: installing ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" > /dev/null

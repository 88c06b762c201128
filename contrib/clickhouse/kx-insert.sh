#!/bin/sh
# Loads the rows of `kxtool dump --format ndjson` from standard input into
# ClickHouse's kx_records (kx_records.sql), as they are. The INSERT names
# dump's keys and leaves out `station`, which ClickHouse then works out
# from each row's log name; date_time_input_format=best_effort reads
# dump's ISO times. Every argument goes to clickhouse-client (--host,
# --port, --user, --database); KX_TABLE names another table (a
# Distributed one over many servers, say).
#
#   kxtool dump --format ndjson oslo/*.kx | kx-insert.sh --host ch1
set -eu
columns="log, offset, time, unix_time, generation, fill_cmds, start_cmds, end_cmds, no_first, no_second, no_third,\
 bytes_requested, bytes_overwritten, bytes_too_old, bytes_pfh_error, bytes_fopen_error, bytes_ended,\
 bytes_transmitted, reserved, dir_requests, dir_bytes_transmitted"
exec clickhouse-client "$@" --date_time_input_format=best_effort \
  --query "INSERT INTO ${KX_TABLE:-kx_records} ($columns) FORMAT JSONEachRow"

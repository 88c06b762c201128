-- The records of many stations' KX logs in one ClickHouse table, one row
-- per record as `kxtool dump --format ndjson` writes it: each key of a
-- row is a column here, loaded as it is by kx-insert.sh (INSERT ...
-- FORMAT JSONEachRow). Tried with ClickHouse 18.16 (Debian's) and later.
--
-- station: the name of the folder that holds the log, as its name was
-- given to dump ("oslo" for /data/oslo/2024-05.kx or oslo/2024-05.kx;
-- empty for a log named without a folder). It is not in dump's rows:
-- ClickHouse works it out from `log` for every row whose INSERT leaves it
-- out of its column list, as kx-insert.sh does.
-- Counters are unsigned 32-bit, as the log keeps them; sum() of them is
-- 64-bit. `time` and `unix_time` are the same second, both as DateTime
-- (the ISO time is read with date_time_input_format=best_effort).
-- Partitioned by month, ordered by station, log and time: a station's or
-- a log's records over a range of time are read from one run of a part.
CREATE TABLE IF NOT EXISTS kx_records
(
    station String DEFAULT replaceRegexpOne(log, '^(.*/)?([^/]+)/[^/]*$', '\\2'),
    log String,
    offset UInt64,
    time DateTime,
    unix_time DateTime,
    generation String,
    fill_cmds UInt32,
    start_cmds UInt32,
    end_cmds UInt32,
    no_first UInt32,
    no_second UInt32,
    no_third UInt32,
    bytes_requested UInt32,
    bytes_overwritten UInt32,
    bytes_too_old UInt32,
    bytes_pfh_error UInt32,
    bytes_fopen_error UInt32,
    bytes_ended UInt32,
    bytes_transmitted UInt32,
    reserved UInt32,
    dir_requests UInt32,
    dir_bytes_transmitted UInt32
)
ENGINE = MergeTree
PARTITION BY toYYYYMM(time)
ORDER BY (station, log, time);

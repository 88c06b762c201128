// One read of a kxtool archive for a reader that asks it several things at
// once (serve's answer to one request): one connection and one read
// transaction for the logs, their problems, their hours and their sums, so
// that all of them are of one state of the archive while an import commits
// or the file at the path is replaced. Nothing in the archive or beside it
// is written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "analysis/archive_findings.h"
#include "analysis/record_tally.h"
#include "store/archive_connection.h"
#include "store/archive_rows.h"
#include "store/archive_sum_query.h"
#include "store/archive_sums.h"
#include "store/query_bound.h"

namespace airtally::store {

class ArchiveSnapshot {
 public:
  // Opens the read of the archive at `path`, read-only, with every query
  // bounded by `bound`; refuses what sum --db refuses. The file whose pages
  // the read holds is the one at the path both before and after the read
  // began: one put in its place meanwhile is read instead.
  ArchiveError open(const std::string& path, const QueryBound& bound = {});

  // The following read within the read that open() began.
  // The logs, early copies too, by name.
  ArchiveError logs(std::vector<LogSummary>& found);
  // The problems that check found in the logs, by log and offset.
  ArchiveError problems(std::vector<ProblemSummary>& found);
  // The logs as check weighs them among the logs, into `into` (made with
  // gap length 0): the logs stored by log_id, then the copies left out in
  // the order they were, the copies and early copies noted with their
  // holders (archive_snapshot_findings.cpp).
  ArchiveError checked_logs(ArchiveFindings& into);
  // The logs (as logs() gives them, into `found`) and the sums of the
  // records of those that hold their own at or after `from` and before
  // `to`, hour by hour, each given to `visit` by its log's place in `found`.
  ArchiveError hours(std::vector<LogSummary>& found, std::int64_t from, std::int64_t to, const HourSink& visit);
  // The same per UTC quarter hour (each start a multiple of 900), for a
  // zone whose periods cut UTC hours.
  ArchiveError quarters(std::vector<LogSummary>& found, std::int64_t from, std::int64_t to, const HourSink& visit);
  // The logs (as logs() gives them, into `found`) and the records of those
  // that hold their own at or after `from` and before `to`, log by log,
  // each log's in time order, each given to `visit` by its log's place in `found`:
  // for a short range drawn at the records' own resolution.
  ArchiveError records(std::vector<LogSummary>& found, std::int64_t from, std::int64_t to,
                       const std::function<void(std::size_t log, LogTime time, const RecordBuffer& body)>& visit);
  // The rows of the sum `query` asks for, as sum --db gives them; early
  // copies are not summed as logs of their own here.
  ArchiveError sum(const ArchiveSumQuery& query, ArchiveSumRows& rows);
  // The archive's running figures (archive_tally.cpp): the records and
  // counters from log_hours, the logs, their problems and newest record
  // and the usual interval of the log that holds it from logs, the
  // records lost from the skips and holes it keeps; no
  // record is read. Refuses an archive made before log_hours.
  ArchiveError tally(RecordTally& found);

 private:
  // hours() or, with `quarters`, quarters().
  ArchiveError stretches(std::vector<LogSummary>& found, std::int64_t from, std::int64_t to, bool quarters,
                         const HourSink& visit);

  ArchiveSums sums_;  // its connection and read transaction are the snapshot's
};

}  // namespace airtally::store

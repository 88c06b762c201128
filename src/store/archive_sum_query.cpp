#include "store/archive_sum_query.h"

#include "store/archive_sums.h"

#include <algorithm>

namespace airtally::store {
namespace {

// The intervals that settle each log's covered time: its own where the
// import knew one, else (0) the run's, worked out from the records only
// when a row holds such a log's records.
struct Intervals {
  const std::vector<SummedLog>& logs;
  bool unsettled = false;  // a log without an interval has records in range

  std::uint32_t of(std::size_t log, std::uint64_t records) {
    const std::uint32_t interval = logs[log].usual_interval;
    if (interval == 0 && records != 0) unsettled = true;
    return interval;
  }
  // The run's interval, for the records of logs without one.
  ArchiveError run(ArchiveSums& archive, std::uint32_t& interval) const {
    interval = 0;
    return unsettled ? archive.run_interval(interval) : ArchiveError{};
  }
};

// An hour's covered seconds as the totals take them: those the archive
// keeps, else (an archive before them) its records times the log's
// interval; none for a log without an interval, settled at the run's end.
std::optional<std::uint64_t> hour_cover(const HourSums& sums, std::uint32_t interval) {
  if (interval == 0) return std::nullopt;
  return sums.covered.value_or(sums.records * interval);
}

// Whether every boundary of `by`'s periods (or slots) is a local midnight.
bool from_midnights(const SumBy& by) {
  if (const Profile* profile = std::get_if<Profile>(&by)) return *profile == Profile::weekday;
  const Period period = std::get<Period>(by);
  return period == Period::day || period == Period::week || period == Period::month || period == Period::year;
}

template <typename Totals>
ArchiveError sum_into(ArchiveSums& archive, const ArchiveSumQuery& query, SumSource source, Totals& totals) {
  Intervals intervals{archive.logs()};
  ArchiveError error;
  if (source != SumSource::records) {
    const auto add = [&](std::size_t log, std::int64_t hour_start, const HourSums& sums) {
      totals.add_hour(hour_start, sums, hour_cover(sums, intervals.of(log, sums.records)), log);
    };
    if (source == SumSource::hours) error = archive.hours(query.from, query.to, add);
    // Periods that begin at local midnights take the hours that none cuts whole.
    else if (from_midnights(query.by))
      error = archive.quarters_by_day(query.from, query.to, query.zone->spans(), add);
    else
      error = archive.quarters(query.from, query.to, add);
  } else {
    // Log by log in each one's order, as a read of the logs adds them,
    // so that each log's records settle at its end; for the covered time
    // every record, as each one's next may lie outside the range.
    for (std::size_t log = 0; log < archive.logs().size() && !error.failed(); ++log) {
      std::uint64_t records = 0;
      if (query.covered)
        error = archive.records(log, 0, std::uint64_t{1} << 32, [&](LogTime time, const RecordBuffer& body) {
          if (time < query.from || time >= query.to) return totals.pass(time);
          totals.add_timed(time, body);
          ++records;
        });
      else
        error = archive.records(log, query.from, query.to, [&](LogTime time, const RecordBuffer& body) {
          totals.add(time, body);
          ++records;
        });
      totals.end_log(intervals.of(log, records));
    }
  }
  std::uint32_t run = 0;
  if (!error.failed() && query.covered) error = intervals.run(archive, run);
  totals.end_run(run);
  return error;
}

RankBy rank_by(const ArchiveSumQuery& query) {
  return query.covered ? RankBy::average : RankBy::sum;
}

template <typename Row>
std::vector<Row> kept(std::vector<Row> rows, const ArchiveSumQuery& query) {
  return query.top != 0 ? top_rows(std::move(rows), query.top, query.rank, rank_by(query)) : rows;
}

}  // namespace

ArchiveError sum_archive(const std::string& path, const ArchiveSumQuery& query, ArchiveSumRows& rows) {
  rows = {};
  ArchiveSums archive;
  if (ArchiveError e = archive.open(path, query.keep_copies, query.bound); e.failed()) return e;
  return sum_archive(archive, query, rows);
}

ArchiveError sum_archive(ArchiveSums& archive, const ArchiveSumQuery& query, ArchiveSumRows& rows) {
  rows = {};
  // Where the zone's periods cut UTC hours, the hours cannot be placed
  // whole: its quarter hours are, where it keeps them and the zone's
  // periods are made of those, and each record is where not. Judged where
  // the archive holds records, so that a zone of whole hours for the years
  // it covers is summed by the hour.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> span;
  if (!query.zone->is_utc())
    if (ArchiveError e = archive.record_span(span); e.failed()) return e;
  SumSource source = SumSource::hours;
  if (span) {
    const std::uint64_t from = std::max(query.from, span->first), to = std::min(query.to, span->second + 1);
    if (!whole_hours_in(*query.zone, from, to))
      source = archive.has_quarters() && whole_stretches_in(*query.zone, from, to, quarter_table.seconds)
                   ? SumSource::quarters
                   : SumSource::records;
  }
  return sum_archive_from(archive, query, source, rows);
}

ArchiveError sum_archive_from(ArchiveSums& archive, const ArchiveSumQuery& query, SumSource source,
                              ArchiveSumRows& rows) {
  rows = {};
  // The kept rows' covered time also tells where --top's rows claim more
  // than their length, so it is read for --top too.
  archive.want_covered(query.covered || query.top != 0);
  if (const Profile* profile = std::get_if<Profile>(&query.by)) {
    ProfileTotals totals(*profile, *query.zone);
    if (ArchiveError e = sum_into(archive, query, source, totals); e.failed()) return e;
    rows.slots = kept(totals.rows(), query);
    return {};
  }
  const Period period = std::get<Period>(query.by);
  if (period != Period::log) {
    PeriodTotals totals(period, *query.zone);
    if (ArchiveError e = sum_into(archive, query, source, totals); e.failed()) return e;
    rows.periods = kept(totals.rows(), query);
    return {};
  }
  // A log's row needs no zone: its hours, whatever the zone.
  std::vector<LogRow> logs(archive.logs().size());
  std::vector<std::uint64_t> claimed(logs.size());
  Intervals intervals{archive.logs()};
  ArchiveError error = archive.hours(query.from, query.to, [&](std::size_t log, std::int64_t, const HourSums& sums) {
    logs[log].sums.add(sums);
    claimed[log] += hour_cover(sums, intervals.of(log, sums.records)).value_or(0);
  });
  if (error.failed()) return error;
  std::uint32_t run = 0;
  if (query.covered)
    if (ArchiveError e = intervals.run(archive, run); e.failed()) return e;
  for (std::size_t i = 0; i < logs.size(); ++i) {
    logs[i].name = archive.logs()[i].name;
    const std::uint32_t interval = archive.logs()[i].usual_interval;
    if (interval != 0)
      logs[i].settle(claimed[i], interval);
    else
      logs[i].settle(logs[i].sums.records * run, run);
  }
  rows.logs = kept(std::move(logs), query);
  return {};
}

bool whole_hours_in(const TimeZone& zone, std::uint64_t from, std::uint64_t to) {
  return whole_stretches_in(zone, from, to, hour_table.seconds);
}

bool whole_stretches_in(const TimeZone& zone, std::uint64_t from, std::uint64_t to, std::int64_t seconds) {
  if (zone.is_utc()) return true;
  if (to <= from) return true;  // no record to place
  const auto start = static_cast<std::int64_t>(from - from % static_cast<std::uint64_t>(seconds)),
             end = static_cast<std::int64_t>(to);
  const std::vector<OffsetSpan>& spans = zone.spans();
  const std::size_t first = zone.span_at(start);
  for (std::size_t i = first; i < spans.size() && (i == first || spans[i].start < end); ++i) {
    if (spans[i].offset % seconds != 0) return false;
    if (i != first && spans[i].start % seconds != 0) return false;
  }
  return true;
}

}  // namespace airtally::store

// The parts of the range views' pages that stand on their own: the table
// a range gets, the cells of a row (sums or averages), and a short range's
// chart from its records.
#include "serve/range_parts.h"

#include <cstdint>

#include "render/report_pages.h"
#include "text/average_text.h"
#include "text/duration_text.h"
#include "text/text_escape.h"

namespace airtally::serve {

using enum Counter;

namespace {

// The longest range drawn from its records: 400 hours, past which the
// hourly sums already give a page's points; and the most records read for
// one chart, which bounds its work whatever the logs' interval.
constexpr std::int64_t records_range = 400 * 3600;
constexpr std::uint64_t records_drawn = 200000;

}  // namespace

Period default_by(std::int64_t from, std::int64_t to) {
  constexpr std::int64_t day = 86400;
  return to - from <= 62 * day ? Period::day : to - from <= 366 * day ? Period::week : Period::month;
}

std::vector<HtmlCell> row_cells(const CounterSums& sums, std::uint64_t covered, std::uint32_t per) {
  std::vector<HtmlCell> cells = sums_cells(sums);
  if (per == 0) return cells;
  // An average of a count grouped, with the decimals its size calls for,
  // the exact one (sum's) in its title.
  const auto average = [&](std::uint64_t sum) {
    if (covered == 0) return HtmlCell{"-", true};
    char text[average_room];
    const std::string exact(text, put_average(text, sum, covered, per));
    return HtmlCell{concat({"<span title=\"", exact, "\">", readable_average(sum, covered, per), "</span>"}), true};
  };
  // An average of bytes in decimal units, the exact one in its title.
  const auto byte_average = [&](std::uint64_t sum) {
    if (covered == 0) return HtmlCell{"-", true};
    char text[average_room];
    const std::string exact(text, put_average(text, sum, covered, per));
    __extension__ using Wide = unsigned __int128;
    const auto rounded = static_cast<std::uint64_t>((Wide{sum} * per * 2 + covered) / (Wide{covered} * 2));
    return byte_cell(rounded, exact);
  };
  return {cells[0],
          {html_text(gap_length_text(covered)), true},
          average(sums[start_cmds]),
          average(sums[fill_cmds]),
          average(sums[end_cmds]),
          byte_average(sums[bytes_requested]),
          byte_average(sums[bytes_transmitted]),
          byte_average(bytes_not_sent(sums)),
          cells[7],
          average(sums[dir_requests]),
          byte_average(sums[dir_bytes_transmitted])};
}

std::vector<HtmlCell> row_header(std::uint32_t per) {
  std::vector<HtmlCell> header = sums_header();
  if (per != 0) header.insert(header.begin() + 1, HtmlCell{"Covered"});
  return header;
}

bool drawn_from_records(ArchiveSource& archive, std::int64_t from, std::int64_t to,
                        const std::optional<std::string>& only, std::uint64_t records, const TimeZone* zone,
                        ChartSpan& span) {
  if (to - from > records_range || records > records_drawn) return false;
  TimeBuckets buckets(0, run_hash_key(), zone);
  std::vector<LogSummary> logs;
  std::size_t last_log = SIZE_MAX;
  LogTime previous = 0;
  const std::string why = archive.records(logs, from, to, [&](std::size_t log, LogTime time, const RecordBuffer& body) {
    if (only && logs[log].name != *only) return;
    if (log == last_log) buckets.note_gap(previous, time);
    last_log = log;
    previous = time;
    buckets.add(time, body, logs[log].generation == "early" ? LogGeneration::early : LogGeneration::current);
  });
  if (!why.empty() || buckets.records() == 0) return false;
  span = chart_span(buckets, 0);
  return !span.buckets.empty();
}

}  // namespace airtally::serve

#include "serve/dashboard.h"

#include <algorithm>
#include <chrono>
#include <span>
#include <tuple>

#include "analysis/request.h"
#include "log/zone_database.h"
#include "render/html_page.h"
#include "render/sum_rows.h"
#include "serve/freshness.h"
#include "serve/live_script.h"
#include "serve/page_links.h"
#include "text/decimal.h"
#include "text/iso_time.h"
#include "text/text_escape.h"
#include "text/time_text.h"

namespace airtally::serve {
namespace {

// The rows of a sum as NDJSON, made a block at a time: the rows, the zone
// and the unit kept until the last line is read.
class SumRowsBody final : public BodySource {
 public:
  SumRowsBody(store::ArchiveSumRows rows, TimeZone zone, std::uint32_t per)
      : rows_(std::move(rows)), zone_(std::move(zone)), per_(per) {
    rows_.periods.shrink_to_fit();
    rows_.slots.shrink_to_fit();
    rows_.logs.shrink_to_fit();
    // The length, from the rows made once and counted, not kept.
    CountingSink counted;
    {
      TextBuffer out(counted, block_size);
      SumRowWriter writer(out, RowFormat::ndjson, zone_, per_);
      for (std::size_t i = 0; i < row_count(); ++i) write(writer, i);
      out.flush();
    }
    size_ = counted.bytes;
  }

  std::uint64_t size() const override { return size_; }

  std::size_t read(char* into, std::size_t room) override {
    std::size_t given = 0;
    while (given < room) {
      if (taken_ == pending_.text.size()) {
        pending_.text.clear();
        taken_ = 0;
        if (next_ == row_count()) break;
        // A block's worth of rows at a time.
        TextBuffer out(pending_, block_size);
        SumRowWriter writer(out, RowFormat::ndjson, zone_, per_);
        while (next_ < row_count() && pending_.text.size() < block_size) {
          write(writer, next_++);
          out.flush();
        }
      }
      const std::size_t part = std::min(room - given, pending_.text.size() - taken_);
      std::copy_n(pending_.text.data() + taken_, part, into + given);
      taken_ += part;
      given += part;
    }
    return given;
  }

  std::size_t held() const override {
    return rows_.periods.capacity() * sizeof(PeriodRow) + rows_.slots.capacity() * sizeof(ProfileRow) +
           rows_.logs.capacity() * sizeof(LogRow) + 2 * block_size;
  }

 private:
  // The text of a block of rows made at once.
  static constexpr std::size_t block_size = 16 * 1024;

  // Counts what is written, keeping none of it.
  struct CountingSink final : TextSink {
    std::uint64_t bytes = 0;
    bool write(std::string_view text) override { return bytes += text.size(), true; }
  };
  // Keeps what is written.
  struct PendingSink final : TextSink {
    std::string text;
    bool write(std::string_view more) override { return text.append(more), true; }
  };

  std::size_t row_count() const { return rows_.periods.size() + rows_.slots.size() + rows_.logs.size(); }
  // Writes the row at `i`: the periods, then the slots, then the logs (a
  // sum has rows of one kind).
  void write(SumRowWriter& writer, std::size_t i) const {
    if (i < rows_.periods.size()) return writer.write_row(rows_.periods[i]);
    i -= rows_.periods.size();
    if (i < rows_.slots.size()) return writer.write_row(rows_.slots[i]);
    writer.write_row(rows_.logs[i - rows_.slots.size()]);
  }

  store::ArchiveSumRows rows_;
  TimeZone zone_;
  std::uint32_t per_;
  std::uint64_t size_ = 0;
  PendingSink pending_;
  std::size_t taken_ = 0;  // of pending_'s text, already read
  std::size_t next_ = 0;   // the next row to write
};

// `/sum.ndjson`: the archive's records summed per period, slot or log, as
// kxtool sum --db DB --format ndjson gives them with the same options.
Response sum_rows(const Request& request, ArchiveSource& archive) {
  constexpr std::string_view known[] = {"by", "from", "to", "tz", "per", "top", "rank"};
  QueryValues values;
  if (auto bad = read_parameters(request, known, values)) return *bad;
  // Each parameter by its one reader, as kxtool sum reads its options: the
  // zone first, as the range is read on its clock.
  TimeZone zone;
  std::string zone_name;
  if (auto bad = read_page_zone(values, archive, zone, zone_name)) return *bad;
  store::ArchiveSumQuery sum;
  std::uint32_t per = 0;
  using Read = std::string (*)(std::string_view, store::ArchiveSumQuery&, TimeZone&, std::uint32_t&);
  constexpr std::pair<const char*, Read> readers[] = {
      {"by", [](std::string_view v, store::ArchiveSumQuery& q, TimeZone&,
                std::uint32_t&) { return request::read_sum_by(v, q.by); }},
      {"per", [](std::string_view v, store::ArchiveSumQuery&, TimeZone&,
                 std::uint32_t& p) { return request::read_per(v, p); }},
      {"top", [](std::string_view v, store::ArchiveSumQuery& q, TimeZone&,
                 std::uint32_t&) { return request::read_top(v, q.top); }},
      {"rank", [](std::string_view v, store::ArchiveSumQuery& q, TimeZone&,
                  std::uint32_t&) { return request::read_rank(v, q.rank); }},
  };
  for (const auto& [name, read] : readers)
    if (const std::string_view text = values.given(name); !text.empty())
      if (std::string why = read(text, sum, zone, per); !why.empty()) return bad_parameter(name, why);
  TimeRange range;
  if (std::string fault =
          request::read_range(request::ParameterNaming::query, values.given("from"), values.given("to"), zone, range);
      !fault.empty())
    return plain(400, fault);
  sum.from = range.from;
  sum.to = range.to;
  sum.zone = &zone;
  sum.covered = per != 0;
  store::ArchiveSumRows rows;
  if (std::string why = archive.sum(sum, rows); !why.empty())
    return plain(503, "the archive could not be summed: " + why);
  // Made as it is read: a year by the hour is megabytes of text.
  return {200, "application/x-ndjson", {}, std::make_shared<SumRowsBody>(std::move(rows), std::move(zone), per)};
}

// The routes: a path, matched whole, and its page. A new page is a line
// here and its function above.
struct Route {
  std::string_view path;
  Response (*page)(const Request&, ArchiveSource&);
};
constexpr Route routes[] = {
    {"/logs", logs_view},
    {"/sum.ndjson", sum_rows},
    // The views of a range (range_views.cpp).
    {"/", glance_view},
    {"/month", month_view},
    {"/day", day_view},
    {"/log", log_view},
    {"/findings", findings_view},
    {"/chart/bytes.svg", chart_view},
    {"/chart/commands.svg", chart_view},
    {"/chart/directories.svg", chart_view},
    {"/metrics", metrics_view},
};

// `/changes`: the archive's change mark, {"mark":"..."}, for the live
// script to poll; no table is read.
Response changes(const Request& request, ArchiveSource& archive) {
  QueryValues none;
  if (auto bad = read_parameters(request, {}, none)) return *bad;
  std::string mark;
  if (std::string why = archive.change_mark(mark); !why.empty())
    return plain(503, "the archive could not be read: " + why);
  return {200, "application/json", concat({"{\"mark\":\"", mark, "\"}\n"})};
}

// `/live.js`: the script that keeps an open page current.
Response live_js(const Request& request, ArchiveSource&) {
  QueryValues none;
  if (auto bad = read_parameters(request, {}, none)) return *bad;
  return {200, "text/javascript; charset=utf-8", std::string(live_script())};
}

// What keeps the pages live, answered before the pages.
constexpr Route live_routes[] = {
    {"/changes", changes},
    {"/live.js", live_js},
};

// `page` made live: the change mark it was made at (read before it was
// made, so that a change committed while it was made shows at the next
// look) and the live script, put at the end of its head. A page whose mark
// could not be read has none, and is read again at the script's first look.
void make_live(Response& page, const std::optional<std::string>& mark) {
  if (page.status != 200 || page.content_type != html_type) return;
  const std::size_t head_end = page.body.find("</head>");
  if (head_end == std::string::npos) return;
  std::string live;
  if (mark) live = concat({"<meta name=\"", change_meta_name, "\" content=\"", html_text(*mark), "\"/>\n"});
  live += "<script src=\"/live.js\" defer></script>\n";
  page.body.insert(head_end, live);
}

// The zone a page is shown in, as its view read it (read_page_zone): its
// query's tz, else the server's zone, else UTC. Only a page answered 200
// carries the line, and its tz was read well there.
TimeZone page_zone(const Request& request, const ArchiveSource& archive) {
  QueryValues values;
  for (const auto& [name, value] : request.query)
    if (name == "tz" && value) values.by_name.emplace(name, *value);
  TimeZone zone = utc_zone();
  std::string spelt;
  if (read_page_zone(values, archive, zone, spelt)) return utc_zone();
  return zone;
}

// `page` with the line that says how fresh the archive is, as it is now on
// the page's clock, after its links; a page left as it is when the logs
// cannot be read (it says why itself).
void put_freshness(Response& page, const Request& request, ArchiveSource& archive) {
  if (page.status != 200 || page.content_type != html_type) return;
  std::vector<LogSummary> logs;
  if (!archive.logs(logs).empty()) return;
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  put_freshness(page, freshness_line(logs, now.time_since_epoch().count(), page_zone(request, archive)));
}

}  // namespace

Response answer(const Request& request, ArchiveSource& archive) {
  for (const Route& route : live_routes)
    if (request.path == route.path) return route.page(request, archive);
  for (const Route& route : routes)
    if (request.path == route.path) {
      std::string mark;
      const bool marked = archive.change_mark(mark).empty();
      Response page = route.page(request, archive);
      make_live(page, marked ? std::optional(std::move(mark)) : std::nullopt);
      put_freshness(page, request, archive);
      return page;
    }
  return plain(404, "no such page");
}

std::string whole_body(const Response& answer) {
  if (!answer.stream) return answer.body;
  std::string body(answer.stream->size(), '\0');
  body.resize(answer.stream->read(body.data(), body.size()));
  return body;
}

bool answered_at_once(std::string_view path) {
  for (const Route& route : live_routes)
    if (path == route.path) return true;
  return std::none_of(std::begin(routes), std::end(routes), [&](const Route& route) { return path == route.path; });
}

bool heavy_page(std::string_view path) {
  return path == "/sum.ndjson";
}

std::optional<Response> read_parameters(const Request& request, std::span<const std::string_view> known,
                                        QueryValues& values) {
  for (const auto& [name, value] : request.query) {
    if (std::find(known.begin(), known.end(), name) == known.end())
      return plain(400, "unknown parameter " + shown(name));
    if (values.by_name.contains(name)) return plain(400, "parameter " + shown(name) + " is given twice");
    if (!value || value->empty()) return plain(400, "parameter " + shown(name) + " needs a value");
    values.by_name.emplace(name, *value);
  }
  return std::nullopt;
}

std::optional<Response> read_page_zone(const QueryValues& values, const ArchiveSource& archive, TimeZone& zone,
                                       std::string& name) {
  if (const std::string_view tz = values.given("tz"); !tz.empty()) {
    if (std::string why = request::read_zone(tz, zone); !why.empty()) return bad_parameter("tz", why);
    name = tz;
  } else if (const PageZone* preset = archive.default_zone()) {
    zone = preset->zone;
    name = preset->name;
  }
  return std::nullopt;
}

Response bad_parameter(std::string_view name, std::string_view why) {
  return plain(400, request::parameter_fault(request::ParameterNaming::query, name, why));
}

std::string shown(std::string_view text) {
  return "'" + visible_text(text) + "'";
}

}  // namespace airtally::serve

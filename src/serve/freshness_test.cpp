/*
 * Pins down the exact text of a record's age, the exact HTML of the freshness paragraph and the
 * place where it is put into a page. The present time and the log summaries are passed in as plain
 * values, so no clock or archive is read. Most expectations compare whole strings, so a change to
 * a word, an attribute or the order of the markup has to be made here too. The UTC cases run on
 * every build; those on Berlin's clock need zone rules and come after them.
 */
#include "serve/freshness.h"

#include <gtest/gtest.h>

#include <vector>

#include "log/zone_database.h"

namespace airtally::serve {
namespace {

using store::LogSummary;

// A log whose records run to `last`, `interval` seconds apart (0: no
// rhythm learnt).
LogSummary log_to(std::string name, std::int64_t last, std::uint32_t interval) {
  LogSummary log;
  log.name = std::move(name);
  // A default LogSummary counts as a log without a record, as the cases below expect, so the count
  // and the span are filled in here.
  log.records = 10;
  log.has_span = true;
  log.first_time = last - 3600;
  log.last_time = last;
  // With 0 the threshold of late_intervals times the interval is 0 too, and the line then leaves
  // out both data-late-after and the late mark.
  log.usual_interval = interval;
  return log;
}

constexpr std::int64_t t_161939 = 1709309979;  // 2024-03-01T16:19:39Z
constexpr std::int64_t t_2230 = 1709332200;    // 2024-03-01T22:30:00Z, 23:30 in Berlin

// The ages sit on both sides of the changes of unit (59 and 60, 86399 and 86400). What is left
// below the second unit is cut off, not rounded: 3725 s is 1 h 2 min with 5 s dropped, and -7300 s
// is 2 h 1 min with 40 s dropped.
TEST(Freshness, AgesAreWordedInTheirTwoLargestUnits) {
  const struct {
    std::int64_t age;
    const char* text;
  } cases[] = {
      {0, "0 s ago"},
      {59, "59 s ago"},
      {60, "1 min ago"},
      {125, "2 min 5 s ago"},
      {3600, "1 h ago"},
      {3725, "1 h 2 min ago"},
      {86399, "23 h 59 min ago"},
      {86400, "1 day ago"},
      {90061, "1 day 1 h ago"},
      {2 * 86400, "2 days ago"},
      {1200 * 86400 + 5, "1,200 days ago"},
      {-30, "30 s ahead of the server's clock"},
      {-7300, "2 h 1 min ahead of the server's clock"},
  };
  for (const auto& c : cases) EXPECT_EQ(age_text(c.age), c.text) << c.age;
}

TEST(Freshness, TheLineSaysWhenTheLastRecordIsFromAndWhetherItIsLate) {
  const bool zones = zone_rules_available();
  const TimeZone berlin = zones ? load_zone("Europe/Berlin").zone : utc_zone();
  // The end of the late span, the same whether it is hidden or shown; only the hidden attribute
  // before it differs. The 5 min is the 300 s interval most cases use, which makes the threshold 3
  // * 300 = 900 s.
  const std::string late_mark =
      ": <strong>late</strong>, no record for over 3 of the newest log's usual intervals (5 min)</span>";
  // Lateness is strict: an age of 900 s is still hidden, 901 s shows the mark. The older log's 60
  // s interval would give a threshold of 180, so the 900 expected there proves that the newest
  // log's is used. The apostrophe is expected as an entity because the age is escaped on its way
  // into the HTML.
  const struct {
    const char* says;
    std::vector<LogSummary> logs;
    std::int64_t now;
    const TimeZone* zone;
    std::string line;
  } cases[] = {
      {"fresh",
       {log_to("a.kx", t_161939, 300)},
       t_161939 + 40,
       &utc_zone(),
       "<p class=\"fresh\" data-age=\"40\" data-late-after=\"900\">Last record 16:19:39 UTC, <span class=\"age\">40 s "
       "ago</span><span "
       "class=\"late\" hidden>" +
           late_mark + ".</p>\n"},
      {"three intervals exactly: not late yet",
       {log_to("a.kx", t_161939, 300)},
       t_161939 + 900,
       &utc_zone(),
       "<p class=\"fresh\" data-age=\"900\" data-late-after=\"900\">Last record 16:19:39 UTC, <span class=\"age\">15 "
       "min ago</span><span "
       "class=\"late\" hidden>" +
           late_mark + ".</p>\n"},
      {"late: the newest log's intervals, not the older's",
       {log_to("old.kx", t_161939 - 86400, 60), log_to("new.kx", t_161939, 300), LogSummary{}},
       t_161939 + 901,
       &utc_zone(),
       "<p class=\"fresh\" data-age=\"901\" data-late-after=\"900\">Last record 16:19:39 UTC, <span class=\"age\">15 "
       "min 1 s ago</span><span "
       "class=\"late\">" +
           late_mark + ".</p>\n"},
      {"another day: the date too",
       {log_to("a.kx", t_161939, 300)},
       t_161939 + 2 * 86400,
       &utc_zone(),
       "<p class=\"fresh\" data-age=\"172800\" data-late-after=\"900\">Last record 2024-03-01 16:19:39 UTC, <span "
       "class=\"age\">2 days "
       "ago</span><span class=\"late\">" +
           late_mark + ".</p>\n"},
      {"no rhythm learnt: never late",
       {log_to("a.kx", t_161939, 0)},
       t_161939 + 3000,
       &utc_zone(),
       "<p class=\"fresh\" data-age=\"3000\">Last record 16:19:39 "
       "UTC, <span class=\"age\">50 min ago</span>.</p>\n"},
      {"ahead of the server's clock",
       {log_to("a.kx", t_161939, 300)},
       t_161939 - 30,
       &utc_zone(),
       "<p class=\"fresh\" data-age=\"-30\" data-late-after=\"900\">Last record 16:19:39 UTC, <span class=\"age\">30 s "
       "ahead of the server&apos;s "
       "clock</span><span class=\"late\" hidden>" +
           late_mark + ".</p>\n"},
      {"no record at all", {}, t_161939, &utc_zone(), "<p class=\"fresh\">No record yet.</p>\n"},
      {"logs without records",
       {LogSummary{}, LogSummary{}},
       t_161939,
       &utc_zone(),
       "<p class=\"fresh\">No record yet.</p>\n"},
      // 22:30 UTC is 23:30 in Berlin; 40 min later Berlin's day is the
      // next, UTC's the same.
      {"UTC's day, with no date",
       {log_to("a.kx", t_2230, 300)},
       t_2230 + 2400,
       &utc_zone(),
       "<p class=\"fresh\" data-age=\"2400\" data-late-after=\"900\">Last record 22:30:00 UTC, <span class=\"age\">40 "
       "min ago</span><span "
       "class=\"late\">" +
           late_mark + ".</p>\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(freshness_line(c.logs, c.now, *c.zone), c.line) << c.says;

  // Has to stay ahead of the Berlin expectations, since berlin is only UTC when there are no
  // rules; the table above has been checked by then.
  if (!zones) GTEST_SKIP() << "this build has no zone rules";
  // The same record and moment as the table's last case, but it is now 00:10 on 2 March in Berlin,
  // so the date appears.
  EXPECT_EQ(freshness_line(std::vector{log_to("a.kx", t_2230, 300)}, t_2230 + 2400, berlin),
            "<p class=\"fresh\" data-age=\"2400\" data-late-after=\"900\">Last record 2024-03-01 23:30:00+01:00, <span "
            "class=\"age\">40 min "
            "ago</span><span class=\"late\">" +
                late_mark + ".</p>\n");
  // In summer, the summer offset.
  EXPECT_NE(freshness_line(std::vector{log_to("a.kx", t_161939 + 120 * 86400, 300)}, t_161939 + 120 * 86400 + 5, berlin)
                .find("Last record 18:19:39+02:00, <span class=\"age\">5 s ago<"),
            std::string::npos);
}

TEST(Freshness, TheLineGoesAfterThePagesLinksAndNowhereElse) {
  Response page{200, "text/html; charset=utf-8", "<body>\n<p class=\"nav\">A · B</p>\n<h1>T</h1>\n"};
  put_freshness(page, "<p class=\"fresh\">X</p>\n");
  EXPECT_EQ(page.body, "<body>\n<p class=\"nav\">A · B</p>\n<p class=\"fresh\">X</p>\n<h1>T</h1>\n");
  // A paragraph without the nav class is no place for the line, so the body must come back
  // unchanged.
  Response other{200, "text/html; charset=utf-8", "<body>\n<p>no links</p>\n"};
  put_freshness(other, "<p class=\"fresh\">X</p>\n");
  EXPECT_EQ(other.body, "<body>\n<p>no links</p>\n");
}

}  // namespace
}  // namespace airtally::serve

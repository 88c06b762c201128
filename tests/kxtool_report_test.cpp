// kxtool report as a user runs it: the site of a small archive (a day
// without logs, a damaged log, hostile names, one base name in two
// folders, "../" in a name) read back file by file: well-formed pages,
// links that resolve inside the folder, nothing from outside, names shown
// as text, totals that are sum's; the folders it refuses and replaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "kxtool_program.h"
#include "log_builder.h"
#include "log_gen/synthetic_log.h"
#include "site_reading.h"
#include "text/decimal_units.h"

namespace airtally {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;
using testing::read_file;
using testing::shell_quote;
using testing::TempDir;

constexpr LogTime april_29 = 704505600;  // 1992-04-29T00:00:00Z
constexpr LogTime day = 86400;

// A day of records, one every 15 minutes.
testing::Bytes day_log(LogTime start, std::uint64_t seed) {
  log_gen::SyntheticLogOptions options;
  options.start = start;
  options.interval = 900;
  options.seed = seed;
  return log_gen::synthetic_log(96, options);
}

// The archive: daily logs from 29 April to 8 May 1992 across a month's
// end, with 1 May missing, 3 May's log cut inside a record, and names a
// page must not trust. The names as given, relative to the folder.
std::vector<std::string> write_archive(const TempDir& dir) {
  struct Log {
    std::string name;
    int day;
  };
  const Log logs[] = {{"logs/04-29.kx", 0},
                      {"logs/04-30.kx", 1},
                      {"logs/05-02.kx", 3},
                      {"logs/05-03.kx", 4},
                      {"<script>alert(1)</script>.kx", 5},
                      {"a&b\"'.kx", 6},
                      {"east/x.kx", 7},
                      {"west/x.kx", 8},
                      {"logs/sub/../05-09.kx", 10}};
  for (const char* folder : {"logs", "logs/sub", "east", "west", "<script>alert(1)<"})
    fs::create_directories(dir.file(folder));
  std::vector<std::string> names;
  for (const Log& log : logs) {
    testing::Bytes bytes =
        day_log(april_29 + day * static_cast<LogTime>(log.day), 7 + static_cast<std::uint64_t>(log.day));
    if (log.day == 4) bytes.resize(50 * 70 + 20);  // damaged: cut inside a body
    testing::write_file(dir.file(log.name), bytes);
    names.push_back(log.name);
  }
  return names;
}

// Runs kxtool with `args` in `folder`, so that names stay as given.
ProgramRun run_in(const TempDir& dir, const std::vector<std::string>& args) {
  const std::string command = "cd " + shell_quote(dir.file("")) + " && " + testing::kxtool_command(args) + " > " +
                              shell_quote(dir.file("out.txt")) + " 2> " + shell_quote(dir.file("err.txt")) +
                              " < /dev/null";
  ProgramRun run;
  const int raw = std::system(command.c_str());
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  run.out = read_file(dir.file("out.txt"));
  run.err = testing::without_cr(read_file(dir.file("err.txt")));
  return run;
}

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& logs) {
  args.insert(args.end(), logs.begin(), logs.end());
  return args;
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The site of the archive, made once for the cases that read it.
class ReportSiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    logs_ = write_archive(dir_);
    made_ = run_in(dir_, with({"report", "-o", "site"}, logs_));
    site_ = dir_.file("site");
  }
  std::string page(const std::string& name) const { return read_file(site_ + "/" + name); }

  TempDir dir_;
  std::vector<std::string> logs_;
  ProgramRun made_;
  std::string site_;
};

TEST_F(ReportSiteTest, TheRunTellsOfTheDamagedLogAndMakesEveryPage) {
  EXPECT_EQ(made_.status, 0) << made_.err;
  EXPECT_EQ(made_.out, "");
  EXPECT_EQ(made_.err,
            "kxtool: logs/05-03.kx: 1 problem, the first at offset 3500; 'kxtool check logs/05-03.kx' lists it\n");
  std::vector<std::string> files = testing::site_files(site_);
  std::sort(files.begin(), files.end());
  std::vector<std::string> pages;
  for (const std::string& file : files)
    if (ends_with(file, ".html")) pages.push_back(file);
  EXPECT_EQ(pages,
            (std::vector<std::string>{"index.html", "log-04-29.html", "log-04-30.html", "log-05-02.html",
                                      "log-05-03.html", "log-05-09.html", "log-a-b.html", "log-script.html",
                                      "log-x-2.html", "log-x.html", "month-1992-04.html", "month-1992-05.html"}));
  EXPECT_EQ(read_file(site_ + "/.kxtool-report"), "kxtool report\n");
  // Nothing but the site: no scratch folder beside it.
  for (const auto& entry : fs::directory_iterator(dir_.file("")))
    EXPECT_EQ(entry.path().filename().string().find(".site"), std::string::npos) << entry.path();
}

TEST_F(ReportSiteTest, PagesAreWellFormedAndLoadNothingFromOutside) {
  ASSERT_EQ(made_.status, 0) << made_.err;
  for (const std::string& file : testing::site_files(site_)) {
    SCOPED_TRACE(file);
    std::string text = page(file);
    if (ends_with(file, ".svg")) {
      const std::string svg_namespace = "xmlns=\"http://www.w3.org/2000/svg\"";
      ASSERT_NE(text.find(svg_namespace), std::string::npos);
      text.erase(text.find(svg_namespace), svg_namespace.size());
      EXPECT_EQ(text.find("href"), std::string::npos);
    }
    for (const char* outside : {"http:", "https:", "file:", "//", "<script", "<SCRIPT", "url(", "@import", "<link"})
      EXPECT_EQ(text.find(outside), std::string::npos) << outside;
    for (const std::string& reference : testing::references(text)) {
      SCOPED_TRACE(reference);
      EXPECT_EQ(reference.find_first_of(":/\\"), std::string::npos);
      EXPECT_EQ(reference.find(".."), std::string::npos);
      const std::string target = reference.substr(0, reference.find('#'));
      const std::string target_text = target.empty() ? text : page(target);
      EXPECT_TRUE(target.empty() || fs::is_regular_file(site_ + "/" + target));
      if (reference.find('#') != std::string::npos) {
        EXPECT_NE(target_text.find(" id=\"" + reference.substr(reference.find('#') + 1) + "\""), std::string::npos);
      }
    }
  }
  KX_REQUIRE_COMMAND("xmllint");
  for (const std::string& file : testing::site_files(site_)) {
    const std::string path = shell_quote(site_ + "/" + file);
    if (ends_with(file, ".html")) {
      EXPECT_EQ(std::system(("xmllint --html --noout " + path).c_str()), 0) << file;
      EXPECT_EQ(std::system(("xmllint --noout " + path).c_str()), 0) << file;  // as XHTML too
    } else if (ends_with(file, ".svg")) {
      EXPECT_EQ(std::system(("xmllint --noout " + path).c_str()), 0) << file;
    }
  }
}

TEST_F(ReportSiteTest, HostileNamesShowAsTheirText) {
  ASSERT_EQ(made_.status, 0) << made_.err;
  const std::string script = page("log-script.html");
  EXPECT_NE(script.find("<h1>&lt;script&gt;alert(1)&lt;/script&gt;.kx</h1>"), std::string::npos);
  EXPECT_NE(page("log-a-b.html").find("<h1>a&amp;b&quot;&apos;.kx</h1>"), std::string::npos);
  // The names are the logs' own, one page each, whatever folder they are in.
  std::map<std::string, std::string> page_of;
  for (const std::string& file : testing::site_files(site_))
    if (file.rfind("log-", 0) == 0 && ends_with(file, ".html")) {
      const std::string html = page(file);
      const std::size_t h1 = html.find("<h1>") + 4;
      page_of[testing::plain_text(html.substr(h1, html.find("</h1>") - h1))] = file;
    }
  std::map<std::string, std::string> expected;
  for (const std::string& log : logs_) expected[log] = page_of[log];
  EXPECT_EQ(page_of, expected);
  EXPECT_EQ(page_of["east/x.kx"], "log-x.html");
  EXPECT_EQ(page_of["west/x.kx"], "log-x-2.html");
}

// The cells of `row` from `first`, as numbers, against sum's row from its
// `from`th field, for the counters the pages' tables show.
void expect_sums(const testing::SiteRow& row, std::size_t first, const std::vector<std::string>& sum_row,
                 std::size_t from) {
  // Records, start, fill and end commands, bytes requested and transmitted, dir requests and bytes.
  const std::pair<std::size_t, std::size_t> columns[] = {{0, 0}, {1, 2},  {2, 1},  {3, 3},
                                                         {4, 7}, {5, 13}, {8, 15}, {9, 16}};
  for (const auto& [cell, field] : columns) {
    ASSERT_LT(first + cell, row.cells.size());
    EXPECT_EQ(testing::digits_of(row.exact[first + cell]), sum_row[from + field]) << row.id << " cell " << cell;
  }
}

// No page names a counter by its key (fill_cmds): each is labelled as the
// pages' tables of totals label it.
TEST_F(ReportSiteTest, EveryPageLabelsTheCountersAsTheTablesDo) {
  ASSERT_EQ(made_.status, 0) << made_.err;
  std::size_t pages = 0;
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(site_)) {
    if (entry.path().extension() != ".html") continue;
    ++pages;
    const std::string html = read_file(entry.path().string());
    for (std::string_view key : counter_names)
      if (key.find('_') != std::string_view::npos) {
        EXPECT_EQ(html.find(key), std::string::npos) << entry.path().filename() << ": " << key;
      }
  }
  EXPECT_GT(pages, 3u);
}

TEST_F(ReportSiteTest, TotalsAreSums) {
  ASSERT_EQ(made_.status, 0) << made_.err;
  // Each log's totals table: records and every counted counter, as sum
  // --by log, under the labels of the pages' other tables.
  const ProgramRun by_log = run_in(dir_, with({"sum", "--by", "log"}, logs_));
  ASSERT_EQ(by_log.status, 0) << by_log.err;
  const auto log_rows = testing::csv_rows(by_log.out);
  ASSERT_EQ(log_rows.size(), logs_.size() + 1);
  const std::map<std::string, std::string> pages = {{"logs/05-03.kx", "log-05-03.html"},
                                                    {"<script>alert(1)</script>.kx", "log-script.html"},
                                                    {"west/x.kx", "log-x-2.html"}};
  for (const auto& row : log_rows)
    if (pages.count(row[0]) != 0) {
      SCOPED_TRACE(row[0]);
      const std::vector<testing::SiteRow> table = testing::table_rows(page(pages.at(row[0])));
      ASSERT_EQ(table.size(), 16u);
      EXPECT_EQ(table[0].cells[0], "Records");
      EXPECT_EQ(testing::digits_of(table[0].exact[1]), row[3]);
      std::size_t at = 1;
      for (std::size_t i = 0; i < counter_count; ++i) {
        if (counter_at(i) == Counter::reserved) continue;
        ASSERT_EQ(log_rows[0][4 + i], counter_names[i]);
        EXPECT_EQ(table[at].cells[0], person_label(counter_at(i)));
        EXPECT_EQ(testing::digits_of(table[at].exact[1]), row[4 + i]);
        // Bytes shown in decimal units, the exact count in the title.
        if (counter_names[i].find("bytes") != std::string_view::npos) {
          EXPECT_EQ(table[at].cells[1], byte_units(std::stoull(row[4 + i]))) << table[at].cells[0];
        }
        ++at;
      }
    }
  // The months on the index and the days on the month pages.
  const ProgramRun by_month = run_in(dir_, with({"sum", "--by", "month"}, logs_));
  const auto month_rows = testing::csv_rows(by_month.out);
  ASSERT_EQ(month_rows.size(), 3u);
  std::vector<testing::SiteRow> index_months;
  for (const testing::SiteRow& row : testing::table_rows(page("index.html")))
    if (row.cells[0].size() == 7 && row.cells[0].rfind("1992-", 0) == 0) index_months.push_back(row);
  ASSERT_EQ(index_months.size(), 2u);
  for (std::size_t m = 0; m < 2; ++m) {
    EXPECT_EQ(index_months[m].cells[0], month_rows[m + 1][0].substr(0, 7));
    expect_sums(index_months[m], 2, month_rows[m + 1], 2);
  }
  const ProgramRun by_day = run_in(dir_, with({"sum", "--by", "day"}, logs_));
  const auto day_rows = testing::csv_rows(by_day.out);
  ASSERT_EQ(day_rows.size(), 10u);
  std::map<std::string, testing::SiteRow> page_days;
  for (const char* month : {"month-1992-04.html", "month-1992-05.html"})
    for (const testing::SiteRow& row : testing::table_rows(page(month)))
      if (!row.id.empty()) page_days[row.id] = row;  // the day rows, not the peaks
  for (std::size_t d = 1; d < day_rows.size(); ++d) {
    const std::string id = "d-" + day_rows[d][0].substr(0, 10);
    ASSERT_EQ(page_days.count(id), 1u) << id;
    expect_sums(page_days[id], 1, day_rows[d], 2);
  }
  EXPECT_NE(page_days["d-1992-05-01"].cells.at(1).find("missing"), std::string::npos);
  EXPECT_EQ(page_days.size(), day_rows.size() - 1 + 2);  // the two missing days added, none else

  // The busiest hour is sum's top hour.
  const ProgramRun top = run_in(dir_, with({"sum", "--by", "hour", "--top", "1"}, logs_));
  const std::string hour = testing::csv_rows(top.out).at(1).at(0);  // 1992-..T14:00:00Z
  const std::string busiest = hour.substr(0, 10) + " " + hour.substr(11, 5) + " to ";
  EXPECT_NE(testing::plain_text(page("index.html")).find("Busiest hour" + busiest), std::string::npos) << busiest;
}

TEST_F(ReportSiteTest, TheCalendarMarksMissingDaysAndDamagedLogs) {
  ASSERT_EQ(made_.status, 0) << made_.err;
  const std::string index = page("index.html");
  EXPECT_NE(index.find("<td class=\"c-missing\" title=\"1992-05-01: no record\">"), std::string::npos);
  EXPECT_NE(index.find("<td class=\"c-missing\" title=\"1992-05-08: no record\">"), std::string::npos);
  EXPECT_NE(index.find("c-damaged\" title=\"1992-05-03: "), std::string::npos);
  // Every day of the span has its cell, and no day outside it.
  std::size_t cells = 0;
  for (std::size_t at = index.find(" title=\"1992-"); at != std::string::npos;
       at = index.find(" title=\"1992-", at + 1))
    ++cells;
  EXPECT_EQ(cells, 11u);  // 29 April to 9 May
  EXPECT_NE(page("month-1992-05.html").find("<tr id=\"d-1992-05-03\" class=\"damaged\">"), std::string::npos);
  EXPECT_NE(page("log-05-03.html").find("logs/05-03.kx:3500: log ends inside a body"), std::string::npos);
}

// The findings on the index are check's: a copy under another name is
// named as one, not as two logs that overlap.
TEST(ReportFindings, ACopyIsNamedAsCheckNamesIt) {
  TempDir dir;
  testing::write_file(dir.file("day.kx"), day_log(april_29, 3));
  testing::write_file(dir.file("copy.kx"), day_log(april_29, 3));
  const ProgramRun check = run_in(dir, {"check", "day.kx", "copy.kx"});
  ASSERT_NE(check.out.find("same content"), std::string::npos) << check.out;
  ASSERT_EQ(run_in(dir, {"report", "-o", "site", "day.kx", "copy.kx"}).status, 0);
  const std::string index = read_file(dir.file("site/index.html"));
  EXPECT_NE(index.find("same content"), std::string::npos);
  EXPECT_EQ(index.find("overlap"), std::string::npos);
}

// The pages count in number: one record, one log, and counts grouped as
// the tables group them.
TEST(ReportFindings, CountsAgreeInNumber) {
  const struct {
    std::uint64_t records;
    std::vector<std::string> shown;  // on the index, the month's page and the log's
  } cases[] = {
      {1, {"1 log, 1 complete record;", "<p>1 complete record from 1 log.</p>", "<p>1 complete record, "}},
      {1500,
       {"1 log, 1,500 complete records;", "<p>1,500 complete records from 1 log.</p>", "<p>1,500 complete records, "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.records);
    TempDir dir;
    log_gen::SyntheticLogOptions options;
    options.start = april_29;
    options.interval = 60;
    testing::write_file(dir.file("day.kx"), log_gen::synthetic_log(c.records, options));
    ASSERT_EQ(run_in(dir, {"report", "-o", "site", "day.kx"}).status, 0);
    const std::string pages[] = {read_file(dir.file("site/index.html")), read_file(dir.file("site/month-1992-04.html")),
                                 read_file(dir.file("site/log-day.html"))};
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NE(pages[i].find(c.shown[i]), std::string::npos) << c.shown[i];
  }
}

// The time a log lost, on its page as check words it, the day no log
// holds in the findings on the index, and the hole as a break in the log's
// chart, whose buckets are the records' own 15 minutes.
TEST(ReportFindings, LostTimeIsNamedAndDrawnAsAGap) {
  KX_REQUIRE_COMMAND("xmllint");
  TempDir dir;
  testing::Bytes damaged = day_log(april_29, 3);
  damaged[40 * 70] = 16;  // the 10:00 record's length field
  testing::write_file(dir.file("day.kx"), damaged);
  testing::write_file(dir.file("may.kx"), day_log(april_29 + 2 * day, 4));
  const ProgramRun made = run_in(dir, {"report", "--resync", "-o", "site", "day.kx", "may.kx"});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_NE(read_file(dir.file("site/log-day.html"))
                .find("day.kx:2800: 70 bytes skipped between 1992-04-29T09:45:00Z and 1992-04-29T10:15:00Z: about 1 "
                      "record, records resume at 2870"),
            std::string::npos);
  EXPECT_NE(read_file(dir.file("site/index.html"))
                .find("gap: 1d 15m with no record, 1992-04-29T23:45:00Z to 1992-05-01T00:00:00Z: about 96 records, "
                      "between day.kx and may.kx; no record on 1992-04-30"),
            std::string::npos);
  const std::string chart = dir.file("site/log-day-bytes.svg");
  EXPECT_NE(read_file(chart).find("day.kx: 95 records, 15 min per point"), std::string::npos);
  const std::string d =
      testing::shell_output("xmllint --xpath 'string((//*[local-name()=\"path\"])[1]/@d)' " + shell_quote(chart));
  EXPECT_EQ(std::count(d.begin(), d.end(), 'M'), 2) << d;
  EXPECT_EQ(std::count(d.begin(), d.end(), 'L'), 93) << d;
}

// A log that cannot be read twice (a pipe, a FIFO) gives its month's hours
// all the same, from its one reading: the same month page and busiest hour
// as the file gives, and no wait for a second reading.
TEST(ReportFindings, ALogReadFromAPipeGivesTheSamePages) {
  TempDir dir;
  testing::write_file(dir.file("day.kx"), day_log(april_29, 3));
  ASSERT_EQ(run_in(dir, {"report", "-o", "file-site", "day.kx"}).status, 0);
  const std::string piped = "cd " + shell_quote(dir.file("")) + " && cat day.kx | timeout 60 env " +
                            testing::kxtool_command({"report", "-o", "pipe-site", "/dev/stdin"}) + " 2>&1; echo $?";
  EXPECT_EQ(testing::shell_output(piped), "0\n");
  const auto without_names = [](std::string text, const std::string& name) {
    for (std::size_t at; (at = text.find(name)) != std::string::npos;) text.erase(at, name.size());
    return text;
  };
  // The month's chart, hour by hour.
  const std::string piped_chart = without_names(read_file(dir.file("pipe-site/month-1992-04-bytes.svg")), "/dev/stdin");
  EXPECT_TRUE(piped_chart == without_names(read_file(dir.file("file-site/month-1992-04-bytes.svg")), "day.kx"));
  EXPECT_NE(piped_chart.find("1 h per point"), std::string::npos);
  // The busiest hour's row of the index.
  const auto busiest_hour = [](const std::string& index) {
    const std::size_t at = index.find("Busiest hour");
    return at == std::string::npos ? std::string() : index.substr(at, index.find("</tr>", at) - at);
  };
  const std::string piped_busiest = busiest_hour(read_file(dir.file("pipe-site/index.html")));
  EXPECT_NE(piped_busiest.find("1992-04-29 09:00 to 10:00 UTC"), std::string::npos) << piped_busiest;
  EXPECT_EQ(piped_busiest, busiest_hour(read_file(dir.file("file-site/index.html"))));
}

// airtally's summary line as the log's page shows it, or "" when it shows
// none.
std::string page_summary_line(const std::string& html) {
  const std::string head = "As airtally's summary line states them</h2>\n";
  const std::size_t at = html.find(head);
  if (at == std::string::npos || html.compare(at + head.size(), 5, "<pre>") != 0) return "";
  const std::size_t from = at + head.size() + 5;
  return testing::plain_text(html.substr(from, html.find("</pre>", from) - from));
}

// What airtally appends to a new CSV file for the log: its header and the
// log's summary line.
std::string airtally_appends(const TempDir& dir, const std::string& log) {
  const std::string csv = dir.file("airtally.csv");
  std::remove(csv.c_str());
  testing::run_reference_airtally(dir, {dir.file(log), "-b", csv});
  return read_file(csv);
}

// Each page says how its logs were read; a log's page shows airtally's
// summary line of it as airtally gives it, whichever the reading, and says
// what recovery found more.
TEST(ReportReading, PagesNameTheReadingAndShowAirtallysLine) {
  TempDir dir;
  testing::write_file(dir.file("clean.kx"), day_log(april_29, 3));
  testing::Bytes damaged = day_log(april_29 + day, 4);  // 30 bytes cut out of record 40
  damaged.erase(damaged.begin() + 40 * 70 + 20, damaged.begin() + 40 * 70 + 50);
  testing::write_file(dir.file("damaged.kx"), damaged);
  // What each reading gives that the other does not, from dump's rows.
  const auto rows_of = [&](const std::vector<std::string>& args) {
    // The rows after the header, the log's name and offset kept.
    std::vector<std::string> rows;
    std::istringstream out(run_in(dir, args).out);
    for (std::string line; std::getline(out, line);) rows.push_back(line);
    if (!rows.empty()) rows.erase(rows.begin());
    return rows;
  };
  const std::vector<std::string> recovered = rows_of({"dump", "damaged.kx"});
  const std::vector<std::string> plain = rows_of({"dump", "--no-resync", "damaged.kx"});
  const auto not_in = [](const std::vector<std::string>& a, const std::vector<std::string>& b) {
    return std::count_if(a.begin(), a.end(), [&](const std::string& row) {
      return !row.empty() && std::find(b.begin(), b.end(), row) == b.end();
    });
  };
  const auto more = not_in(recovered, plain), junk = not_in(plain, recovered);
  ASSERT_GT(more, 0);
  ASSERT_GT(junk, 0);

  const struct {
    const char* what;
    std::vector<std::string> options;
    const char* reading;
  } cases[] = {
      {"by default", {}, "Read with recovery: records whole at their offsets; damage passed over and named"},
      {"with --resync",
       {"--resync"},
       "Read with recovery: records whole at their offsets; damage passed over and named"},
      {"with --no-resync", {"--no-resync"}, "Read as airtally reads (--no-resync)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir.file("site"));
    std::vector<std::string> args = {"report", "-o", "site"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(run_in(dir, with(args, {"clean.kx", "damaged.kx"})).status, 0);
    for (const std::string& file : testing::site_files(dir.file("site")))
      if (ends_with(file, ".html")) {
        SCOPED_TRACE(file);
        EXPECT_NE(read_file(dir.file("site/" + file)).find("<p class=\"reading\">" + std::string(c.reading) + "</p>"),
                  std::string::npos);
      }
    EXPECT_EQ(page_summary_line(read_file(dir.file("site/log-clean.html"))), airtally_appends(dir, "clean.kx"));
    const std::string damaged_page = read_file(dir.file("site/log-damaged.html"));
    EXPECT_EQ(page_summary_line(damaged_page), airtally_appends(dir, "damaged.kx"));
    const std::string found = "Recovery found " + std::to_string(more) + " records more than airtally reads; " +
                              std::to_string(junk) + (junk == 1 ? " junk record" : " junk records") +
                              " airtally counts " + (junk == 1 ? "is" : "are") + " left out.";
    EXPECT_EQ(damaged_page.find(found) != std::string::npos, c.options.empty() || c.options[0] == "--resync")
        << damaged_page;
  }

  // From a pipe, read once: a clean log's line is still airtally's, a
  // damaged one's cannot be had.
  for (const char* log : {"clean.kx", "damaged.kx"}) {
    SCOPED_TRACE(log);
    const std::string piped = "cd " + shell_quote(dir.file("")) + " && cat " + log + " | timeout 60 env " +
                              testing::kxtool_command({"report", "-o", "pipe-site", "/dev/stdin"}) +
                              " > /dev/null 2>&1; echo $?";
    fs::remove_all(dir.file("pipe-site"));
    EXPECT_EQ(testing::shell_output(piped), "0\n");
    const std::string page = read_file(dir.file("pipe-site/log-stdin.html"));
    if (std::string(log) == "clean.kx") {
      EXPECT_EQ(page_summary_line(page), airtally_appends(dir, log));
    } else {
      EXPECT_EQ(page_summary_line(page), "");
      EXPECT_NE(page.find("airtally&apos;s line: not available for a log read from a pipe with damage"),
                std::string::npos)
          << page;
    }
  }
}

// Each log is read once, as it comes, for its page and the month pages
// alike: a log whose file is emptied once report has moved on to the next
// (a FIFO, which report waits at until its writer has emptied the first)
// still gives the site of the same logs left as they were, byte for byte.
// A second reading for the month pages would find nothing to chart.
TEST(ReportFindings, EachLogIsReadOnceForEveryPage) {
  TempDir dir;
  testing::Bytes first = day_log(april_29 + day, 3);  // 30 April and 1 May: two months
  const testing::Bytes second_day = day_log(april_29 + 2 * day, 4);
  first.insert(first.end(), second_day.begin(), second_day.end());
  for (const char* side : {"files", "fifo"}) {
    fs::create_directories(dir.file(side));
    testing::write_file(dir.file(std::string(side) + "/first.kx"), first);
  }
  testing::write_file(dir.file("files/next.kx"), day_log(april_29 + 3 * day, 5));
  testing::write_file(dir.file("next-bytes.kx"), day_log(april_29 + 3 * day, 5));
  // Each site made in its own folder, so that the logs' names are the same.
  const auto report_in = [&](const std::string& side, const std::string& before) {
    return testing::shell_output("cd " + shell_quote(dir.file(side)) + " && " + before + "timeout 60 env " +
                                 testing::kxtool_command({"report", "-o", "site", "first.kx", "next.kx"}) +
                                 " < /dev/null 2>&1; echo $?; wait");
  };
  ASSERT_EQ(report_in("files", ""), "0\n");

  if (testing::shell_output("mkfifo " + shell_quote(dir.file("fifo/next.kx")) + " 2>&1; echo $?") != "0\n")
    GTEST_SKIP() << "no mkfifo";
  // The writer opens the FIFO once report does, which is when report has
  // read first.kx to its end; it empties first.kx before it writes a byte.
  const std::string writer = "exec 3> next.kx; : > first.kx; cat ../next-bytes.kx >&3";
  ASSERT_EQ(report_in("fifo", "{ timeout 60 sh -c " + shell_quote(writer) + " & } && "), "0\n");
  ASSERT_EQ(fs::file_size(dir.file("fifo/first.kx")), 0u);  // it was emptied

  const std::vector<std::string> pages = {"month-1992-04.html", "month-1992-05.html", "month-1992-04-bytes.svg",
                                          "month-1992-05-bytes.svg", "index.html"};
  for (const std::string& page : pages) {
    SCOPED_TRACE(page);
    const std::string from_files = read_file(dir.file("files/site/" + page));
    ASSERT_FALSE(from_files.empty());
    EXPECT_TRUE(read_file(dir.file("fifo/site/" + page)) == from_files);
  }
  EXPECT_EQ(
      testing::shell_output("cd " + shell_quote(dir.file("")) + " && diff -rq files/site fifo/site 2>&1; echo $?"),
      "0\n");
}

// The text of the element with the class `name` ("<p class=\"pager\">...").
std::string element_of(const std::string& html, const std::string& open) {
  const std::size_t at = html.find(open);
  if (at == std::string::npos) return {};
  return html.substr(at, html.find("</p>", at) - at);
}

TEST_F(ReportSiteTest, MonthPagesNameTheirPeaksAndLinkTheirNeighbours) {
  ASSERT_EQ(made_.status, 0) << made_.err;
  // Each month's busiest day and hour are sum's top ones within it.
  const struct {
    const char* page;
    const char* from;
    const char* to;
    const char* previous;
    const char* next;
  } months[] = {{"month-1992-04.html", "1992-04-01", "1992-05-01", nullptr, "month-1992-05.html"},
                {"month-1992-05.html", "1992-05-01", "1992-06-01", "month-1992-04.html", nullptr}};
  for (const auto& month : months) {
    SCOPED_TRACE(month.page);
    const std::string html = page(month.page);
    const std::string text = testing::plain_text(html);
    const auto top = [&](const char* by) {
      const ProgramRun run =
          run_in(dir_, with({"sum", "--by", by, "--top", "1", "--from", month.from, "--to", month.to}, logs_));
      EXPECT_EQ(run.status, 0) << run.err;
      return testing::csv_rows(run.out).at(1).at(0);
    };
    const std::string hour = top("hour"), busiest_day = top("day");
    EXPECT_NE(text.find("Busiest hour" + hour.substr(0, 10) + " " + hour.substr(11, 5) + " to "), std::string::npos)
        << hour;
    EXPECT_NE(html.find("<a href=\"#d-" + busiest_day.substr(0, 10) + "\">"), std::string::npos) << busiest_day;
    const std::string pager = element_of(html, "<p class=\"pager\">");
    EXPECT_EQ(pager.find("Previous month") != std::string::npos, month.previous != nullptr) << pager;
    EXPECT_EQ(pager.find("Next month") != std::string::npos, month.next != nullptr) << pager;
    for (const char* neighbour : {month.previous, month.next})
      if (neighbour != nullptr) {
        EXPECT_NE(pager.find(std::string("href=\"") + neighbour + "\""), std::string::npos);
      }
    for (const std::string& reference : testing::references(pager))
      EXPECT_TRUE(fs::exists(site_ + "/" + reference)) << reference;
  }
  // The days' rows name their weekdays.
  std::map<std::string, std::string> days;
  for (const testing::SiteRow& row : testing::table_rows(page("month-1992-04.html")))
    if (!row.id.empty()) days[row.id] = row.cells.at(0);
  EXPECT_EQ(days["d-1992-04-29"], "Wed 1992-04-29");
  EXPECT_EQ(days["d-1992-04-30"], "Thu 1992-04-30");
}

TEST_F(ReportSiteTest, LogPagesLinkTheLogsBeforeAndAfterThemInTheirOrder) {
  ASSERT_EQ(made_.status, 0) << made_.err;
  const std::vector<std::string> order = {"log-04-29.html", "log-04-30.html",  "log-05-02.html",
                                          "log-05-03.html", "log-script.html", "log-a-b.html",
                                          "log-x.html",     "log-x-2.html",    "log-05-09.html"};
  ASSERT_EQ(order.size(), logs_.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    SCOPED_TRACE(order[i]);
    const std::string pager = element_of(page(order[i]), "<p class=\"pager\">");
    std::vector<std::string> expected;
    if (i > 0) expected.push_back(order[i - 1]);
    if (i + 1 < order.size()) expected.push_back(order[i + 1]);
    EXPECT_EQ(testing::references(pager), expected) << pager;
  }
}

// The site of the records of a range: only the logs with records in it
// have pages and are counted, and the index names the range.
TEST(ReportRange, PagesHoldOnlyTheRecordsInTheRange) {
  TempDir dir;
  const std::vector<std::string> logs = write_archive(dir);
  const ProgramRun made =
      run_in(dir, with({"report", "-o", "site", "--from", "1992-05-02", "--to", "1992-05-04T12:00"}, logs));
  ASSERT_EQ(made.status, 0) << made.err;
  std::vector<std::string> pages;
  for (const std::string& file : testing::site_files(dir.file("site")))
    if (ends_with(file, ".html")) pages.push_back(file);
  std::sort(pages.begin(), pages.end());
  EXPECT_EQ(pages, (std::vector<std::string>{"index.html", "log-05-02.html", "log-05-03.html", "log-script.html",
                                             "month-1992-05.html"}));
  const std::string index = read_file(dir.file("site/index.html"));
  EXPECT_NE(index.find("Covers 1992-05-02 to 1992-05-04T11:59:59Z, UTC."), std::string::npos);
  const ProgramRun sum =
      run_in(dir, with({"sum", "--by", "log", "--from", "1992-05-02", "--to", "1992-05-04T12:00"}, logs));
  std::uint64_t records = 0;
  for (const auto& row : testing::csv_rows(sum.out))
    if (row.size() > 3 && row[0] != "log" && !row[3].empty()) records += std::stoull(row[3]);
  EXPECT_EQ(records, 96u + 50u + 48u);  // a day, the damaged log's whole records, half a day
  EXPECT_NE(testing::plain_text(index).find("3 logs, " + std::to_string(records) + " complete records"),
            std::string::npos);
  // No day, month or log of April, but in check's findings of every log.
  const std::string pages_part = index.substr(0, index.find("<h2>What check finds"));
  EXPECT_EQ(pages_part.find("1992-04"), std::string::npos);
  EXPECT_EQ(pages_part.find("04-29"), std::string::npos);
  const std::string script = testing::plain_text(read_file(dir.file("site/log-script.html")));
  EXPECT_NE(script.find("48 complete records in the site's range, 1992-05-04T00:00:00Z to 1992-05-04T11:45:00Z"),
            std::string::npos)
      << script.substr(0, 600);
}

// In a zone, the site's days are the zone's: 31 March 2024 in Berlin has
// 23 hours, and its records are that day's; times carry their offset.
TEST(ReportZone, DaysAreTheZonesAndTimesCarryTheirOffset) {
  SKIP_WITHOUT_ZONES();
  TempDir dir;
  log_gen::SyntheticLogOptions options;
  options.start = 1711756800;  // 2024-03-30T00:00:00Z
  options.interval = 900;
  options.seed = 5;
  testing::write_file(dir.file("spring.kx"), log_gen::synthetic_log(96 * 3, options));
  const ProgramRun made =
      run_in(dir, {"report", "-o", "site", "--tz", "Europe/Berlin", "--to", "2024-04-01", "spring.kx"});
  ASSERT_EQ(made.status, 0) << made.err;
  std::map<std::string, testing::SiteRow> days;
  for (const testing::SiteRow& row : testing::table_rows(read_file(dir.file("site/month-2024-03.html"))))
    if (!row.id.empty()) days[row.id] = row;
  // From local midnight: 30 March from 01:00 (its first record), 31 March
  // of 23 hours.
  EXPECT_EQ(days["d-2024-03-30"].cells.at(0), "Sat 2024-03-30");
  EXPECT_EQ(days["d-2024-03-30"].cells.at(1), "92");
  EXPECT_EQ(days["d-2024-03-31"].cells.at(0), "Sun 2024-03-31");
  EXPECT_EQ(days["d-2024-03-31"].cells.at(1), "92");
  EXPECT_EQ(days.size(), 2u);  // the range ends at Berlin's 1 April
  const std::string index = read_file(dir.file("site/index.html"));
  EXPECT_NE(index.find("Covers the first record to 2024-03-31, Europe/Berlin."), std::string::npos);
  const std::string log = testing::plain_text(read_file(dir.file("site/log-spring.html")));
  EXPECT_NE(
      log.find("184 complete records in the site's range, 2024-03-30T01:00:00+01:00 to 2024-03-31T23:45:00+02:00"),
      std::string::npos)
      << log.substr(0, 600);
  // The busiest hour names the zone's clock with its offset.
  EXPECT_NE(testing::plain_text(index).find("+0"), std::string::npos);
  // Without --tz, the same log's days are UTC's.
  ASSERT_EQ(run_in(dir, {"report", "-o", "utc", "spring.kx"}).status, 0);
  std::map<std::string, testing::SiteRow> utc_days;
  for (const testing::SiteRow& row : testing::table_rows(read_file(dir.file("utc/month-2024-03.html"))))
    if (!row.id.empty()) utc_days[row.id] = row;
  EXPECT_EQ(utc_days["d-2024-03-31"].cells.at(1), "96");
}

}  // namespace
}  // namespace airtally

// kxtool's metrics as Prometheus takes them, end to end with Debian's
// prometheus and promtool: serve's /metrics linted by promtool and scraped
// by a Prometheus on loopback; dump's OpenMetrics history made into blocks
// by promtool's backfill, whose daily increases must be sum --by day's;
// and the shipped alert rules checked and held to their cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "kxtool_program.h"
#include "log/counters.h"
#include "log_builder.h"
#include "prometheus_run.h"
#include "serve_run.h"

namespace airtally {
namespace {

using testing::LogBuilder;
using testing::ProgramRun;
using testing::Prometheus;
using testing::run_kxtool;
using testing::Server;
using testing::shell_output;
using testing::shell_quote;
using testing::TempDir;

constexpr LogTime first_day = 1709251200;  // 2024-03-01T00:00:00Z

// Counters that vary from record to record, some near the top of 32 bits
// so that the sums pass it.
CounterBlock counters_of(std::mt19937& rng) {
  CounterBlock c;
  for (std::uint32_t& v : c.values)
    v = static_cast<std::uint32_t>(rng() % 50 == 0 ? 4294967295u - rng() % 1000 : rng() % 100000);
  c[Counter::reserved] = 0;
  return c;
}

// Two logs of minute records over three and a half days from first_day:
// the first holds two days (and an early copy of it, its first 50
// records), with bytes skipped after its 100th record and
// 10 minutes without a record, the second the rest; and the newest
// record's time.
struct Station {
  std::string first, second, copy;  // copy: the first day of the first log, an early copy of it
  LogTime last = 0;
};

Station write_station(const TempDir& dir) {
  std::mt19937 rng(7);
  Station s{dir.file("a.kx"), dir.file("b.kx"), dir.file("a-day-1.kx")};
  LogBuilder a;
  for (int i = 0; i < 2880; ++i) {
    if (i == 100) {
      a.raw({1, 2, 3, 4, 5, 6, 7, 8, 9});
      i += 10;
    }
    a.record(first_day + 60 * static_cast<LogTime>(i), counters_of(rng));
  }
  LogBuilder b;
  for (int i = 2880; i < 2880 + 1440 + 720; ++i) {
    s.last = first_day + 60 * static_cast<LogTime>(i);
    b.record(s.last, counters_of(rng));
  }
  testing::write_file(s.first, a.bytes);
  testing::write_file(s.copy, std::vector<std::uint8_t>(a.bytes.begin(), a.bytes.begin() + 50 * 70));
  testing::write_file(s.second, b.bytes);
  return s;
}

// The text after `"key":` in a line of NDJSON, to the next comma or brace.
std::string json_field(const std::string& line, const std::string& key) {
  const std::size_t at = line.find("\"" + key + "\":");
  if (at == std::string::npos) return {};
  const std::size_t start = at + key.size() + 3;
  return line.substr(start, line.find_first_of(",}", start) - start);
}

// The sum of the numbers after every `"key":` in `ndjson`.
std::uint64_t sum_of(const std::string& ndjson, const std::string& key) {
  std::uint64_t sum = 0;
  for (std::size_t at = 0; (at = ndjson.find("\"" + key + "\":", at)) != std::string::npos; ++at)
    sum += std::stoull(json_field(ndjson.substr(at), key));
  return sum;
}

// A Prometheus's value as a whole number (its floats hold these sums exactly).
std::uint64_t whole(const std::string& value) {
  return static_cast<std::uint64_t>(std::stold(value));
}

// What check counts in the station's logs: the records, the problems and
// the records that the problems lost.
struct CheckCounts {
  std::uint64_t records = 0, problems = 0, lost = 0;
};

CheckCounts check_counts(const TempDir& dir, const Station& station) {
  const ProgramRun check =
      run_kxtool(dir, {"check", "--format", "ndjson", station.copy, station.first, station.second});
  const std::size_t totals = check.out.find("{\"kind\":\"totals\"");
  EXPECT_NE(totals, std::string::npos) << check.out;
  if (totals == std::string::npos) return {};
  return {std::stoull(json_field(check.out.substr(totals), "records")), sum_of(check.out, "problem_count"),
          sum_of(check.out, "records_lost")};
}

TEST(KxtoolPrometheus, AlertRulesPassPromtoolAndTheirCases) {
  KX_REQUIRE_COMMAND("promtool");
  const std::string folder = std::string(SOURCE_DIR) + "/contrib/prometheus";
  for (const std::string check : {"check rules kx-alerts.yml", "test rules kx-alerts-test.yml"}) {
    const std::string out =
        shell_output("cd " + shell_quote(folder) + " && promtool " + check + " 2>&1; echo status=$?");
    EXPECT_NE(out.find("SUCCESS"), std::string::npos) << check << ": " << out;
    EXPECT_NE(out.find("status=0"), std::string::npos) << check << ": " << out;
  }
}

TEST(KxtoolPrometheus, ServesMetricsThatPromtoolPassesAndPrometheusScrapes) {
  KX_REQUIRE_COMMAND("promtool");
  KX_REQUIRE_COMMAND("prometheus");
  SKIP_WITHOUT_SERVE();
  TempDir dir;
  const Station station = write_station(dir);
  const std::string db = dir.file("kx.db");
  const ProgramRun import = run_kxtool(dir, {"import", db, station.copy, station.first, station.second});
  ASSERT_EQ(import.status, 0) << import.err;
  const CheckCounts counted = check_counts(dir, station);
  const std::uint64_t records = counted.records, problems = counted.problems, lost = counted.lost;
  ASSERT_EQ(problems, 1u);
  ASSERT_GT(lost, 0u);

  Server serve(dir, {db});
  ASSERT_FALSE(serve.address().empty()) << serve.err();
  const testing::Answer metrics = testing::ask(serve.port(), "GET", "/metrics");
  ASSERT_EQ(metrics.status, 200) << metrics.body;
  EXPECT_TRUE(metrics.has("Content-Type: text/plain; version=0.0.4; charset=utf-8"));
  testing::write_file(dir.file("metrics.txt"), metrics.body);
  EXPECT_EQ(shell_output("promtool check metrics < " + shell_quote(dir.file("metrics.txt")) + " 2>&1; echo status=$?"),
            "status=0\n")
      << metrics.body;
  // The figures, one sample each, without labels.
  for (const auto& [line, why] : std::vector<std::pair<std::string, std::string>>{
           {"kx_records_total " + std::to_string(records), "the records"},
           {"kx_last_record_timestamp_seconds " + std::to_string(station.last), "the newest record"},
           {"kx_logs 2", "the logs"},
           {"kx_record_interval_seconds 60", "the newest log's interval"},
           {"kx_problems_total 1", "the skip"},
           {"kx_records_lost_total " + std::to_string(lost), "what the skip lost, as check counts it"}})
    EXPECT_NE(metrics.body.find("\n" + line + "\n"), std::string::npos) << why << ":\n" << metrics.body;

  // Each counter's sum as sum --db gives it: the logs lie in one year.
  const ProgramRun year = run_kxtool(dir, {"sum", "--db", db, "--by", "year", "--format", "ndjson"});
  ASSERT_EQ(year.status, 0) << year.err;
  for (std::size_t i = 0; i < counter_count; ++i) {
    if (counter_metric_names[i].empty()) continue;
    EXPECT_NE(metrics.body.find("\n" + std::string(counter_metric_names[i]) + " " +
                                json_field(year.out, std::string(counter_table[i].name)) + "\n"),
              std::string::npos)
        << counter_table[i].name << ":\n"
        << metrics.body;
  }

  Prometheus prometheus(dir,
                        "global:\n  scrape_interval: 1s\nscrape_configs:\n  - job_name: kx\n    static_configs:\n"
                        "      - targets: ['" +
                            serve.address() + "']\n",
                        dir.file("tsdb"));
  ASSERT_TRUE(prometheus.ready()) << prometheus.log();
  std::optional<std::map<std::string, std::string>> held;
  for (int i = 0; i < 150 && (!held || held->size() < 2); ++i) {
    held = prometheus.query("{__name__=~\"kx_records_total|kx_last_record_timestamp_seconds\"}");
    if (!held || held->size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(held && held->size() == 2) << prometheus.log();
  EXPECT_EQ(whole((*held)["kx_records_total"]), records);
  EXPECT_EQ(whole((*held)["kx_last_record_timestamp_seconds"]), static_cast<std::uint64_t>(station.last));
  EXPECT_EQ(serve.end(SIGTERM), 0) << serve.err();
}

TEST(KxtoolPrometheus, BackfilledHistoryGivesEachDaysSum) {
  KX_REQUIRE_COMMAND("promtool");
  KX_REQUIRE_COMMAND("prometheus");
  TempDir dir;
  const Station station = write_station(dir);
  const std::string history = dir.file("history.om");
  const ProgramRun dump =
      run_kxtool(dir, {"dump", "--format", "openmetrics", station.copy, station.first, station.second}, history);
  ASSERT_EQ(dump.status, 0) << dump.err;
  const std::string blocks = dir.file("tsdb");
  const std::string made = shell_output("promtool tsdb create-blocks-from openmetrics " + shell_quote(history) + " " +
                                        shell_quote(blocks) + " > /dev/null 2>&1; echo status=$?");
  ASSERT_EQ(made, "status=0\n") << testing::read_file(history).substr(0, 4000);
  // Old blocks kept: the data is years older than the retention's default.
  Prometheus prometheus(dir, "global:\n  scrape_interval: 1m\n", blocks, {"--storage.tsdb.retention.time=100y"});
  ASSERT_TRUE(prometheus.ready()) << prometheus.log();

  // Every counter's series at a time: the newest sample at or before it,
  // within the 5 minutes that an instant query looks back.
  const auto totals_at = [&](LogTime t) {
    const std::string time = std::to_string(t - 1) + ".999";
    std::optional<std::map<std::string, std::string>> got = prometheus.query("{__name__=~\"kx_.+_total\"}", time);
    EXPECT_TRUE(got) << prometheus.log();
    return got.value_or(std::map<std::string, std::string>{});
  };
  const ProgramRun sum =
      run_kxtool(dir, {"sum", "--by", "day", "--format", "ndjson", station.copy, station.first, station.second});
  ASSERT_EQ(sum.status, 0) << sum.err;
  std::vector<std::string> days;
  for (std::size_t at = 0, end; (end = sum.out.find('\n', at)) != std::string::npos; at = end + 1)
    days.push_back(sum.out.substr(at, end - at));
  ASSERT_EQ(days.size(), 4u) << sum.out;
  // The series that sum's columns are, by sum's names.
  std::vector<std::pair<std::string, std::string>> series = {{"records", "kx_records_total"}};
  for (std::size_t i = 0; i < counter_count; ++i)
    if (!counter_metric_names[i].empty())
      series.emplace_back(std::string(counter_table[i].name), std::string(counter_metric_names[i]));
  std::map<std::string, std::string> before;  // nothing before the first day
  for (std::size_t d = 0; d < days.size(); ++d) {
    // The last day ends with the records.
    const std::map<std::string, std::string> after =
        totals_at(std::min(first_day + 86400 * static_cast<LogTime>(d + 1), station.last + 1));
    for (const auto& [column, metric] : series) {
      ASSERT_TRUE(after.contains(metric)) << metric;
      const std::uint64_t increase = whole(after.at(metric)) - (before.contains(metric) ? whole(before.at(metric)) : 0);
      EXPECT_EQ(std::to_string(increase), json_field(days[d], column)) << "day " << d << ", " << metric;
    }
    before = after;
  }
  // The skip's problem and its records lost, as check counts them, from
  // the first log's end on.
  const CheckCounts counted = check_counts(dir, station);
  const std::map<std::string, std::string> end = totals_at(station.last + 1);
  const std::optional<std::map<std::string, std::string>> interval =
      prometheus.query("kx_record_interval_seconds", std::to_string(station.last));
  ASSERT_TRUE(interval) << prometheus.log();
  EXPECT_EQ(interval->at("kx_record_interval_seconds"), "60");
  EXPECT_EQ(end.at("kx_problems_total"), std::to_string(counted.problems));
  EXPECT_EQ(end.at("kx_records_lost_total"), std::to_string(counted.lost));
  EXPECT_EQ(whole(end.at("kx_records_total")), counted.records);
}

}  // namespace
}  // namespace airtally

// sum --format table as a person reads it at an 80-column terminal: every
// line fits, each part's numbers end under their labels, numbers are
// grouped by thousands, and read back the table holds the CSV's values,
// row by row and column by column (but the end of each period).
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "kxtool_program.h"
#include "log_builder.h"

namespace airtally {
namespace {

using testing::ProgramRun;
using testing::run_kxtool;
using testing::TempDir;

// Sets COLUMNS for its life.
class Columns {
 public:
  explicit Columns(const char* width) { setenv("COLUMNS", width, 1); }
  ~Columns() { unsetenv("COLUMNS"); }
  Columns(const Columns&) = delete;
  Columns& operator=(const Columns&) = delete;
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// A cell of a line and where it ends.
struct Cell {
  std::string text;
  std::size_t end;  // one past its last character
};

// The cells of a line, apart where `spaces` or more spaces stand.
std::vector<Cell> cells_of(const std::string& line, std::size_t spaces) {
  std::vector<Cell> cells;
  std::size_t at = 0;
  while (at < line.size()) {
    std::size_t end = at;
    while (end < line.size()) {
      const std::size_t run = line.find_first_not_of(' ', end);
      const std::size_t gap = (run == std::string::npos ? line.size() : run) - end;
      if (line[end] == ' ' && gap >= spaces) break;
      end = line[end] == ' ' ? end + gap : end + 1;
    }
    cells.push_back({line.substr(at, end - at), end});
    const std::size_t next = line.find_first_not_of(' ', end);
    at = next == std::string::npos ? line.size() : next;
  }
  return cells;
}

std::vector<std::string> csv_fields(const std::string& line) {
  std::vector<std::string> fields(1);
  for (const char c : line) {
    if (c == ',')
      fields.emplace_back();
    else
      fields.back() += c;
  }
  return fields;
}

struct TableCase {
  const char* what;
  std::vector<std::string> args;  // sum's, without --format
};

TEST(KxtoolSumTable, AtEightyColumnsEveryLineFitsColumnsLineUpAndValuesAreTheCsvs) {
  TempDir dir;
  const std::string log = dir.file("big.kx"), db = dir.file("kx.db");
  // Two days of minute records, counters often near the top of 32 bits:
  // sums of thirteen digits, wider than their labels.
  testing::write_file(log, testing::hour_crossing_records(1709251200, 60, 2880, 7));
  const bool have_import = testing::kxtool_exe() == nullptr;
  if (have_import) {
    ASSERT_EQ(run_kxtool(dir, {"import", db, log}).status, 0);
  }
  const TableCase cases[] = {
      {"by day", {"sum", "--by", "day", log}},
      {"by hour of day", {"sum", "--by", "hour-of-day", log}},
      {"per minute", {"sum", "--by", "hour", "--per", "minute", log}},
      {"archive", {"sum", "--db", db, "--by", "day"}},
  };
  const std::regex number(R"(\d{1,3}(,\d{3})*(\.\d+)?|-)");
  const Columns columns("80");
  for (const TableCase& c : cases) {
    if (c.args[1] == "--db" && !have_import) continue;
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 1, {"--format", "table"});
    const ProgramRun table = run_kxtool(dir, args);
    args[2] = "csv";
    const ProgramRun csv = run_kxtool(dir, args);
    ASSERT_EQ(table.status, 0) << table.err;
    ASSERT_EQ(csv.status, 0) << csv.err;
    const std::vector<std::string> csv_lines = lines_of(csv.out);
    const std::vector<std::string> lines = lines_of(table.out);

    // The parts: a heading, a rule of dashes under it, then one line per row.
    std::vector<std::string> labels;
    std::vector<std::vector<std::string>> values(csv_lines.size() - 1);
    std::size_t parts = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_LE(lines[i].size(), 80u) << lines[i];
      if (i + 1 >= lines.size() || lines[i + 1].empty() || lines[i + 1].find_first_not_of('-') != std::string::npos)
        continue;
      ++parts;
      const std::vector<Cell> heading = cells_of(lines[i], 2);
      for (std::size_t h = parts == 1 ? 0 : 1; h < heading.size(); ++h) labels.push_back(heading[h].text);
      std::size_t row = 0;
      for (i += 2; i < lines.size() && !lines[i].empty(); ++i, ++row) {
        EXPECT_LE(lines[i].size(), 80u) << lines[i];
        const std::vector<Cell> cells = cells_of(lines[i], 1);
        ASSERT_EQ(cells.size(), heading.size()) << lines[i];
        ASSERT_LT(row, values.size()) << lines[i];
        for (std::size_t k = 0; k < cells.size(); ++k) {
          if (k == 0) {
            // The row's first column starts every part; it is on the left.
            EXPECT_EQ(lines[i].substr(0, cells[0].text.size()), cells[0].text);
            if (parts == 1) values[row].push_back(cells[0].text);
            continue;
          }
          // A number ends where its label does, grouped by thousands.
          EXPECT_EQ(cells[k].end, heading[k].end) << lines[i] << "\n" << lines[0];
          EXPECT_TRUE(std::regex_match(cells[k].text, number)) << cells[k].text;
          std::string plain;
          for (const char ch : cells[k].text)
            if (ch != ',' && ch != '-') plain += ch;
          values[row].push_back(plain);
        }
      }
      EXPECT_EQ(row, values.size()) << "every part has every row";
    }
    EXPECT_GT(parts, 1u) << "the columns do not fit 80, so the table is stacked";
    // Read back, the table is the CSV but the periods' ends.
    std::vector<std::string> header = csv_fields(csv_lines[0]);
    const bool periods = header[1] == "end";
    if (periods) header.erase(header.begin() + 1);
    EXPECT_EQ(labels.size(), header.size());
    for (std::size_t row = 0; row < values.size(); ++row) {
      std::vector<std::string> fields = csv_fields(csv_lines[row + 1]);
      if (periods) fields.erase(fields.begin() + 1);
      EXPECT_EQ(values[row], fields) << csv_lines[row + 1];
    }
  }
}

// Labels are the report's words, and the caption says what --per makes of
// the numbers; a wide terminal takes them all in one part.
TEST(KxtoolSumTable, LabelsAreWordsAndAWideTerminalTakesEveryColumn) {
  TempDir dir;
  const std::string log = dir.file("big.kx");
  testing::write_file(log, testing::hour_crossing_records(1709251200, 60, 1440, 3));
  const Columns columns("400");
  const ProgramRun run = run_kxtool(dir, {"sum", "--format", "table", "--per", "hour", log});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = lines_of(run.out);
  ASSERT_GE(lines.size(), 5u) << run.out;
  EXPECT_EQ(lines[0], "Each counter per hour of the time its row's records cover (Covered s)");
  const std::vector<Cell> heading = cells_of(lines[2], 2);
  ASSERT_EQ(heading.size(), 19u) << lines[2];
  EXPECT_EQ(heading[0].text, "Start");
  EXPECT_EQ(heading[1].text, "Records");
  EXPECT_EQ(heading[2].text, "Covered s");
  EXPECT_EQ(heading[9].text, "Bytes requested");
  EXPECT_EQ(heading[18].text, "Dir bytes transmitted");
  std::size_t rules = 0;
  for (const std::string& line : lines) rules += !line.empty() && line.find_first_not_of('-') == std::string::npos;
  EXPECT_EQ(rules, 1u) << "one part\n" << run.out;
}

}  // namespace
}  // namespace airtally

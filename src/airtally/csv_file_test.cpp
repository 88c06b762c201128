// The summary line appended to the CSV file on disk: the header only from
// the run that creates the file, and failures told apart.
#include "airtally/csv_file.h"

#include <gtest/gtest.h>

#include "render/csv_summary.h"
#include "temp_dir.h"

namespace airtally {
namespace {

using testing::read_file;
using testing::TempDir;

// Each counter holds its own position plus one, so any mix-up of columns shows.
CounterBlock numbered_block() {
  CounterBlock b;
  for (std::size_t i = 0; i < counter_count; ++i) b.values[i] = static_cast<std::uint32_t>(i + 1);
  return b;
}

TEST(WriteCsvSummary, HeaderOnlyWhenThisRunCreatesTheFile) {
  TempDir dir;
  const std::string path = dir.file("sums.csv");
  const std::string line = "33738.4167,2,1,3,4,5,6,7,13,8,9,12,11,10,15,16\n";
  for (int run = 0; run < 3; ++run)
    ASSERT_EQ(write_csv_summary(path.c_str(), 705837600, LogGeneration::current, numbered_block()),
              CsvOutcome::written);
  EXPECT_EQ(read_file(path), csv_header + line + line + line);
}

TEST(WriteCsvSummary, ExistingEmptyFileGetsNoHeader) {
  TempDir dir;
  const std::string path = dir.file("empty.csv");
  testing::write_file(path, std::string());
  ASSERT_EQ(write_csv_summary(path.c_str(), 0, LogGeneration::current, {}), CsvOutcome::written);
  EXPECT_EQ(read_file(path), "25569.0000,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n");
}

TEST(WriteCsvSummary, FailuresAreReported) {
  TempDir dir;
  EXPECT_EQ(write_csv_summary(dir.file("missing/sums.csv").c_str(), 0, LogGeneration::current, {}),
            CsvOutcome::cannot_open);
  EXPECT_EQ(write_csv_summary(dir.file("").c_str(), 0, LogGeneration::current, {}), CsvOutcome::cannot_open);
  EXPECT_EQ(write_csv_summary("/dev/full", 0, LogGeneration::current, {}), CsvOutcome::cannot_write);
}

}  // namespace
}  // namespace airtally

// kxtool import of a log whose bytes the archive holds under another name:
// not added, its line naming the stored log; --keep-copies adds it.
#include <gtest/gtest.h>

#include "kxtool_program.h"
#include "log_builder.h"

namespace airtally {
namespace {

using testing::Bytes;
using testing::LogBuilder;
using testing::ProgramRun;
using testing::run_kxtool;
using testing::TempDir;

TEST(KxtoolImportCopies, ACopyIsNotAdded) {
  if (!testing::have_command("sqlite3")) GTEST_SKIP() << testing::not_installed("sqlite3");
  TempDir dir;
  const std::string a = dir.file("a.kx"), b = dir.file("b.kx"), db = dir.file("archive.db");
  LogBuilder log;
  for (LogTime t = 0; t < 1440; ++t) log.record(705801600 + 60 * t, CounterBlock{});
  testing::write_file(a, log.bytes);
  testing::write_file(b, log.bytes);
  const ProgramRun run = run_kxtool(dir, {"import", db, a, b});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, a + ": added 1440 records, 1440 in all\n" + b + ": a copy of " + a + ", not added\n");
  EXPECT_EQ(testing::shell_output("sqlite3 " + testing::shell_quote(db) + " 'SELECT count(*) FROM records'"), "1440\n");
  // Given again, it is still a copy; with --keep-copies it is added.
  EXPECT_EQ(run_kxtool(dir, {"import", db, b}).out, b + ": a copy of " + a + ", not added\n");
  EXPECT_EQ(run_kxtool(dir, {"import", "--keep-copies", db, b}).out, b + ": added 1440 records, 1440 in all\n");
}

}  // namespace
}  // namespace airtally

// The archive as serve reads it: the change mark moves with every commit
// that another connection (an import) makes, and only then.
#include "serve/archive_view.h"

#include <gtest/gtest.h>

#include "store/archive_db.h"
#include "temp_dir.h"

namespace airtally::serve {
namespace {

using testing::TempDir;

// Commits, through an import's own connection, a log of `records` records
// under `name`.
void commit_log(store::ArchiveDb& db, const std::string& name, std::uint64_t records) {
  ASSERT_FALSE(db.begin().failed());
  std::int64_t id = 0;
  ASSERT_FALSE(db.add_log(name, id).failed());
  store::ArchiveLogRow row;
  row.size = 68 * records;
  row.records = records;
  ASSERT_FALSE(db.update_log(id, row).failed());
  ASSERT_FALSE(db.commit().failed());
}

TEST(ArchiveView, ChangeMarkMovesWithEachCommitOfAnotherConnectionAlone) {
  TempDir dir;
  const std::string path = dir.file("kx.db");
  store::ArchiveDb importing;
  ASSERT_FALSE(importing.open(path).failed());
  ArchiveView view;
  ASSERT_EQ(view.open(path), "");

  std::string first, again;
  ASSERT_EQ(view.change_mark(first), "");
  EXPECT_NE(first.find('.'), std::string::npos) << first;
  EXPECT_EQ(first.find_first_not_of("0123456789."), std::string::npos) << first;
  ASSERT_EQ(view.change_mark(again), "");
  EXPECT_EQ(again, first);
  // Reading the logs is no change.
  std::vector<LogSummary> logs;
  ASSERT_EQ(ArchiveRead(view, {}).logs(logs), "");
  ASSERT_EQ(view.change_mark(again), "");
  EXPECT_EQ(again, first);

  commit_log(importing, "a.kx", 3);
  std::string second;
  ASSERT_EQ(view.change_mark(second), "");
  EXPECT_NE(second, first);
  ASSERT_EQ(ArchiveRead(view, {}).logs(logs), "");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].records, 3u);
  commit_log(importing, "b.kx", 1);
  std::string third;
  ASSERT_EQ(view.change_mark(third), "");
  EXPECT_NE(third, second);
  EXPECT_NE(third, first);

  // A view opened again gives marks of its own, though nothing changed.
  ArchiveView reopened;
  ASSERT_EQ(reopened.open(path), "");
  std::string other;
  ASSERT_EQ(reopened.change_mark(other), "");
  EXPECT_NE(other, third);
}

}  // namespace
}  // namespace airtally::serve

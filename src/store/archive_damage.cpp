#include "store/archive_damage.h"

#include <sqlite3.h>

#include <algorithm>

#include "store/archive_columns.h"
#include "store/archive_sums.h"

namespace airtally::store {

ArchiveError damaged_logs(ArchiveSums& archive, std::vector<DamagedLog>& logs) {
  logs.clear();
  // The first problem is the one at the least offset, as check lists them.
  // Holes are stored with the problems, as check lists them, but are no
  // damage of the bytes: a sum over the logs does not name them.
  const char* sql =
      "SELECT log_id, problems - (SELECT count(*) FROM problems WHERE problems.log_id = logs.log_id AND kind = "
      "'hole'), resync, (SELECT min(offset) FROM problems WHERE problems.log_id = logs.log_id AND kind != 'hole') "
      "FROM logs WHERE problems > 0 ORDER BY name";
  sqlite3_stmt* s = nullptr;
  int code = sqlite3_prepare_v2(archive.connection(), sql, -1, &s, nullptr);
  if (code != SQLITE_OK) return archive.failure(code);
  const std::vector<SummedLog>& summed = archive.logs();
  while ((code = sqlite3_step(s)) == SQLITE_ROW) {
    const std::int64_t log_id = sqlite3_column_int64(s, 0);
    const auto log =
        std::find_if(summed.begin(), summed.end(), [log_id](const SummedLog& l) { return l.log_id == log_id; });
    const std::optional<std::int64_t> first = number_column(s, 3, 0, INT64_MAX);
    if (log == summed.end() || !first) continue;
    logs.push_back({log->name, count_column(s, 1), static_cast<std::uint64_t>(*first), count_column(s, 2) != 0});
  }
  sqlite3_finalize(s);
  if (code != SQLITE_DONE) return archive.failure(code);
  return {};
}

}  // namespace airtally::store

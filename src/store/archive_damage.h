// The damage an archive's logs were imported with, as a sum over the logs
// themselves would tell it: for each log that met problems, how many and
// where the first was, from the logs table and the problems kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/archive_db.h"

namespace airtally::store {

class ArchiveSums;

// A log stored with problems: its name as given to import, the problems
// its reading met, the offset of the first, and whether it was read with
// --resync (for the check that lists them).
struct DamagedLog {
  std::string name;
  std::uint64_t problems = 0;
  std::uint64_t first_offset = 0;
  bool resync = false;
  bool operator==(const DamagedLog&) const = default;
};

// The logs that `archive` (open) sums and that were stored with problems,
// in the order it sums them (by name). A log whose count of problems is
// kept without a problem's row (no offset to name) is left out.
ArchiveError damaged_logs(ArchiveSums& archive, std::vector<DamagedLog>& logs);

}  // namespace airtally::store

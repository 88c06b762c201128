// kxtool's archive schema: the tables, index and view of a database that
// `kxtool import` fills, and the marks that tell such a database from any
// other SQLite file.
#pragma once

#include <cstdint>
#include <string>

namespace airtally::store {

// PRAGMA application_id of every kxtool archive ("KXDB").
inline constexpr std::int32_t archive_application_id = 0x4B584442;

// PRAGMA user_version: the schema's version. A later kxtool that changes
// the schema raises it; this one refuses a database of a later version.
inline constexpr std::int32_t archive_schema_version = 1;

// The statements that make the schema in an empty database, run in one
// transaction: logs, records (every counter an INTEGER holding the
// unsigned value), problems, the time index and the view `dump`, whose
// columns and values are kxtool dump's.
std::string archive_schema_sql();

}  // namespace airtally::store

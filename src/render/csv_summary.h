// The dated CSV summary line of a log's totals, as a spreadsheet reads it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "log/log_record.h"
#include "log/generation.h"

namespace airtally {

// The CSV file's column names, written once when the run creates the file.
inline constexpr const char* csv_header =
    "date,Start Cmds,Hole Fills,End Cmds,No -2,No -1,No -3,Bytes requested,"
    "Bytes transmitted,Overwritten,Too old,Ended,Fopen Error,PFH Error,"
    "Dir Requests,Bytes of Dirs Txd\n";

// The spreadsheet serial date (days since 1899-12-30, UTC) of a LogTime.
double serial_date(LogTime time);

// The summary text of one run: the header first when `with_header`, then the
// date of `last_time` and the totals; early logs report no overwritten and
// too-old bytes.
std::string csv_summary_text(bool with_header, LogTime last_time,
                             LogGeneration generation,
                             const CounterBlock& totals);

}  // namespace airtally

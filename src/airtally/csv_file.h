// The CSV file on disk: one summary appended per run, safe when many runs
// share the file at once.
#pragma once

#include <string>

#include "log/generation.h"
#include "log/log_record.h"

namespace airtally {

// How appending the summary went.
enum class CsvOutcome {
  written,       // the whole text reached the file
  cannot_open,   // the file could neither be created nor opened to append
  cannot_write,  // the text could not be written out in full
};

// Writes `first_text` (header and line) when this call creates the file at
// `path`, and appends `line` when the file exists. A new file never shows
// without its header, and each text goes out in one write at the file's
// end, so concurrent runs leave one header and whole lines. Line ends are
// the host's text line ends.
CsvOutcome append_summary(const char* path, const std::string& first_text, const std::string& line);

// Appends the summary line to the CSV file at `path`, with the header first
// when this run creates the file. A new file appears with its header and
// line already in it, and later lines go out in one append each, so any
// number of concurrent runs on one file leave one header and whole lines.
CsvOutcome write_csv_summary(const char* path, LogTime last_time, LogGeneration generation, const CounterBlock& totals);

}  // namespace airtally

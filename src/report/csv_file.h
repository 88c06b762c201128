// The CSV file on disk: one summary appended per run, safe when many runs
// share the file at once.
#pragma once

#include <string>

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
CsvOutcome append_summary(const char* path, const std::string& first_text,
                          const std::string& line);

}  // namespace airtally

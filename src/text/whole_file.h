// Files written whole: the text goes to a scratch file beside the path and
// is put in place only once it is all there, so that no reader ever sees
// a half-written file at the path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace airtally {

// How putting a file in place went.
enum class WholeFile {
  written,      // the path now holds the text
  exists,       // create_whole_file: the path exists, and is left as it was
  unsupported,  // create_whole_file: no hard links on this file system
  failed,       // the text could not be written; `error` says why
};

// Creates `path` holding `text`, never replacing what is there: the scratch
// file is hard-linked into place, which fails when the path exists.
WholeFile create_whole_file(const std::string& path, std::string_view text, int& error);

// Makes `path` hold `text`, replacing what is there in one step; the new
// file gets the permission bits `mode` when given (POSIX), the default
// ones for a new file otherwise. On failure the path is left as it was.
WholeFile replace_whole_file(const std::string& path, std::string_view text, std::optional<unsigned> mode, int& error);

}  // namespace airtally

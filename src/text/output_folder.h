// A folder of files that a program makes and may later replace whole, such
// as report's site: by the rule for output paths, a symbolic link is
// followed and its target replaced; a folder that holds the program's
// marker file is replaced whole, and anything else at the path is refused.
// The new folder is built beside the old one and swapped in by renames,
// so that a reader sees the old folder or the new one, never half of one.
#pragma once

#include <string>
#include <string_view>

#include "text/file_writer.h"
#include "text/output_path.h"

namespace airtally {

// Where a folder goes and whether it may be made there.
struct FolderTarget {
  std::string folder;    // the path, or the end of its chain of links
  bool exists = false;   // a folder made before, to be replaced
  bool foreign = false;  // something is there that the program did not make: refused
  OutputError error;     // the path cannot be looked at
};

// Follows `path` through its links and says what is at its end: nothing,
// a folder with the file `marker` (a regular file that begins with
// `marker_text`), or something else.
FolderTarget find_output_folder(const std::string& path, std::string_view marker, std::string_view marker_text);

// Files written into one folder, by name.
class FileSet {
 public:
  // Writes `text` as the file `name` (a plain name, no folder in it).
  virtual OutputError write_file(const std::string& name, std::string_view text) = 0;

 protected:
  ~FileSet() = default;
};

// The new folder, built as a scratch folder beside the target; put in
// place by commit(), or removed with everything in it if never committed.
class ScratchFolder final : public FileSet {
 public:
  // Makes the scratch folder for `target` (found by find_output_folder),
  // locked for this run's life, once the scratch folders that killed runs
  // left for the same target are removed; `error()` tells when it could
  // not be made.
  explicit ScratchFolder(const FolderTarget& target);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const OutputError& error() const { return error_; }
  OutputError write_file(const std::string& name, std::string_view text) override;
  // Writes the marker, then swaps the folder in for the target's old one
  // (which is then removed) or renames it to the target.
  OutputError commit(std::string_view marker, std::string_view marker_text);

 private:
  FolderTarget target_;
  std::string scratch_;
  ScratchLock lock_;  // held while this run builds and puts in place the folder
  int mode_ = -1;     // the permission bits of the folder replaced, when there is one
  bool committed_ = false;
  OutputError error_;
};

}  // namespace airtally

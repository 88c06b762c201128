/*
 * Answers requests from an archive and reports faults as text, an empty string meaning success.
 * Each answer gets its own ArchiveRead, whose queries first go through begin() and then to the one
 * snapshot it opened.
 */
#include "serve/archive_view.h"

namespace airtally::serve {

std::string ArchiveView::open(const std::string& path) {
  // A fault here ends the check before a snapshot is tried; begin() later takes its path from this
  // same watch.
  if (store::ArchiveError e = changes_.open(path); e.failed()) return e.reason;
  // The checks that each answer's read makes again.
  store::ArchiveSnapshot first;
  return first.open(path).reason;
}

// The flag is set before the attempt, so a failed open is not tried again and later calls in the
// answer give the same reason.
const std::string& ArchiveRead::begin() {
  if (!begun_) {
    begun_ = true;
    fault_ = snapshot_.open(view_.path(), bound_).reason;
  }
  return fault_;
}

// The result is emptied before the open, so a fault leaves no earlier rows with the caller.
std::string ArchiveRead::logs(std::vector<LogSummary>& found) {
  found.clear();
  if (const std::string& why = begin(); !why.empty()) return why;
  return snapshot_.logs(found).reason;
}

std::string ArchiveRead::sum(const store::ArchiveSumQuery& query, store::ArchiveSumRows& rows) {
  rows = {};
  if (const std::string& why = begin(); !why.empty()) return why;
  return snapshot_.sum(query, rows).reason;
}

// When the snapshot cannot be opened, the visitor is not called.
std::string ArchiveRead::hours(std::vector<LogSummary>& found, std::int64_t from, std::int64_t to,
                               const HourVisitor& visit) {
  found.clear();
  if (const std::string& why = begin(); !why.empty()) return why;
  return snapshot_.hours(found, from, to, visit).reason;
}

std::string ArchiveRead::quarters(std::vector<LogSummary>& found, std::int64_t from, std::int64_t to,
                                  const HourVisitor& visit) {
  found.clear();
  if (const std::string& why = begin(); !why.empty()) return why;
  return snapshot_.quarters(found, from, to, visit).reason;
}

std::string ArchiveRead::problems(std::vector<ProblemSummary>& found) {
  found.clear();
  if (const std::string& why = begin(); !why.empty()) return why;
  return snapshot_.problems(found).reason;
}

std::string ArchiveRead::tally(RecordTally& found) {
  found = {};
  if (const std::string& why = begin(); !why.empty()) return why;
  return snapshot_.tally(found).reason;
}

std::string ArchiveRead::records(std::vector<LogSummary>& found, std::int64_t from, std::int64_t to,
                                 const RecordVisitor& visit) {
  found.clear();
  if (const std::string& why = begin(); !why.empty()) return why;
  return snapshot_.records(found, from, to, visit).reason;
}

// Unlike the other reads, this leaves the caller's findings untouched when the open fails.
std::string ArchiveRead::checked_logs(ArchiveFindings& into) {
  if (const std::string& why = begin(); !why.empty()) return why;
  return snapshot_.checked_logs(into).reason;
}

// Building the read opens nothing; the snapshot waits for the first query and goes away with the
// read on return.
Response answer_from(ArchiveView& view, const Request& request) {
  ArchiveRead read(view, store::QueryBound{request.stop.deadline, request.stop.stop});
  return answer(request, read);
}

}  // namespace airtally::serve

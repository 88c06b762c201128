// A kxtool archive opened read-only for serve, while import may be writing
// it (a write-ahead log's reader sees the last commit). Each answer reads
// it through an ArchiveRead of its own: one snapshot of the store (one
// connection and one read transaction) for all that the answer reads, so
// that the logs and their hours are of one archive, also when the file is
// replaced or removed while serve runs. Nothing in the archive or beside
// it is written.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "serve/dashboard.h"
#include "store/archive_changes.h"
#include "store/archive_snapshot.h"
#include "store/query_bound.h"

namespace airtally::serve {

// The archive as serve holds it from start to end: its path, and the
// store's watch of its changes. Shared by the server's threads.
class ArchiveView {
 public:
  // Opens the archive at `path` read-only and checks that it is a kxtool
  // archive this kxtool reads, as each answer's read checks it; the
  // reason, for "kxtool: DB: REASON", or empty.
  std::string open(const std::string& path);

  // The archive's change mark (store::ArchiveChanges::change_mark); the
  // reason when there is no file at the path, or it cannot be read.
  std::string change_mark(std::string& mark) { return changes_.change_mark(mark).reason; }

  const std::string& path() const { return changes_.path(); }

  // The zone of the pages whose query names none (serve --tz); nothing for
  // UTC as by default.
  void set_default_zone(PageZone zone) { default_zone_ = std::move(zone); }
  const PageZone* default_zone() const { return default_zone_ ? &*default_zone_ : nullptr; }

 private:
  store::ArchiveChanges changes_;
  std::optional<PageZone> default_zone_;
};

// One answer's read of the archive: the store's snapshot, opened at its
// first read of a table with the bound of the request, and kept to its
// end. Used on one thread.
class ArchiveRead final : public ArchiveSource {
 public:
  ArchiveRead(ArchiveView& view, const store::QueryBound& bound) : view_(view), bound_(bound) {}

  std::string logs(std::vector<LogSummary>& found) override;
  // The view's change mark.
  std::string change_mark(std::string& mark) override { return view_.change_mark(mark); }
  std::string sum(const store::ArchiveSumQuery& query, store::ArchiveSumRows& rows) override;
  // From the archive's hourly sums, in the same read as the logs.
  std::string hours(std::vector<LogSummary>& found, std::int64_t from, std::int64_t to,
                    const HourVisitor& visit) override;
  // From the archive's quarter-hour sums, in the same read as the logs.
  std::string quarters(std::vector<LogSummary>& found, std::int64_t from, std::int64_t to,
                       const HourVisitor& visit) override;
  std::string problems(std::vector<ProblemSummary>& found) override;
  std::string tally(RecordTally& found) override;
  // From the archive's records, in the same read as the logs.
  std::string records(std::vector<LogSummary>& found, std::int64_t from, std::int64_t to,
                      const RecordVisitor& visit) override;
  // The view's.
  const PageZone* default_zone() const override { return view_.default_zone(); }
  std::string checked_logs(ArchiveFindings& into) override;

 private:
  // Opens the snapshot, once; the reason it could not be, kept for each call.
  const std::string& begin();

  ArchiveView& view_;
  store::QueryBound bound_;
  store::ArchiveSnapshot snapshot_;
  bool begun_ = false;
  std::string fault_;
};

// Answers `request` from the archive that `view` holds, in one read of it
// whose queries stop with the request's work (its stop token as the
// store's bound): what serve's server calls for every request.
Response answer_from(ArchiveView& view, const Request& request);

}  // namespace airtally::serve

// serve's /metrics: the archive's figures for Prometheus to scrape.
#include "render/metrics_text.h"
#include "serve/dashboard.h"

namespace airtally::serve {

Response metrics_view(const Request& request, ArchiveSource& archive) {
  QueryValues none;
  if (auto bad = read_parameters(request, {}, none)) return *bad;
  RecordTally tally;
  if (std::string why = archive.tally(tally); !why.empty())
    return {503, "text/plain; charset=utf-8", "the archive could not be read: " + why + "\n"};
  return {200, std::string(exposition_type), exposition_text(tally)};
}

}  // namespace airtally::serve

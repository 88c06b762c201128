// serve's /metrics: the archive's figures for Prometheus to scrape.
#pragma once

#include "serve/dashboard.h"

namespace airtally::serve {

// `/metrics`: the archive's running figures in Prometheus's text
// exposition format (render/metrics_text.h), read from its sums and its
// logs' rows, no record; no labels, so that the series stay the same
// however many logs the archive holds. 503 when it cannot be read.
Response metrics_view(const Request& request, ArchiveSource& archive);

}  // namespace airtally::serve

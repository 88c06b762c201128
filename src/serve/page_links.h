// What every page of serve is made of besides its body: the content
// types, the plain answer of a fault, the query its links keep (the zone,
// and a view's unit of averages) and the line of links to the views.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "log/time_zone.h"
#include "serve/http_message.h"

namespace airtally::serve {

inline constexpr const char* html_type = "text/html; charset=utf-8";
inline constexpr const char* text_type = "text/plain; charset=utf-8";

// `text` as a query value in a URL: every byte but letters, digits and
// "-._~" percent-encoded.
std::string query_value(std::string_view text);

// A plain-text answer: an error's reason, one line.
Response plain(int status, std::string text);

// The query of a page's links: the parameters given, then the zone (as the
// page spells it; nothing for UTC by default) and the unit of averages.
struct LinkQuery {
  const TimeZone* zone;
  const std::string* tz;
  const std::string* per = nullptr;  // the unit of the tables' averages, kept by the views' links
  std::string query(std::initializer_list<std::pair<std::string_view, std::string>> more) const;
  // The query of the range [from, to) on the page's clock.
  std::string range(std::int64_t from, std::int64_t to) const;
};

// A link's href: a path and its query (link() escapes it).
std::string href(std::string_view path, const std::string& query);

// The link to the view of the log `name`, showing `html`, keeping the query.
std::string log_link(const LinkQuery& links, std::string_view name, std::string_view html);

// The line of links to the views, each keeping the zone (and the archive's
// view its averages; the findings and the logs have none).
std::string navigation(const LinkQuery& links);

}  // namespace airtally::serve

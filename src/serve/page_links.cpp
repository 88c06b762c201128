/*
 * Builds the links of serve's pages in two steps: values are percent-encoded and joined into a
 * query, which then follows a path in an href. LinkQuery borrows its strings by pointer, so they
 * must outlive it, and tz must not be null.
 */
#include "serve/page_links.h"

#include "render/html_page.h"
#include "text/text_escape.h"

namespace airtally::serve {

std::string query_value(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // Unsigned, so that bytes from 128 up index `hex` within 0 to 15: C3 A9 becomes %C3%A9.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~')
      out += c;
    else
      out += {'%', hex[byte >> 4], hex[byte & 15]};
  }
  return out;
}

Response plain(int status, std::string text) {
  return {status, text_type, std::move(text) + "\n"};
}

std::string LinkQuery::query(std::initializer_list<std::pair<std::string_view, std::string>> more) const {
  std::string text;
  // Whichever parameter comes first takes the "?"; with none, the text stays empty and the href is
  // the bare path.
  for (const auto& [name, value] : more) text += concat({text.empty() ? "?" : "&", name, "=", query_value(value)});
  if (!tz->empty()) text += concat({text.empty() ? "?" : "&", "tz=", query_value(*tz)});
  if (per != nullptr && !per->empty()) text += concat({text.empty() ? "?" : "&", "per=", query_value(*per)});
  return text;
}

std::string LinkQuery::range(std::int64_t from, std::int64_t to) const {
  // The "@" is encoded with its number: 0 to 3600 gives ?from=%400&to=%403600.
  return query({{"from", "@" + std::to_string(from)}, {"to", "@" + std::to_string(to)}});
}

std::string href(std::string_view path, const std::string& query) {
  return concat({path, query});
}

std::string log_link(const LinkQuery& links, std::string_view name, std::string_view html) {
  return link(href("/log", links.query({{"name", std::string(name)}})), html);
}

std::string navigation(const LinkQuery& links) {
  // A copy whose per stays null, so query leaves the unit out.
  const std::string zone = LinkQuery{links.zone, links.tz}.query({});
  return concat({link("/" + links.query({}), "Archive"), " · ", link("/findings" + zone, "Findings"), " · ",
                 link("/logs" + zone, "Logs")});
}

}  // namespace airtally::serve

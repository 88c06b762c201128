/*
 * Turns a log's name, which may hold any bytes, into a short slug and then into a page name that
 * its PageNames object has not given out before.
 */
#include "render/page_names.h"

#include "log/log_file.h"

namespace airtally {
namespace {

constexpr std::size_t max_slug = 48;

bool kept(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

}  // namespace

std::string log_slug(std::string_view name) {
  if (names_standard_input(name)) return "standard-input";
  const std::size_t cut = name.find_last_of("/\\");
  std::string_view base = cut == std::string_view::npos ? name : name.substr(cut + 1);
  // Only a base longer than the ending loses it, so a log named just ".kx" keeps its letters and
  // gives "kx".
  if (base.size() > 3) {
    const std::string_view end = base.substr(base.size() - 3);
    if (end == ".kx" || end == ".KX" || end == ".Kx" || end == ".kX") base.remove_suffix(3);
  }
  std::string slug;
  for (char c : base) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (!kept(c)) c = '-';
    if (c == '-' && (slug.empty() || slug.back() == '-')) continue;
    // No dot first or after another: no "..", no hidden file.
    if (c == '.' && (slug.empty() || slug.back() == '.' || slug.back() == '-')) continue;
    slug += c;
  }
  // The cut comes before the trim, since it may itself leave a "-" or a dot last.
  if (slug.size() > max_slug) slug.resize(max_slug);
  while (!slug.empty() && (slug.back() == '-' || slug.back() == '.')) slug.pop_back();
  return slug.empty() ? "log" : slug;
}

std::string PageNames::log_page(std::string_view name) {
  const std::string base = "log-" + log_slug(name);
  std::string page = base;
  // A numbered name is tried against the set too, since another log's own slug may have taken it.
  for (unsigned n = 2; !taken_.insert(page).second; ++n) page = base + "-" + std::to_string(n);
  return page;
}

}  // namespace airtally

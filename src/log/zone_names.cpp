/*
 * Judges a zone's name by its text alone, one part between slashes at a time, before `load_zone`
 * looks it up.
 */
#include "log/zone_database.h"

namespace airtally {

bool is_zone_name(std::string_view name) {
  if (name.empty() || name.size() > 255) return false;
  std::string_view rest = name;
  while (true) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (part.empty() || part == "." || part == "..") return false;
    for (const char c : part) {
      const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      const bool digit = c >= '0' && c <= '9';
      if (!letter && !digit && c != '_' && c != '+' && c != '-' && c != '.') return false;
    }
    if (slash == std::string_view::npos) return true;
    // After a trailing slash `rest` is empty, so the next round refuses the empty part.
    rest.remove_prefix(slash + 1);
  }
}

}  // namespace airtally

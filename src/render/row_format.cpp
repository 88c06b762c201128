/*
 * Appends the shared counter names to the caller's; the result holds views, so those names must
 * outlive it.
 */
#include "render/row_format.h"

#include "log/counters.h"

namespace airtally {

std::vector<std::string_view> counter_row_columns(std::initializer_list<std::string_view> leading) {
  std::vector<std::string_view> columns(leading);
  columns.insert(columns.end(), counter_names.begin(), counter_names.end());
  return columns;
}

}  // namespace airtally

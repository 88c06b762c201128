// The formats of kxtool's outputs, and the one place where a format picks
// the code that writes it.
#pragma once

#include <initializer_list>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace airtally {

// A format of kxtool's outputs: dump's and sum's rows are CSV or NDJSON,
// check's report is text or NDJSON.
enum class RowFormat { csv, ndjson, text };

// The format that a --format value names ("csv", "ndjson" or "text").
constexpr RowFormat row_format_named(std::string_view name) {
  return name == "csv" ? RowFormat::csv : name == "ndjson" ? RowFormat::ndjson : RowFormat::text;
}

// A format as a type, for what each format writes its own way.
template <RowFormat Format>
using FormatTag = std::integral_constant<RowFormat, Format>;

// Calls `use` with the FormatTag of `format`, one of the formats that the
// output offers, `First` and `Rest` (its --format takes no other): the one
// place where a format picks the code that writes it. The last offered
// format is taken without a test, so that picking costs a row no more than
// one comparison per other format.
template <RowFormat First, RowFormat... Rest, class Use>
void with_format(RowFormat format, Use&& use) {
  if constexpr (sizeof...(Rest) == 0)
    use(FormatTag<First>{});
  else if (format == First)
    use(FormatTag<First>{});
  else
    with_format<Rest...>(format, std::forward<Use>(use));
}

// The writer of one line of a keyed format, declared beside each writer:
// CsvWriter for csv, NdjsonWriter for ndjson.
template <RowFormat Format>
struct FormatWriterOf;
template <RowFormat Format>
using FormatWriter = typename FormatWriterOf<Format>::type;

// Where a writer's text starts: a new line, or a piece of a line after its
// first field (the texts that dump's rows repeat).
enum class RowStart { line, continued };

// The columns of rows that end in the sixteen counters: `leading`, then
// every counter's name (the CSV headers of dump and sum).
std::vector<std::string_view> counter_row_columns(std::initializer_list<std::string_view> leading);

}  // namespace airtally

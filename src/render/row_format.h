// The formats of kxtool's outputs, and the one place where a format picks
// the code that writes it.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace airtally {

// A format of kxtool's outputs: dump's and sum's rows are CSV or NDJSON
// (sum's also a table for the terminal), check's report is text or NDJSON;
// dump also writes the records' running metrics as OpenMetrics.
enum class RowFormat { csv, ndjson, text, table, openmetrics };

// Each format and its name as --format takes it: the one list of them.
struct NamedFormat {
  RowFormat format;
  std::string_view name;
};
inline constexpr NamedFormat named_formats[] = {
    {RowFormat::csv, "csv"},     {RowFormat::ndjson, "ndjson"},           {RowFormat::text, "text"},
    {RowFormat::table, "table"}, {RowFormat::openmetrics, "openmetrics"},
};

// The name of `format` ("csv").
constexpr std::string_view row_format_name(RowFormat format) {
  for (const NamedFormat& named : named_formats)
    if (named.format == format) return named.name;
  return {};
}

// The format that a --format value names, one of those listed.
constexpr RowFormat row_format_named(std::string_view name) {
  for (const NamedFormat& named : named_formats)
    if (named.name == name) return named.format;
  return RowFormat::text;
}

// The formats that one output offers, its default first: what its --format
// takes, and what with_format picks among.
template <RowFormat... Formats>
struct FormatList {
  static_assert(sizeof...(Formats) > 0);
  static constexpr RowFormat default_format = std::get<0>(std::tuple{Formats...});

  // The names, for checking a --format value.
  static std::vector<std::string> names() { return {std::string(row_format_name(Formats))...}; }
  // The help of --format: "csv (the default) or ndjson".
  static std::string choices() {
    std::string text;
    std::size_t i = 0;
    for (const std::string_view name : {row_format_name(Formats)...}) {
      text += i == 0 ? "" : i + 1 == sizeof...(Formats) ? " or " : ", ";
      text += name;
      if (i++ == 0) text += " (the default)";
    }
    return text;
  }
};

// The rows of dump and sum.
using RowFormats = FormatList<RowFormat::csv, RowFormat::ndjson>;
// dump's: its rows, or the running metrics of its records.
using DumpFormats = FormatList<RowFormat::csv, RowFormat::ndjson, RowFormat::openmetrics>;
// check's report.
using ReportFormats = FormatList<RowFormat::text, RowFormat::ndjson>;
// sum's rows: dump's formats, and aligned columns for a person.
using SumFormats = FormatList<RowFormat::csv, RowFormat::ndjson, RowFormat::table>;

// A format as a type, for what each format writes its own way.
template <RowFormat Format>
using FormatTag = std::integral_constant<RowFormat, Format>;

namespace format_detail {
// Calls `use` with the FormatTag of `format` among `First` and `Rest`; the
// last is taken without a test.
template <RowFormat First, RowFormat... Rest, class Use>
void pick(RowFormat format, Use&& use) {
  if constexpr (sizeof...(Rest) == 0)
    use(FormatTag<First>{});
  else if (format == First)
    use(FormatTag<First>{});
  else
    pick<Rest...>(format, std::forward<Use>(use));
}

template <class List>
struct Picker;
template <RowFormat... Formats>
struct Picker<FormatList<Formats...>> {
  template <class Use>
  static void pick(RowFormat format, Use&& use) {
    format_detail::pick<Formats...>(format, std::forward<Use>(use));
  }
};
}  // namespace format_detail

// Calls `use` with the FormatTag of `format`, one of the formats that the
// output offers (`List`: its --format takes no other): the one place where
// a format picks the code that writes it. The last offered format is taken
// without a test, so that picking costs a row no more than one comparison
// per other format.
template <class List, class Use>
void with_format(RowFormat format, Use&& use) {
  format_detail::Picker<List>::pick(format, std::forward<Use>(use));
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

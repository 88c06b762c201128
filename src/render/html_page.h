// The HTML of report's pages: escaped text, numbers with thousands
// separators, tables, and the page frame with its inline style (a light and
// a dark scheme after the reader's setting); no script, nothing fetched.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace airtally {

// `text` as HTML text or attribute value: markup characters as entities,
// and what XML forbids or is not UTF-8 replaced, so any name is shown as
// the characters it holds and never read as markup.
std::string html_text(std::string_view text);

// A log's name as shown on a page: control characters and bytes that are
// not UTF-8 made visible (\x1b), as check shows them, then escaped.
std::string html_name(std::string_view name);

// `part` of `whole` as a percentage with one decimal ("12.5%"); "-" when
// `whole` is 0.
std::string percent(std::uint64_t part, std::uint64_t whole);

// A link to `href` (a page of the site) showing `html`, which is markup
// already escaped.
std::string link(std::string_view href, std::string_view html);

// A table cell: its markup (escaped already), whether it holds a number,
// which is aligned right, and the columns it spans.
struct HtmlCell {
  std::string html;
  bool number = false;
  int columns = 1;
};

// A table with a header row and rows of cells; `row_ids`, when given, are
// the rows' ids (anchors for links), and `row_classes` their classes.
struct HtmlTable {
  std::vector<HtmlCell> header;
  std::vector<std::vector<HtmlCell>> rows;
  std::vector<std::string> row_ids;
  std::vector<std::string> row_classes;
};

// A number cell with thousands separators.
HtmlCell number_cell(std::uint64_t value);

// A cell of bytes in decimal units ("829.7 GB"), the exact count in the
// title that shows where the pointer rests ("829,670,971,108 bytes").
HtmlCell byte_cell(std::uint64_t bytes);

// The same for an average of bytes: `rounded` in decimal units, `exact`
// ("1234.500") in the title.
HtmlCell byte_cell(std::uint64_t rounded, std::string_view exact);

// The table's markup, in a block that scrolls sideways when the table is
// wider than the page, so that no cell breaks inside its text.
std::string html_table(const HtmlTable& table);

// The start of a page up to its first heading: the title (plain text) and
// the line of links to the other pages (markup).
std::string page_start(std::string_view title, std::string_view navigation);

// The end of a page.
std::string page_end();

}  // namespace airtally

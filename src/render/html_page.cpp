/*
 * Turns plain values into HTML strings and frames them as a page. Plain text becomes markup in
 * html_text, which the name, link, averaged byte cell and title code call; the table code then
 * joins cells it takes as finished markup, so escaping has to happen before a cell is filled. A
 * page is page_start, the caller's body markup, then page_end, which closes the elements
 * page_start left open. The functions share no changing state, only the constant style sheet,
 * whose class names the markup written here relies on.
 */
#include "render/html_page.h"

#include <cstdio>

#include "text/decimal.h"
#include "text/decimal_units.h"
#include "text/text_escape.h"

namespace airtally {
namespace {

// The pages' one style sheet, inline: light by default, dark when the
// reader's system asks for it; charts as wide as the page. Tables are set
// a little smaller than the text and their headings wrap between words, so
// that a row of totals fits a window of 1,000 px without scrolling sideways;
// cells never break inside their text.
constexpr const char* style = R"(
:root { color-scheme: light dark; --fg: #1b1b1b; --bg: #ffffff; --muted: #5b5b5b; --line: #d6d6d6;
  --head: #f1f3f5; --link: #0b57a4; --l0: #eef1f4; --bar: #2171b5; --day-line: #6f757c;
  --missing: #c62828; --damaged: #c43e00; }
@media (prefers-color-scheme: dark) {
  :root { --fg: #e6e6e6; --bg: #15171a; --muted: #a3a3a3; --line: #3a3f45; --head: #22262b; --link: #8ab4f8;
    --l0: #23282e; --bar: #4d96d9; --day-line: #8a9199; --missing: #ff6b6b; --damaged: #ffab40; }
}
body { font-family: system-ui, sans-serif; color: var(--fg); background: var(--bg); margin: 0 auto;
  max-width: 1800px; padding: 1rem 1rem 3rem; line-height: 1.45; }
a { color: var(--link); }
h1 { font-size: 1.6rem; margin: 0.4rem 0; overflow-wrap: anywhere; }
h2 { font-size: 1.2rem; margin-top: 2rem; border-bottom: 1px solid var(--line); }
.nav, .note { color: var(--muted); }
table { border-collapse: collapse; margin: 0.5rem 0; font-size: 0.8125rem; }
div.wide { overflow-x: auto; }
th, td { border: 1px solid var(--line); padding: 0.15rem 0.35rem; text-align: left; white-space: nowrap; }
th { white-space: normal; vertical-align: bottom; }
a, .nw { white-space: nowrap; }
.breaks, .breaks a { white-space: normal; }
th { background: var(--head); }
td.n { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
tr.missing td { color: var(--missing); }
tr.damaged td:first-child { border-left: 4px solid var(--damaged); }
pre { background: var(--head); padding: 0.6rem; overflow-x: auto; white-space: pre-wrap; overflow-wrap: anywhere; }
img.chart { width: 100%; height: auto; border: 1px solid var(--line); margin: 0.4rem 0; }
table.calendar th { padding: 0 0.4rem; font-size: 0.75rem; vertical-align: top; }
table.calendar td { padding: 0 0.3rem 0 0; min-width: 2rem; height: 1.6rem; text-align: right; font-size: 0.8rem;
  border-color: var(--day-line); }
table.calendar tr.m-start td, table.calendar tr.m-start th { border-top: 3px solid var(--fg); }
table.calendar td a { display: block; color: inherit; text-decoration: none; }
.l0, .l1, .l2, .l3, .l4, .c-missing { font-weight: bold;
  background: linear-gradient(var(--bar), var(--bar)) left bottom / 50% var(--h) no-repeat, var(--l0); }
.l0 { --h: 0%; } .l1 { --h: 25%; } .l2 { --h: 50%; } .l3 { --h: 75%; } .l4 { --h: 100%; }
table.calendar td.out { border: none; }
.c-missing { color: var(--missing);
  background: repeating-linear-gradient(45deg, var(--missing) 0 2px, var(--l0) 2px 5px) left bottom / 50% 100% no-repeat,
  var(--l0); }
.c-damaged { color: var(--damaged); }
ul.legend { list-style: none; padding: 0; }
ul.legend li { display: inline-block; margin: 0 1rem 0.3rem 0; white-space: nowrap; }
.legend span { display: inline-block; padding: 0 0.5rem; margin-right: 0.3rem; border: 1px solid var(--line); }
.legend span.l0, .legend span.l1, .legend span.l2, .legend span.l3, .legend span.l4, .legend span.c-missing {
  width: 2rem; height: 1.6rem; padding: 0 0.3rem 0 0; box-sizing: border-box; text-align: right;
  vertical-align: middle; border-color: var(--day-line); }
)";

}  // namespace

// Meant to be applied once to a given text: a second pass would escape the entities made by the
// first, and the reader would see them spelled out.
std::string html_text(std::string_view text) {
  std::string out;
  append_xml_text(out, text);
  return out;
}

// The order matters: visible_text has to see the raw bytes first, because html_text replaces what
// XML forbids, and the bytes of an odd name could then no longer be told apart.
std::string html_name(std::string_view name) {
  return html_text(visible_text(name));
}

// The zero check comes before the division. Both numbers become doubles before the multiplication
// by 100, so a large part cannot overflow 64 bits. Rounding can reach the top early: 9,996 of
// 10,000 is 99.96 and shows as "100.0%". Even the largest part over a whole of 1 takes 25
// characters, which fits the buffer.
std::string percent(std::uint64_t part, std::uint64_t whole) {
  if (whole == 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return text;
}

// Only href is escaped here; html goes in as it stands, so a caller with plain text passes it
// through html_text or html_name first.
std::string link(std::string_view href, std::string_view html) {
  return concat({"<a href=\"", html_text(href), "\">", html, "</a>"});
}

HtmlCell number_cell(std::uint64_t value) {
  return {grouped_decimal(value), true};
}

// The shown figure is rounded to a unit, so the title carries the full count. The singular is used
// for exactly 1; 0 reads "0 bytes".
HtmlCell byte_cell(std::uint64_t bytes) {
  return {concat({"<span title=\"", grouped_decimal(bytes), bytes == 1 ? " byte" : " bytes", "\">", byte_units(bytes),
                  "</span>"}),
          true};
}

// Here the exact figure arrives as text from the caller, so it is escaped before it enters the
// attribute. The unit is plural for every value.
HtmlCell byte_cell(std::uint64_t rounded, std::string_view exact) {
  return {concat({"<span title=\"", html_text(exact), " bytes\">", byte_units(rounded), "</span>"}), true};
}

// Ids and classes are matched to rows by index and written unescaped, so they must already be fit
// for an attribute. Header cells use only their markup; their number and columns fields have no
// effect.
std::string html_table(const HtmlTable& table) {
  std::string out = "<div class=\"wide\"><table>\n<thead><tr>";
  for (const HtmlCell& cell : table.header) out += concat({"<th>", cell.html, "</th>"});
  out += "</tr></thead>\n<tbody>\n";
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    out += "<tr";
    // The size test comes first because the list may be empty or shorter than the rows: with two
    // ids and five rows, the last three rows get none. An empty string leaves out a single row's
    // id.
    if (r < table.row_ids.size() && !table.row_ids[r].empty()) out += concat({" id=\"", table.row_ids[r], "\""});
    if (r < table.row_classes.size() && !table.row_classes[r].empty())
      out += concat({" class=\"", table.row_classes[r], "\""});
    out += ">";
    for (const HtmlCell& cell : table.rows[r]) {
      // Class n is what the style sheet's td.n rule aligns to the right with digits of equal
      // width.
      out += cell.number ? "<td class=\"n\"" : "<td";
      // A span of 1 is HTML's default and is left out. A cell spanning 3 columns stands for three,
      // so its row needs two cells fewer.
      if (cell.columns > 1) out += concat({" colspan=\"", std::to_string(cell.columns), "\""});
      out += concat({">", cell.html, "</td>"});
    }
    out += "</tr>\n";
  }
  return out + "</tbody>\n</table></div>\n";
}

std::string page_start(std::string_view title, std::string_view navigation) {
  // The title is escaped but the style sheet is not: browsers do not decode entities inside a
  // style element, so escaping would change the rules.
  return concat({"<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n",
                 "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>\n<title>", html_text(title),
                 "</title>\n<style>", style, "</style>\n</head>\n<body>\n<p class=\"nav\">", navigation, "</p>\n"});
}

std::string page_end() {
  return "</body>\n</html>\n";
}

}  // namespace airtally

#include "render/html_page.h"

#include <cstdio>

#include "text/decimal.h"
#include "text/decimal_units.h"
#include "text/text_escape.h"

namespace airtally {
namespace {

// The pages' one style sheet, inline: light by default, dark when the
// reader's system asks for it; charts as wide as the page.
constexpr const char* style = R"(
:root { color-scheme: light dark; --fg: #1b1b1b; --bg: #ffffff; --muted: #5b5b5b; --line: #d6d6d6;
  --head: #f1f3f5; --link: #0b57a4; --l0: #eef1f4; --l1: #c6dbef; --l2: #6baed6; --l3: #2171b5; --l4: #08306b;
  --missing: #c62828; --damaged: #e65100; }
@media (prefers-color-scheme: dark) {
  :root { --fg: #e6e6e6; --bg: #15171a; --muted: #a3a3a3; --line: #3a3f45; --head: #22262b; --link: #8ab4f8;
    --l0: #23282e; --l1: #16324f; --l2: #1f5d8f; --l3: #3d8bd0; --l4: #9ccbf5; --missing: #ff6b6b; --damaged: #ffab40; }
}
body { font-family: system-ui, sans-serif; color: var(--fg); background: var(--bg); margin: 0 auto;
  max-width: 1200px; padding: 1rem 1.5rem 3rem; line-height: 1.45; }
a { color: var(--link); }
h1 { font-size: 1.6rem; margin: 0.4rem 0; overflow-wrap: anywhere; }
h2 { font-size: 1.2rem; margin-top: 2rem; border-bottom: 1px solid var(--line); }
.nav, .note { color: var(--muted); }
table { border-collapse: collapse; margin: 0.5rem 0; }
div.wide { overflow-x: auto; }
th, td { border: 1px solid var(--line); padding: 0.2rem 0.5rem; text-align: left; white-space: nowrap; }
a, .nw { white-space: nowrap; }
th { background: var(--head); }
td.n { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
tr.missing td { color: var(--missing); }
tr.damaged td:first-child { border-left: 4px solid var(--damaged); }
pre { background: var(--head); padding: 0.6rem; overflow-x: auto; white-space: pre-wrap; overflow-wrap: anywhere; }
img.chart { width: 100%; height: auto; border: 1px solid var(--line); margin: 0.4rem 0; }
table.calendar td, table.calendar th { padding: 0; min-width: 1.6rem; height: 1.4rem; text-align: center;
  font-size: 0.75rem; }
table.calendar td a { display: block; color: inherit; text-decoration: none; }
.l0 { background: var(--l0); } .l1 { background: var(--l1); } .l2 { background: var(--l2); }
.l3 { background: var(--l3); color: #ffffff; } .l4 { background: var(--l4); color: #ffffff; }
td.out { border: none; }
.c-missing { background: repeating-linear-gradient(45deg, var(--missing) 0 3px, transparent 3px 6px);
  color: var(--missing); font-weight: bold; }
.c-damaged { outline: 3px solid var(--damaged); outline-offset: -3px; font-weight: bold; }
ul.legend { list-style: none; padding: 0; }
ul.legend li { display: inline-block; margin-right: 1rem; white-space: nowrap; }
.legend span { display: inline-block; padding: 0 0.5rem; margin-right: 0.3rem; border: 1px solid var(--line); }
)";

}  // namespace

std::string html_text(std::string_view text) {
  std::string out;
  append_xml_text(out, text);
  return out;
}

std::string html_name(std::string_view name) {
  return html_text(visible_text(name));
}

std::string percent(std::uint64_t part, std::uint64_t whole) {
  if (whole == 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return text;
}

std::string link(std::string_view href, std::string_view html) {
  return concat({"<a href=\"", html_text(href), "\">", html, "</a>"});
}

HtmlCell number_cell(std::uint64_t value) {
  return {grouped_decimal(value), true};
}

HtmlCell byte_cell(std::uint64_t bytes) {
  return {concat({"<span title=\"", grouped_decimal(bytes), bytes == 1 ? " byte" : " bytes", "\">", byte_units(bytes),
                  "</span>"}),
          true};
}

HtmlCell byte_cell(std::uint64_t rounded, std::string_view exact) {
  return {concat({"<span title=\"", html_text(exact), " bytes\">", byte_units(rounded), "</span>"}), true};
}

std::string html_table(const HtmlTable& table) {
  std::string out = "<div class=\"wide\"><table>\n<thead><tr>";
  for (const HtmlCell& cell : table.header) out += concat({"<th>", cell.html, "</th>"});
  out += "</tr></thead>\n<tbody>\n";
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    out += "<tr";
    if (r < table.row_ids.size() && !table.row_ids[r].empty()) out += concat({" id=\"", table.row_ids[r], "\""});
    if (r < table.row_classes.size() && !table.row_classes[r].empty())
      out += concat({" class=\"", table.row_classes[r], "\""});
    out += ">";
    for (const HtmlCell& cell : table.rows[r]) {
      out += cell.number ? "<td class=\"n\"" : "<td";
      if (cell.columns > 1) out += concat({" colspan=\"", std::to_string(cell.columns), "\""});
      out += concat({">", cell.html, "</td>"});
    }
    out += "</tr>\n";
  }
  return out + "</tbody>\n</table></div>\n";
}

std::string page_start(std::string_view title, std::string_view navigation) {
  return concat({"<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n",
                 "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>\n<title>", html_text(title),
                 "</title>\n<style>", style, "</style>\n</head>\n<body>\n<p class=\"nav\">", navigation, "</p>\n"});
}

std::string page_end() {
  return "</body>\n</html>\n";
}

}  // namespace airtally

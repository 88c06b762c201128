// Reading report's site back in the tests: its files, the links and
// sources of its pages, table rows by their first cell or id, and the
// CSV rows of kxtool sum to hold the pages' totals to.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace airtally::testing {

// Every file of a folder by name, hidden ones too.
inline std::vector<std::string> site_files(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  return names;
}

// The values of every href="..." and src="..." in a page.
inline std::vector<std::string> references(const std::string& html) {
  std::vector<std::string> found;
  for (const char* attribute : {" href=\"", " src=\""}) {
    const std::string key = attribute;
    for (std::size_t at = html.find(key); at != std::string::npos; at = html.find(key, at + 1)) {
      const std::size_t start = at + key.size();
      found.push_back(html.substr(start, html.find('"', start) - start));
    }
  }
  return found;
}

// Markup taken out and the five entities put back: the text a reader sees.
inline std::string plain_text(const std::string& html) {
  std::string text;
  bool in_tag = false;
  for (char c : html) {
    if (c == '<')
      in_tag = true;
    else if (c == '>')
      in_tag = false;
    else if (!in_tag)
      text += c;
  }
  const std::pair<const char*, const char*> entities[] = {{"&lt;", "<"},   {"&gt;", ">"},   {"&quot;", "\""},
                                                          {"&apos;", "'"}, {"&#160;", " "}, {"&amp;", "&"}};
  for (const auto& [entity, c] : entities)
    for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at))
      text.replace(at, std::string(entity).size(), c), at += 1;
  return text;
}

// A table row: its id, its cells' text, and each cell's exact value: the
// title where the pointer rests when it has one ("829,670,971,108 bytes"
// behind "829.7 GB"), else its text.
struct SiteRow {
  std::string id;
  std::vector<std::string> cells;
  std::vector<std::string> exact;
};

// The rows of every table in a page that have data cells.
inline std::vector<SiteRow> table_rows(const std::string& html) {
  std::vector<SiteRow> rows;
  for (std::size_t at = html.find("<tr"); at != std::string::npos; at = html.find("<tr", at + 1)) {
    const std::size_t end = html.find("</tr>", at);
    const std::string row = html.substr(at, end - at);
    SiteRow r;
    if (const std::size_t id = row.find(" id=\""); id != std::string::npos && id < row.find('>'))
      r.id = row.substr(id + 5, row.find('"', id + 5) - id - 5);
    for (std::size_t cell = row.find("<td"); cell != std::string::npos; cell = row.find("<td", cell + 1)) {
      const std::size_t open = row.find('>', cell) + 1;
      const std::string markup = row.substr(open, row.find("</td>", open) - open);
      r.cells.push_back(plain_text(markup));
      const std::size_t title = markup.find(" title=\"");
      std::string exact = title == std::string::npos
                              ? r.cells.back()
                              : plain_text(markup.substr(title + 8, markup.find('"', title + 8) - title - 8));
      if (const std::size_t unit = exact.find(" byte"); title != std::string::npos && unit != std::string::npos)
        exact.erase(unit);
      r.exact.push_back(exact);
    }
    if (!r.cells.empty()) rows.push_back(r);
  }
  return rows;
}

// "1,234" as 1234.
inline std::string digits_of(const std::string& text) {
  std::string digits;
  for (char c : text)
    if (c != ',') digits += c;
  return digits;
}

// The fields of RFC 4180 CSV lines (quotes doubled inside quoted fields).
inline std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
        rows.back().back() += '"', ++i;
      else if (c == '"')
        quoted = false;
      else
        rows.back().back() += c;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().emplace_back();
    } else if (c == '\n') {
      rows.emplace_back(1);
    } else {
      rows.back().back() += c;
    }
  }
  if (rows.back().size() == 1 && rows.back()[0].empty()) rows.pop_back();
  return rows;
}

}  // namespace airtally::testing

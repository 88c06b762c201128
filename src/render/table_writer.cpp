/*
 * Builds a plain-text table in two stages. Rows are first written as lines whose cells are kept
 * apart by a control character, then split back into cells and held, since a column's width
 * depends on its longest cell. The first line added serves as the heading, so header() has to be
 * written before the rows. The layout takes labels and alignment from the heading's names and
 * moves columns that do not fit into further parts below.
 */
#include "render/table_writer.h"

#include <algorithm>

#include "log/counters.h"
#include "text/decimal.h"
#include "text/text_escape.h"

namespace airtally {

void TableWriter::header(std::string& out, std::span<const std::string_view> columns) {
  TableWriter line(out);
  for (const std::string_view column : columns) line.text({}, column);
  line.end();
}

// The key goes unused: only a cell's place in the row ties it to its column, so a row's calls must
// follow the heading's order.
TableWriter& TableWriter::text(std::string_view, std::string_view value) {
  separate();
  append_visible_text(out_, value);
  return *this;
}

// The mark for a missing value is written as it is, which lets the layout show "-" for it while a
// present but empty value stays blank.
TableWriter& TableWriter::text_or_null(std::string_view key, bool present, std::string_view value) {
  if (present) return text(key, value);
  separate();
  out_ += absent;
  return *this;
}

TableWriter& TableWriter::number(std::string_view, std::uint64_t value) {
  separate();
  out_ += decimal_text(value);
  return *this;
}

void TextTable::add(std::string_view lines) {
  while (!lines.empty()) {
    const std::size_t end = std::min(lines.find('\n'), lines.size());
    std::vector<std::string>& row = rows_.emplace_back();
    std::string_view line = lines.substr(0, end);
    for (std::size_t at = 0;;) {
      // Without a further separator the cell runs to the line's end. A separator at the very end
      // still yields a last, empty cell, so the later columns keep their places.
      const std::size_t next = std::min(line.find(TableWriter::separator, at), line.size());
      row.emplace_back(line.substr(at, next - at));
      if (next == line.size()) break;
      at = next + 1;
    }
    // Steps over the newline too; the minimum covers a last line without one, as removing more
    // than is left is undefined.
    lines.remove_prefix(std::min(end + 1, lines.size()));
  }
}

std::string table_label(std::string_view column) {
  for (const CounterInfo& info : counter_table) {
    if (info.name == column) return std::string(person_label(info.counter));
  }
  constexpr std::pair<std::string_view, std::string_view> words[] = {
      {"start", "Start"}, {"log", "Log"},           {"first", "First"}, {"last", "Last"},       {"records", "Records"},
      {"days", "Days"},   {"covered", "Covered s"}, {"hour", "Hour"},   {"weekday", "Weekday"},
  };
  for (const auto& [name, label] : words)
    if (name == column) return std::string(label);
  return std::string(column);
}

// The whole text has to be one unsigned number: a sign or a second point returns it unchanged. For
// "1234567.125" the whole part has 7 digits, so commas go in before indexes 1 and 4, where 6 and 3
// digits remain.
std::string grouped_number_text(std::string_view text) {
  const std::size_t point = std::min(text.find('.'), text.size());
  const std::string_view whole = text.substr(0, point);
  const bool digits =
      !whole.empty() && std::all_of(whole.begin(), whole.end(), [](char c) { return c >= '0' && c <= '9'; });
  const std::string_view rest = text.substr(point);
  const bool decimals =
      std::all_of(rest.begin() + (rest.empty() ? 0 : 1), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits || !decimals) return std::string(text);
  std::string out;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
    out += whole[i];
  }
  return out.append(rest);
}

namespace {

// A column of the laid-out table: its cells as shown, its width, and
// whether it is a number's (aligned on the right).
struct LaidColumn {
  std::vector<std::string> cells;  // the label first
  std::size_t width = 0;
  bool number = false;
};

void put_cell(std::string& line, const LaidColumn& column, std::size_t row) {
  const std::string& cell = column.cells[row];
  const std::size_t pad = column.width - std::min(column.width, cell.size());
  if (column.number) line.append(pad, ' ');
  line += cell;
  if (!column.number) line.append(pad, ' ');
}

}  // namespace

std::string TextTable::text(std::size_t width, std::string_view caption) const {
  if (rows_.empty()) return {};
  const std::vector<std::string>& heading = rows_.front();
  std::vector<LaidColumn> columns;
  bool numbers = false;  // from records (or days) on, every column is a number's
  for (std::size_t c = 0; c < heading.size(); ++c) {
    numbers = numbers || heading[c] == "records" || heading[c] == "days";
    if (heading[c] == "end") continue;
    LaidColumn column;
    column.number = numbers;
    column.cells.push_back(table_label(heading[c]));
    for (std::size_t r = 1; r < rows_.size(); ++r) {
      // A row shorter than the heading gets empty cells, so that all columns hold equally many and
      // one row index serves for each.
      const std::string cell = c < rows_[r].size() ? rows_[r][c] : std::string();
      column.cells.push_back(cell == std::string(1, TableWriter::absent) ? "-"
                             : numbers                                   ? grouped_number_text(cell)
                                                                         : cell);
    }
    for (const std::string& cell : column.cells) column.width = std::max(column.width, cell.size());
    columns.push_back(std::move(column));
  }
  constexpr std::size_t gap = 2;  // spaces between columns
  std::string out;
  if (!caption.empty()) out.append(caption).append("\n\n");
  // The first column starts every part; the others go to the parts in
  // turn, as many to each as fit the width (one at least).
  for (std::size_t next = 1; next < columns.size() || next == 1;) {
    std::size_t end = next, used = columns[0].width;
    // The first column tried is taken even when too wide, so each part moves on. With widths 10,
    // 8, 8, 8 and a limit of 30, the sum goes 20, 30, then 40: the last column starts the next
    // part.
    while (end < columns.size() && (end == next || used + gap + columns[end].width <= width)) {
      used += gap + columns[end].width;
      ++end;
    }
    if (next > 1) out += '\n';
    for (std::size_t row = 0; row < columns[0].cells.size(); ++row) {
      std::string line;
      put_cell(line, columns[0], row);
      for (std::size_t c = next; c < end; ++c) {
        line.append(gap, ' ');
        put_cell(line, columns[c], row);
      }
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out.append(line).append("\n");
      if (row == 0) out.append(std::string(std::min(used, width), '-')).append("\n");
    }
    // Reached with a single column, where next would stay 1 and the loop would never end.
    if (end == next) break;
    next = end;
  }
  return out;
}

}  // namespace airtally

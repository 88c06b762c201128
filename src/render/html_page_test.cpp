// The pieces of report's pages: numbers as readers read them, and names
// that never become markup.
#include "render/html_page.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

namespace airtally {
namespace {

TEST(HtmlPage, SharesHaveOneDecimal) {
  EXPECT_EQ(percent(1, 8), "12.5%");
  EXPECT_EQ(percent(5, 0), "-");
}

TEST(HtmlPage, NamesAreShownAsTheirCharacters) {
  EXPECT_EQ(html_name("<script>alert(1)</script>.kx"), "&lt;script&gt;alert(1)&lt;/script&gt;.kx");
  EXPECT_EQ(html_name("a&b\"'.kx"), "a&amp;b&quot;&apos;.kx");
  // The input holds the single byte 0x1b, the expected text a backslash and three characters.
  EXPECT_EQ(html_name("esc\x1b.kx"), "esc\\x1b.kx");
  // The label arrives escaped and link must leave it so; a second pass would give
  // &amp;lt;b&amp;gt;.
  EXPECT_EQ(link("log-a.html", html_name("<b>")), "<a href=\"log-a.html\">&lt;b&gt;</a>");
}

TEST(HtmlPage, TablesHaveTheirHeaderAndCells) {
  HtmlTable table;
  table.header = {{"Day"}, {"Records"}};
  // A cell given only its text keeps the defaults, no number and one column. The last cell spells
  // the same values out, so its markup must come out as plain.
  table.rows = {{{"1992-05-14"}, number_cell(1440)}, {{"1992-05-15"}, {"missing", false, 1}}};
  table.row_ids = {"d-1992-05-14", "d-1992-05-15"};
  // The empty class checks that the first row gets its id but no class attribute.
  table.row_classes = {"", "missing"};
  EXPECT_EQ(html_table(table),
            "<div class=\"wide\"><table>\n<thead><tr><th>Day</th><th>Records</th></tr></thead>\n<tbody>\n"
            "<tr id=\"d-1992-05-14\"><td>1992-05-14</td><td class=\"n\">1,440</td></tr>\n"
            "<tr id=\"d-1992-05-15\" class=\"missing\"><td>1992-05-15</td><td>missing</td></tr>\n"
            "</tbody>\n</table></div>\n");
}

}  // namespace
}  // namespace airtally

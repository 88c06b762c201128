// CSV lines: fields quoted only when they must be, commas between them,
// and the header of rows that end in the counters.
#include "render/csv_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace airtally {
namespace {

// The text that `write` gives a writer that starts at `start`.
template <class Write>
std::string written(Write write, RowStart start = RowStart::line) {
  // The writer keeps a reference to this string, so the string is made first and returned once the
  // writes are done.
  std::string text;
  CsvWriter writer(text, start);
  write(writer);
  return text;
}

// A comma, a quote, LF or CR puts the field in quotes, and a quote inside is doubled; a space
// alone does not. The byte FF passes through unchanged, and 18446744073709551615 is the largest
// number a field can hold.
TEST(CsvWriter, FieldsAreQuotedOnlyWhenTheyMustBe) {
  const struct {
    const char* what;
    std::string line;
    std::string expected;
  } cases[] = {
      {"plain texts and numbers",
       written([](CsvWriter& w) { w.text("log", "day.kx").number("n", 18446744073709551615u).field("x y").end(); }),
       "day.kx,18446744073709551615,x y\n"},
      {"a comma, a quote, LF and CR",
       written([](CsvWriter& w) { w.field("a,b").field("say \"hi\"").field("two\nlines").field("cr\rhere").end(); }),
       "\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",\"cr\rhere\"\n"},
      {"a name of every kind at once",
       written([](CsvWriter& w) { w.text("log", "a\"b,c\nd\xFF.kx").number("n", 0).end(); }),
       "\"a\"\"b,c\nd\xFF.kx\",0\n"},
      {"empty fields and absent values", written([](CsvWriter& w) {
         // Three fields need two commas: the first is empty yet counts as written, and the absent
         // one drops its value "x" but keeps its column.
         w.field("").text_or_null("first", false, "x").text_or_null("last", true, "y").end();
       }),
       ",,y\n"},
      {"a field whose value is written after it", written([](CsvWriter& w) { w.text("log", "l").key("offset"); }),
       "l,"},
      {"a piece of a row", written([](CsvWriter& w) { w.text("generation", "early"); }, RowStart::continued), ",early"},
  };
  // The last two cases never call end(), so no newline follows: key() leaves the comma for a value
  // still to come, and a continued row has a comma before its first field.
  for (const auto& c : cases) EXPECT_EQ(c.line, c.expected) << c.what;
}

TEST(CsvWriter, TheHeaderNamesTheLeadingColumnsThenEveryCounter) {
  std::string header;
  // The counters come in the block's own order with reserved among them, sixteen in all, unlike
  // the fifteen of the CSV summary line.
  CsvWriter::header(header, counter_row_columns({"start", "end", "records"}));
  EXPECT_EQ(header,
            "start,end,records,fill_cmds,start_cmds,end_cmds,no_first,no_second,no_third,bytes_requested,"
            "bytes_overwritten,bytes_too_old,bytes_pfh_error,bytes_fopen_error,bytes_ended,bytes_transmitted,"
            "reserved,dir_requests,dir_bytes_transmitted\n");
}

}  // namespace
}  // namespace airtally

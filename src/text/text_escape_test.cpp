// Names made safe for CSV fields, JSON strings, XML text and one line of
// text, whatever their bytes; and counted words.
#include "text/text_escape.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace airtally {
namespace {

TEST(Escaping, CsvFieldsQuoteOnlyWhenNeeded) {
  const std::pair<std::string, std::string> cases[] = {
      {"day.kx", "day.kx"},
      {"logs/1992 May.kx", "logs/1992 May.kx"},
      {"a,b.kx", "\"a,b.kx\""},
      {"say \"hi\".kx", "\"say \"\"hi\"\".kx\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\rhere", "\"cr\rhere\""},
      {"", ""},
  };
  for (const auto& [text, csv] : cases) {
    std::string out;
    append_csv_field(out, text);
    EXPECT_EQ(out, csv) << text;
  }
}

TEST(Escaping, JsonStringsAreValidForAnyBytes) {
  const std::pair<std::string, std::string> cases[] = {
      {"day.kx", "day.kx"},
      {"quote\" back\\slash", "quote\\\" back\\\\slash"},
      {"tab\tnew\nline\r", "tab\\tnew\\nline\\r"},
      {std::string("nul\0x", 5), "nul\\u0000x"},
      {"\x1f", "\\u001f"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xBB", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xBB"},
      {"latin1 \xE9t\xE9", "latin1 \xEF\xBF\xBDt\xEF\xBF\xBD"},
      {"overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"too high \xF4\x90\x80\x80", "too high \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& [text, json] : cases) {
    std::string out;
    append_json_string(out, text);
    EXPECT_EQ(out, json) << text;
  }
}

TEST(Escaping, XmlTextHasNoMarkupOrForbiddenCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"day.kx", "day.kx"},
      {"<script>&\"'", "&lt;script&gt;&amp;&quot;&apos;"},
      {"bell\x07", "bell\xEF\xBF\xBD"},
      {"\xEF\xBF\xBF", "\xEF\xBF\xBD"},
      {"\xFF", "\xEF\xBF\xBD"},
      {"tab\tok", "tab\tok"},
  };
  for (const auto& [text, xml] : cases) {
    std::string out;
    append_xml_text(out, text);
    EXPECT_EQ(out, xml) << text;
  }
}

TEST(Escaping, VisibleTextStaysOnOneLineAndReadsBack) {
  const std::pair<std::string, std::string> cases[] = {
      {"day.kx", "day.kx"},
      {"two\nlines.kx", "two\\nlines.kx"},
      {"tab\there\r", "tab\\there\\r"},
      {"esc \x1b[31mred", "esc \\x1b[31mred"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"del\x7f", "del\\x7f"},
      {"back\\slash\\n", "back\\\\slash\\\\n"},  // a backslash cannot pass for an escape
      {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
      {"latin1 \xE9t\xE9", "latin1 \\xe9t\\xe9"},
      {"c1 csi \xC2\x9B", "c1 csi \\xc2\\x9b"},
      {"nbsp \xC2\xA0", "nbsp \xC2\xA0"},
      {"nel \xC2\x85", "nel \\xc2\\x85"},
      {"", ""},
      // What reorders or breaks a line in a terminal: the bidirectional
      // marks and controls, and the line and paragraph separators.
      {"rlo \xE2\x80\xAEtxt.exe", "rlo \\xe2\\x80\\xaetxt.exe"},
      {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD",
       "\\xe2\\x80\\xaa\\xe2\\x80\\xab\\xe2\\x80\\xac\\xe2\\x80\\xad"},
      {"lrm \xE2\x80\x8E rlm \xE2\x80\x8F alm \xD8\x9C", "lrm \\xe2\\x80\\x8e rlm \\xe2\\x80\\x8f alm \\xd8\\x9c"},
      {"\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9",
       "\\xe2\\x81\\xa6\\xe2\\x81\\xa7\\xe2\\x81\\xa8\\xe2\\x81\\xa9"},
      {"ls \xE2\x80\xA8 ps \xE2\x80\xA9", "ls \\xe2\\x80\\xa8 ps \\xe2\\x80\\xa9"},
      // Their neighbours are shown as they are: dashes, quotes, an ellipsis,
      // the zero width space, Arabic letters, the word joiner, the bullet.
      {"\xE2\x80\x94\xE2\x80\x9C\xE2\x80\xA6\xE2\x80\x8B\xD8\x9B\xD8\x9D\xE2\x81\xA0\xE2\x80\xA2\xE2\x80\xA7\xE2\x80"
       "\xAF",
       "\xE2\x80\x94\xE2\x80\x9C\xE2\x80\xA6\xE2\x80\x8B\xD8\x9B\xD8\x9D\xE2\x81\xA0\xE2\x80\xA2\xE2\x80\xA7\xE2\x80"
       "\xAF"},
  };
  for (const auto& [text, visible] : cases) EXPECT_EQ(visible_text(text), visible) << text;
}

// The forms of the hint's last word; that dash and bash read each back to
// the name's bytes is held by kxtool's end-to-end tests and the text fuzzer.
TEST(Escaping, ShellCommandsQuoteTheLastWordAsItNeeds) {
  const std::pair<std::string, std::string> cases[] = {
      {"day.kx", "kxtool check day.kx"},
      {"", "kxtool check ''"},
      {"logs/1992 May.kx", "kxtool check 'logs/1992 May.kx'"},
      {"it's \\ 100% $HOME.kx", "kxtool check 'it'\\''s \\ 100% $HOME.kx'"},
      {"caf\xC3\xA9", "kxtool check 'caf\xC3\xA9'"},
      {"esc \x1b[31m.kx", "kxtool check 'esc '\"$(printf '\\033')\"'[31m.kx'"},
      {"\t'\x7f\xff", "kxtool check \"$(printf '\\t')\"\\'\"$(printf '\\177\\377')\""},
      {"rlo \xE2\x80\xAE.kx", "kxtool check 'rlo '\"$(printf '\\342\\200\\256')\"'.kx'"},
      // A line end takes the character after it into its printf, so that
      // the command substitution does not drop it.
      {"two\nlines", "kxtool check 'two'\"$(printf '\\nl')\"'ines'"},
      {"a\n\r\n'b", "kxtool check 'a'\"$(printf '\\n\\r\\n\\047')\"'b'"},
      {"a\n%\n\\\n\xC3\xA9", "kxtool check 'a'\"$(printf '\\n\\045\\n\\134\\n\xC3\xA9')\""},
      // One that ends with a line end goes through sh -c, a dot after it.
      {"day\n", "sh -c 'kxtool check \"${1%.}\"' sh 'day'\"$(printf '\\n.')\""},
      {"\n\n", "sh -c 'kxtool check \"${1%.}\"' sh \"$(printf '\\n\\n.')\""},
  };
  for (const auto& [name, command] : cases) EXPECT_EQ(shell_command("kxtool check", name), command) << name;
}

TEST(CountedWords, TheWordFitsTheCountInEitherDigits) {
  const struct {
    std::uint64_t count;
    CountDigits digits;
    const char* expected;
  } cases[] = {
      {0, CountDigits::plain, "0 records lie"},
      {1, CountDigits::plain, "1 record lies"},
      {2, CountDigits::plain, "2 records lie"},
      {1041117, CountDigits::plain, "1041117 records lie"},
      {0, CountDigits::grouped, "0 records lie"},
      {1, CountDigits::grouped, "1 record lies"},
      {1000, CountDigits::grouped, "1,000 records lie"},
      {1041117, CountDigits::grouped, "1,041,117 records lie"},
      {UINT64_MAX, CountDigits::plain, "18446744073709551615 records lie"},
  };
  for (const auto& c : cases) EXPECT_EQ(plural(c.count, "record lies", "records lie", c.digits), c.expected) << c.count;
}

}  // namespace
}  // namespace airtally

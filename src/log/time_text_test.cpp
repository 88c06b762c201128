// What is wrong with a time's text, by kind; the accepted forms and their
// limits are held to the C library in kxtool's option tests.
#include "log/time_text.h"

#include <gtest/gtest.h>

#include <utility>

namespace airtally {
namespace {

TEST(TimeText, EachFaultByKind) {
  using enum TimeTextFault;
  const std::pair<const char*, TimeTextFault> cases[] = {
      {"1992-05-14", none},           {"1992-05-14T10:05:59Z", none},  {"@4294967295", none},
      {"", malformed},                {"1992-05-1", malformed},        {"1992-05-14T10", malformed},
      {"1992-05-14T10:0", malformed}, {"1992-05-14 10:00", malformed}, {"1992-05-14T10:00:0", malformed},
      {"@", malformed},               {"@12345678901", malformed},     {"@-1", malformed},
      {"1992-02-30", no_such_date},   {"1992-13-01T00:00", no_such_date},
      {"1992-05-14T24:00", no_such_time}, {"1992-05-14T10:00:60", no_such_time},
      {"1969-12-31T23:59:59", out_of_range}, {"2106-02-07T06:28:16Z", out_of_range},
      {"@4294967296", out_of_range},
  };
  for (const auto& [text, fault] : cases) EXPECT_EQ(read_time_text(text).fault, fault) << text;
  EXPECT_EQ(read_time_text("1992-05-14T10:05:59Z").time, 705837959u);
}

}  // namespace
}  // namespace airtally

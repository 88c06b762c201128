// The day of the last time looked up, kept with what was worked out for it:
// records come a day's worth at a time, so a day's calendar work is done
// once and only the time of day per record.
#pragma once

#include <cstdint>

namespace airtally {

// True when `value` lies in the day that starts at `midnight` (both 32-bit
// time values counted from a midnight): in [midnight, midnight + 86400).
// Tested without a wrapping subtraction: the last day of the 32-bit range is
// cut short, so a value that wrapped past the top would otherwise land on it.
inline bool in_day_from(std::uint32_t midnight, std::uint32_t value) {
  return !(value < midnight || value - midnight >= 86400);
}

// `Day` is what a day's work gives (calendar fields, a date's text).
template <typename Day>
class DayCache {
 public:
  // The second of the day of `value`; `make(midnight)` gives the day's work
  // when `value` lies outside the day held, which day() then returns.
  template <typename Make>
  [[gnu::always_inline]] std::uint32_t second_of_day(std::uint32_t value, Make&& make) {
    std::uint32_t second = value - midnight_;
    if (!cached_ || !in_day_from(midnight_, value)) {
      const std::uint32_t midnight = value / 86400 * 86400;
      day_ = make(midnight);
      midnight_ = midnight;
      cached_ = true;
      second = value - midnight;
    }
    return second;
  }
  const Day& day() const { return day_; }

 private:
  bool cached_ = false;
  std::uint32_t midnight_ = 0;
  Day day_{};
};

}  // namespace airtally

// The chart's axes: round tick values with short number labels, and time
// ticks labelled by time of day, date, month or year after the span.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "log/time_zone.h"

namespace airtally {

// A tick: where it stands on its axis and its label.
struct Tick {
  double value = 0;
  std::string label;
};

// A value axis from a round bottom at or below `min` (0 unless a value is
// below zero) up to a round top at or above `max`, and the ticks on the way
// (at most about six), labelled with `unit` after the number ("2.5 MB" for
// "B"), none for counts.
struct ValueAxis {
  double bottom = 0;
  double top = 1;
  std::vector<Tick> ticks;
};
ValueAxis value_axis(double max);
ValueAxis value_axis(double min, double max, std::string_view unit = {});

// 950, 1.5k, 250k, 12M, 4.3G: three significant digits at most, with
// k, M, G and T for thousands, millions, billions and trillions.
std::string short_number(double value);

// Ticks between `first` and `last` (seconds since 1970, UTC) at round
// steps, at least two where the span allows: minutes or hours within a day
// or two ("10:00", midnight as its date, "05-15"), days with their weekday
// ("Thu 05-14") or weeks ("05-18", Mondays), months ("1992-05"), or years
// ("1992"). A date carries its year ("1992-12-28") when the span crosses
// one. The steps and labels are `zone`'s clock (UTC's when null): a step
// that the clock skips or repeats at a change of offset has one tick.
std::vector<Tick> time_ticks(std::int64_t first, std::int64_t last, const TimeZone* zone = nullptr);

}  // namespace airtally

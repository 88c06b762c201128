/*
 * Turns the figures of a check, with their limits and a judgement already reached, into one line
 * of text. The judgement is taken as given: no figure is compared with a limit here, the states
 * only choose which limits are worded. The part before the bar is rounded for people, while the
 * part after it repeats the age and the counts exactly for the monitor to read.
 */
#include "render/monitor_line.h"

#include <cstdio>

#include "text/iso_time.h"
#include "text/text_escape.h"

namespace airtally {
namespace {

// A limit or figure in per cent as given: "1", "0.5", "2.25".
std::string percent_text(double value) {
  char text[32];
  // %.6g drops trailing zeros, where std::to_string would make 0.5 into "0.500000".
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// A limit in the perfdata, empty when none is set.
template <typename Value>
std::string limit_field(const std::optional<Value>& limit) {
  if (!limit) return {};
  if constexpr (std::is_floating_point_v<Value>)
    return percent_text(*limit);
  else
    return std::to_string(*limit);
}

// The limit that a figure in `state` passed: the critical one when it is
// critical.
template <typename Value>
Value passed_limit(const MonitorLimit<Value>& limit, MonitorState state) {
  // Call only for a warning or critical state whose limit is set: an empty optional must not be
  // dereferenced.
  return state == MonitorState::critical ? *limit.critical : *limit.warning;
}

// One figure of the perfdata: "label=VALUEunit;warning;critical;min;max".
template <typename Value>
std::string perfdata(std::string_view label, const std::string& value, std::string_view unit,
                     const MonitorLimit<Value>& limit, std::string_view max = {}) {
  std::string text(label);
  text += "=" + value;
  text += unit;
  // Unset limits leave their fields empty but keep the semicolons, so that later fields hold their
  // place: "records=12;;;0;".
  text += ";" + limit_field(limit.warning) + ";" + limit_field(limit.critical) + ";0;";
  text += max;
  return text;
}

}  // namespace

std::string_view monitor_state_name(MonitorState state) {
  switch (state) {
    case MonitorState::ok:
      return "OK";
    case MonitorState::warning:
      return "WARNING";
    case MonitorState::critical:
      return "CRITICAL";
    case MonitorState::unknown:
      break;
  }
  return "UNKNOWN";
}

std::string monitor_age_text(std::uint64_t seconds) {
  // Each unit starts at two of it, so "days" needs no singular: 119 gives "119 s", 120 "2 min",
  // 7199 "119 min", 172800 "2 days".
  if (seconds < 120) return std::to_string(seconds) + " s";
  if (seconds < 120 * 60) return std::to_string(seconds / 60) + " min";
  if (seconds < 48 * 3600) return std::to_string(seconds / 3600) + " h";
  return std::to_string(seconds / 86400) + " days";
}

std::string monitor_line(const MonitorFigures& figures, const MonitorLimits& limits, const MonitorJudgement& judged) {
  // Without records there is no age to word, so this returns before `judged` is read.
  if (!figures.has_records)
    return monitor_unknown_line(figures.logs == 0 ? "the archive holds no log" : "the archive holds no record");
  std::string text = "KX ";
  text += monitor_state_name(judged.overall);
  text += " - last record " + monitor_age_text(figures.age) + " ago";
  if (judged.age != MonitorState::ok) text += " (over " + monitor_age_text(passed_limit(limits.age, judged.age)) + ")";
  char share[32];
  // Formatted outside the condition because the perfdata needs it in every state.
  std::snprintf(share, sizeof share, "%.2f", figures.not_sent_percent());
  if (judged.not_sent != MonitorState::ok)
    text += std::string(", ") + share + "% of bytes not sent since " + iso_text(figures.sums_from) + " (over " +
            percent_text(passed_limit(limits.not_sent, judged.not_sent)) + "%)";
  if (judged.problems != MonitorState::ok)
    text += ", " + std::to_string(figures.problems) + (figures.problems == 1 ? " problem" : " problems") + " since " +
            iso_text(figures.since) + " (over " + std::to_string(passed_limit(limits.problems, judged.problems)) + ")";
  // Plain seconds, not the rounded wording: an age of 179 reads "2 min" above and "age=179s" here.
  text += " | " + perfdata("age", std::to_string(figures.age), "s", limits.age);
  text += " " + perfdata("not_sent", share, "%", limits.not_sent, "100");
  text += " " + perfdata("problems", std::to_string(figures.problems), "", limits.problems);
  text += " " + perfdata("records", std::to_string(figures.records), "", MonitorLimit<std::uint64_t>{});
  return text + "\n";
}

std::string monitor_unknown_line(std::string_view reason) {
  return "KX UNKNOWN - " + visible_text(reason) + "\n";
}

}  // namespace airtally

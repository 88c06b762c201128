/*
 * Turns the text of the time, zone and duration options into values, leaving the parsing to shared
 * readers and reporting failure as a message, where an empty one means success. The declare
 * methods bind members to the CLI11 command by reference, so the object must stay in place until
 * parsing is done, and read comes after that. The zone is read before the range, because the
 * range's times without an offset are resolved on its clock.
 */
#include "kxtool/time_option.h"

#include <cstdlib>

#include "text/time_text.h"

namespace airtally::kxtool {

std::optional<LogTime> parse_time(std::string_view text) {
  const TimeText read = read_time_text(text);
  if (read.fault != TimeTextFault::none) return std::nullopt;
  return read.time;
}

namespace {

constexpr const char* time_help =
    "UTC unless an offset is given: YYYY-MM-DD, or YYYY-MM-DDTHH, YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS "
    "(a space for the T allowed) with an optional Z or UTC offset (+02:00, -0500, +02); or @SECONDS since 1970";

}  // namespace

void RangeOptions::declare(CLI::App& command) {
  command.add_option("--from", from, std::string("keep records at or after TIME; ") + time_help)->type_name("TIME");
  command.add_option("--to", to, "keep records before TIME (exclusive), which must be after --from")->type_name("TIME");
}

std::string RangeOptions::read(TimeRange& range, const TimeZone& zone) const {
  return request::read_range(request::ParameterNaming::option, from, to, zone, range);
}

void ZoneOption::declare(CLI::App& command) {
  option_ = command.add_option(
      "--tz", name,
      "the time zone of days, weeks, months, hours and every time written: an IANA name such as "
      "Europe/Berlin, local (the zone TZ or the system sets) or UTC (the default, unless the "
      "environment's KXTOOL_TZ names another); --from and --to without an offset are read on its clock");
  option_->type_name("ZONE");
}

std::string ZoneOption::read(TimeZone& zone) const {
  // The default that the environment sets, when --tz was not given.
  const char* preset = std::getenv("KXTOOL_TZ");
  // Asks whether --tz was given, not what it holds, so an explicit --tz UTC still beats KXTOOL_TZ.
  // An option never declared counts as not given.
  if ((option_ == nullptr || option_->count() == 0) && preset != nullptr && *preset != '\0') {
    const std::string why = request::read_zone(preset, zone);
    // The prefix names the variable, so that a user who typed no --tz can tell where the bad zone
    // came from.
    return why.empty() ? why : "KXTOOL_TZ: " + why;
  }
  const std::string why = request::read_zone(name, zone);
  return why.empty() ? why : request::parameter_fault(request::ParameterNaming::option, "tz", why);
}

std::string ZoneOption::given() const {
  if (option_ != nullptr && option_->count() != 0) return name;
  const char* preset = std::getenv("KXTOOL_TZ");
  return preset != nullptr ? preset : "";
}

std::string read_duration_option(std::string_view option, const std::string& text, std::uint32_t& seconds) {
  const std::string why = request::read_duration(text, seconds);
  return why.empty() ? why : std::string(option) + ": " + why;
}

}  // namespace airtally::kxtool

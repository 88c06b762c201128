// kxtool monitor: one line and a status for a Nagios-style monitor
// (Icinga, Checkmk, Zabbix's agents) on an archive: how old its newest
// record is, the share of bytes not sent and the problems found since a
// time, each held to a warning and a critical limit. Its statuses are the
// monitors' own (kxtool.cpp's table of them), not kxtool's.
#include "kxtool/command.h"

#include <charconv>
#include <chrono>
#include <cmath>

#include "analysis/monitor_check.h"
#include "kxtool/time_option.h"
#include "render/monitor_line.h"
#include "text/duration_text.h"
#include "text/text_escape.h"

#if KXTOOL_IMPORT
#include "store/archive_health.h"
#endif

namespace airtally::kxtool {
namespace {

// Reads a limit in seconds: a number of seconds, or a DURATION ("5m").
std::string read_seconds(std::string_view option, const std::string& text, std::uint64_t& seconds) {
  // The whole text must be digits for this branch: "300" gives 300 seconds. "5m" also parses as 5,
  // but parsing stops before the end of the text, so it goes on to the duration reader. The value
  // is kept in a local so that this half-read 5 doesn't reach the caller.
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (!text.empty() && error == std::errc() && end == text.data() + text.size()) {
    // A plain number is held to the same longest length as a duration, so the two ways of writing
    // a limit have one upper bound.
    if (value > max_duration) return std::string(option) + ": " + text + " seconds is longer than 52 weeks";
    seconds = value;
    return {};
  }
  // Reached by anything that is not wholly a number, and by a number too large for 64 bits, which
  // from_chars reports as an error. The duration reader then words the refusal.
  std::uint32_t duration = 0;
  if (std::string why = read_duration_option(option, text, duration); !why.empty())
    return why + " (or a number of seconds)";
  seconds = duration;
  return {};
}

// Reads a limit in per cent: "1", "0.5", "2%", from 0 to 100.
std::string read_percent(std::string_view option, const std::string& text, double& percent) {
  std::string_view number = text;
  // One sign is taken off at most: "2%" reads as 2, while "2%%" leaves "2%" and fails the test
  // that the whole text was used. A lone "%" leaves nothing and is refused as empty.
  if (!number.empty() && number.back() == '%') number.remove_suffix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  // from_chars accepts "inf" and "nan" as doubles. A NaN would pass both range comparisons, as
  // each is false for it, so the isfinite test is what turns it away.
  if (number.empty() || error != std::errc() || end != number.data() + number.size() || !std::isfinite(value) ||
      value < 0 || value > 100)
    return std::string(option) + ": '" + visible_text(text) + "' is not a per cent from 0 to 100";
  percent = value;
  return {};
}

// Reads a limit of problems: a count.
std::string read_count(std::string_view option, const std::string& text, std::uint64_t& count) {
  // Reads straight into the caller's count, so "5x" leaves 5 there although it is refused: the
  // count may be used only when the returned text is empty. The type is unsigned, so "-1" is
  // refused as well.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    return std::string(option) + ": '" + visible_text(text) + "' is not a number of problems";
  return {};
}

class MonitorCommand final : public Command {
 public:
  // The options are bound as text and parsed in run by read_times and read_limits. That lets one
  // option take several forms, such as seconds or a duration, and gives malformed values this
  // command's own wording.
  void declare(CLI::App& command) override {
    command.add_option("DB", db_, "the kxtool archive to check (made by kxtool import); opened read-only")->required();
    command
        .add_option("--warning-age", age_warning_,
                    "warn when the newest record is older than this: seconds, or a DURATION (15m, 1h); by default "
                    "5 of its log's usual intervals (5 minutes when not known)")
        ->type_name("SECONDS");
    command
        .add_option("--critical-age", age_critical_,
                    "critical when the newest record is older than this; by default 15 of its log's usual intervals "
                    "(15 minutes when not known)")
        ->type_name("SECONDS");
    command
        .add_option("--warning-not-sent", not_sent_warning_,
                    "warn when more than PERCENT of the bytes requested since --since were not sent (default 1)")
        ->type_name("PERCENT");
    command
        .add_option("--critical-not-sent", not_sent_critical_,
                    "critical when more than PERCENT of them were not sent (default 5)")
        ->type_name("PERCENT");
    command
        .add_option("--warning-problems", problems_warning_,
                    "warn when more than N problems were found since --since (default 0: any problem warns)")
        ->type_name("N");
    command.add_option("--critical-problems", problems_critical_, "critical when more than N were (by default never)")
        ->type_name("N");
    command
        .add_option("--since", since_,
                    "count the problems, and the bytes of the whole hours, from TIME, or from DURATION before now "
                    "(default 1d)")
        ->type_name("TIME|DURATION");
    command
        .add_option("--now", now_,
                    "the time to take as now, in place of the system clock's: a TIME (YYYY-MM-DDTHH:MM:SSZ, "
                    "@SECONDS)")
        ->type_name("TIME");
  }

  // The list is returned by reference, so an empty one is kept as a member for it to refer to:
  // this command takes an archive and no logs.
  const std::vector<std::string>& logs() const override { return no_logs_; }

  bool monitor_statuses() const override { return true; }

  CommandResult run(TextBuffer& out) override;

 private:
  // The limits as the options give them, the age's defaults by `usual_interval`.
  std::string read_limits(std::uint32_t usual_interval, MonitorLimits& limits) const;
  // The time taken as now, and the time counted from.
  std::string read_times(std::int64_t& now, std::int64_t& since) const;

  std::string db_;
  // An empty text means that the option was not given, and the limit keeps its default. The
  // defaults written here as text go through the same readers as a given value, so they must stay
  // readable by them.
  std::string age_warning_, age_critical_, not_sent_warning_ = "1", not_sent_critical_ = "5", problems_warning_ = "0",
                                           problems_critical_, since_ = "1d", now_;
  std::vector<std::string> no_logs_;
};

std::string MonitorCommand::read_times(std::int64_t& now, std::int64_t& since) const {
  // The time taken as now is settled first because a --since given as a duration is counted back
  // from it, whether it came from the clock or from --now.
  if (now_.empty()) {
    now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  } else {
    const std::optional<LogTime> given = parse_time(now_);
    if (!given) return "--now: '" + visible_text(now_) + "' is not a TIME";
    now = *given;
  }
  // A TIME is tried before a DURATION and is used as it stands, independent of now.
  if (const std::optional<LogTime> given = parse_time(since_)) {
    since = *given;
    return {};
  }
  std::uint32_t back = 0;
  // The duration reader's own reason is dropped, since the text failed as a time too and the
  // message has to name both forms.
  if (!read_duration_option("--since", since_, back).empty())
    return "--since: '" + visible_text(since_) + "' is neither a TIME nor a DURATION";
  // With --now @1000000 and the default of 1d, back is 86400 and the count starts at 913600.
  since = now - back;
  return {};
}

std::string MonitorCommand::read_limits(std::uint32_t usual_interval, MonitorLimits& limits) const {
  // Both age limits get their defaults first and the options then replace them one by one, so
  // giving just --warning-age leaves the critical age at its default.
  limits.age = usual_age_limit(usual_interval);
  // These three are reused from one option to the next, so each value is copied into limits right
  // after its reader succeeds.
  std::uint64_t seconds = 0, count = 0;
  double percent = 0;
  if (!age_warning_.empty()) {
    if (std::string why = read_seconds("--warning-age", age_warning_, seconds); !why.empty()) return why;
    limits.age.warning = seconds;
  }
  if (!age_critical_.empty()) {
    if (std::string why = read_seconds("--critical-age", age_critical_, seconds); !why.empty()) return why;
    limits.age.critical = seconds;
  }
  if (std::string why = read_percent("--warning-not-sent", not_sent_warning_, percent); !why.empty()) return why;
  limits.not_sent.warning = percent;
  if (std::string why = read_percent("--critical-not-sent", not_sent_critical_, percent); !why.empty()) return why;
  limits.not_sent.critical = percent;
  if (std::string why = read_count("--warning-problems", problems_warning_, count); !why.empty()) return why;
  limits.problems.warning = count;
  // Without the option, the critical limit stays as MonitorLimits set it up, which the option's
  // help describes as never critical.
  if (!problems_critical_.empty()) {
    if (std::string why = read_count("--critical-problems", problems_critical_, count); !why.empty()) return why;
    limits.problems.critical = count;
  }
  return {};
}

CommandResult MonitorCommand::run(TextBuffer& out) {
  std::int64_t now = 0, since = 0;
  if (std::string why = read_times(now, since); !why.empty()) return option_error(why);
  // The limits read once before the archive, so that a malformed one is
  // told whatever the archive holds.
  MonitorLimits limits;
  if (std::string why = read_limits(0, limits); !why.empty()) return option_error(why);
#if KXTOOL_IMPORT
  store::ArchiveHealth health;
  // The same since bounds what the archive is asked for and is put in the figures below, so the
  // line tells the time the problems were really counted from.
  if (store::ArchiveError e = store::read_archive_health(db_, since, health); e.failed())
    return failed_with(refusal(db_ + ": " + e.reason));  // the line shows it visibly
  // The second reading replaces the age defaults made for an unknown interval with those for the
  // interval found in the archive. The result can be ignored: the option texts have not changed
  // since the first reading, and that one accepted them.
  read_limits(health.usual_interval, limits);
  MonitorFigures figures;
  figures.has_records = health.has_records;
  // A newest record at or after now, as when clocks differ, gives an age of 0. Without the
  // comparison the negative difference would become a huge unsigned age and look critical.
  figures.age = now > health.last_time ? static_cast<std::uint64_t>(now - health.last_time) : 0;
  figures.since = since;
  // Passed along beside since because the bytes are summed by whole hours, so their start can
  // differ from the time the problems are counted from.
  figures.sums_from = health.sums_from;
  figures.records = health.sums.records;
  figures.requested = health.sums[Counter::bytes_requested];
  figures.not_sent = bytes_not_sent(health.sums);
  figures.problems = health.problems_since;
  figures.logs = health.logs;
  // Judged once, and used for both the printed line and the status, so that the two cannot
  // disagree.
  const MonitorJudgement judged = judge(figures, limits);
  out.append(monitor_line(figures, limits, judged));
  CommandResult result;
  result.monitor_state = judged.overall;
  return result;
#else
  (void)out;
  return failed_with(refusal("this kxtool was built without SQLite and reads no archive (the Linux builds do)"));
#endif
}

// The command, added to kxtool's list.
const CommandRegistrar registrar(
    {80, "monitor",
     "Check an archive for a Nagios-style monitor: one line and the status 0 OK, 1 WARNING, 2 CRITICAL or 3 "
     "UNKNOWN for the newest record's age, the share of bytes not sent and the problems since a time",
     "a monitor's check", nullptr, nullptr,
     [] { return std::unique_ptr<Command>(std::make_unique<MonitorCommand>()); }});

}  // namespace
}  // namespace airtally::kxtool

// kxtool sum: the records of the logs summed per hour, day, week, month,
// year or log, or per hour of the day or day of the week over every day,
// one row each, as CSV or NDJSON.
#include "kxtool/command.h"

#include <memory>

#include "analysis/period_sums.h"
#include "analysis/record_interval.h"
#include "kxtool/terminal_width.h"
#include "kxtool/time_option.h"
#include "render/sum_rows.h"
#include "text/decimal.h"
#include "text/duration_text.h"
#include "text/iso_time.h"
#include "text/text_escape.h"

#if KXTOOL_IMPORT
#include "store/archive_damage.h"
#include "store/archive_sum_query.h"
#include "store/archive_sums.h"
#endif

namespace airtally::kxtool {
namespace {

// The usual interval of each log's records, and of all the logs' records
// together, from the intervals between the complete records that follow
// each other in a log: what a row's records are taken to cover.
class LogRhythm {
 public:
  void start_log() {
    log_ = IntervalHistogram{};
    any_ = false;
  }
  void note(LogTime time) {
    if (any_) {
      log_.note(previous_, time);
      run_.note(previous_, time);
    }
    previous_ = time;
    any_ = true;
  }
  std::uint32_t log_interval() const { return log_.usual(); }
  std::uint32_t run_interval() const { return run_.usual(); }

 private:
  IntervalHistogram log_, run_;
  LogTime previous_ = 0;
  bool any_ = false;
};

class SumCommand final : public Command {
 public:
  void declare(CLI::App& command) override {
    command
        .add_option("--by", by_,
                    "hour, day (the default), week (from Monday), month, year (in --tz's zone) or log; or "
                    "hour-of-day (00 to 23) or weekday (Monday to Sunday), each summed over every day in range")
        ->type_name("TEXT:" + request::choices(request::sum_by_names));
    auto* top = command.add_option("--top", top_text_, "keep the N rows with the largest --rank sums, largest first")
                    ->type_name("N");
    command
        .add_option("--rank", rank_, concat({"the counter that --top ranks by, by dump's name (", default_rank, ")"}))
        ->type_name("COUNTER")
        ->needs(top);
    declare_format<SumFormats>(command, format_);
    command
        .add_option("--per", per_,
                    "second, minute, hour or day: add the column covered (the seconds the row's records cover, "
                    "each record the time to its log's next one, at most the log's usual interval, and the "
                    "row at most its length) and give each counter per that time, with three decimals; --top "
                    "ranks by it")
        ->type_name("UNIT:" + request::choices(request::per_names));
    zone_option_.declare(command);
    range_options_.declare(command);
    declare_reading(command, resync_);
    command.add_flag("--keep-copies", keep_copies_, keep_copies_help);
    auto* logs = command.add_option("LOG", logs_, "KX logs, read in this order; - is standard input");
    command
        .add_option("--db", db_,
                    "sum the logs that this archive of kxtool import holds (by name), from its hourly sums, in "
                    "place of LOGs")
        ->type_name("DB")
        ->excludes(logs);
  }

  const std::vector<std::string>& logs() const override { return logs_; }

  CommandResult run(TextBuffer& out) override;

 private:
  CommandResult run_profile(TextBuffer& out, Profile profile, const TimeRange& range, std::size_t top, Counter rank);
  CommandResult run_archive(TextBuffer& out, const SumBy& by, const TimeRange& range, std::size_t top, Counter rank);
  // The rows' writer: the format, the zone and the unit as given.
  SumRowWriter row_writer(TextBuffer& out) const {
    return SumRowWriter(out, row_format_named(format_), zone_, per_seconds_);
  }
  void note_crowded(CommandResult& result, const PeriodRow& row) const;
  RankBy rank_by() const { return per_.empty() ? RankBy::sum : RankBy::average; }

  std::string by_ = "day";
  std::string top_text_;
  // --rank's counter when none is given.
  static constexpr std::string_view default_rank = counter_info(Counter::bytes_requested).name;
  std::string rank_{default_rank};
  std::string format_{row_format_name(SumFormats::default_format)};
  std::string per_;
  std::uint32_t per_seconds_ = 0;  // read from per_; 0 for the sums themselves
  ZoneOption zone_option_;
  TimeZone zone_;  // read from zone_option_
  RangeOptions range_options_;
  bool resync_ = true;
  bool keep_copies_ = false;
  std::string db_;
  std::vector<std::string> logs_;
};

// Tells on standard error of a top row whose records cover more than its
// length, naming it by its start as its row does; its columns stay as
// they are.
void SumCommand::note_crowded(CommandResult& result, const PeriodRow& row) const {
  const std::string crowded = crowded_text(row.claimed, row.length(), "period");
  if (crowded.empty()) return;
  if (!result.note.empty()) result.note += "\nkxtool: ";
  result.note += concat({iso_text(row.bounds.start, zone_), ": ", crowded});
}

// Sums every log's complete records in range, by period or by log, then
// writes the rows (the top ones when asked).
CommandResult SumCommand::run(TextBuffer& out) {
  if (db_.empty() && logs_.empty()) return option_error("LOG is required");
  if (std::string error = zone_option_.read(zone_); !error.empty()) return option_error(error);
  TimeRange range;
  if (std::string error = range_options_.read(range, zone_); !error.empty()) return option_error(error);
  // A fault in one of the options, as the one reader of its parameter words it.
  const auto bad = [](std::string_view name, const std::string& why) {
    return option_error(request::parameter_fault(request::ParameterNaming::option, name, why));
  };
  SumBy by;
  if (std::string why = request::read_sum_by(by_, by); !why.empty()) return bad("by", why);
  if (!per_.empty())
    if (std::string why = request::read_per(per_, per_seconds_); !why.empty()) return bad("per", why);
  std::size_t top = 0;
  if (!top_text_.empty())
    if (std::string why = request::read_top(top_text_, top); !why.empty()) return bad("top", why);
  Counter rank = Counter::bytes_requested;
  if (std::string why = request::read_rank(rank_, rank); !why.empty()) return bad("rank", why);
  if (!db_.empty()) return run_archive(out, by, range, top, rank);
  if (const Profile* profile = std::get_if<Profile>(&by)) return run_profile(out, *profile, range, top, rank);
  const Period period = std::get<Period>(by);

  CommandResult result;
  PeriodTotals totals(period, zone_);
  // The intervals are counted for --per, and for --top, whose rows are
  // marked where their records cover more than their length.
  const bool averages = !per_.empty() || top != 0;
  LogRhythm rhythm;
  std::vector<LogRow> log_rows;
  std::vector<std::size_t> unsettled_logs;  // the log rows whose logs had no usual interval
  LogRow row;                               // the log being read
  CoverTally row_tally;                     // its records by their time to the next
  PendingCover row_pending;
  const auto per_log =
      PerLog<>{}
          .before([&](const std::string& name, LogCheck& check) -> LogCheck& {
            row = LogRow{name, {}};
            rhythm.start_log();
            return check;
          })
          .after([&](const std::string&, const WalkedLog& walked, const LogCheck&) {
            const std::uint32_t interval = rhythm.log_interval();
            totals.end_log(interval);
            row_pending.end_log();
            // A log that fails midway keeps the records read, as dump's rows do.
            if (period == Period::log && walked.fault != LogFault::cannot_open && walked.fault != LogFault::not_a_log) {
              row.settle(row_tally.seconds(row.sums.records, interval), interval);
              if (interval == 0) unsettled_logs.push_back(log_rows.size());
              log_rows.push_back(std::move(row));
            }
            row_tally.clear();
            return AfterLog::next;
          })
          .with_copies(keep_copies_ ? Copies::kept : Copies::counted_once);
  read_logs(logs_, {.resync = resync_}, result, per_log, [&](const WalkStep& step, const auto& walk) {
    if (step.outcome == ReadOutcome::complete) {
      if (!averages) {
        if (range.holds(step.time)) {
          if (period == Period::log)
            row.sums.add(step.time, walk.body());
          else
            totals.add(step.time, walk.body());
        }
        return true;
      }
      rhythm.note(step.time);
      if (!range.holds(step.time)) {
        totals.pass(step.time);
        row_pending.next(step.time, nullptr);
      } else if (period == Period::log) {
        row.sums.add(step.time, walk.body());
        row_pending.next(step.time, &row_tally);
      } else {
        totals.add_timed(step.time, walk.body());
      }
    }
    return true;
  });
  totals.end_run(rhythm.run_interval());
  for (const std::size_t i : unsettled_logs)
    log_rows[i].settle(log_rows[i].sums.records * rhythm.run_interval(), rhythm.run_interval());

  SumRowWriter rows = row_writer(out);
  rows.write_header(period == Period::log);
  if (period == Period::log) {
    for (const LogRow& log_row : top != 0 ? top_rows(std::move(log_rows), top, rank, rank_by()) : log_rows)
      rows.write_row(log_row);
  } else {
    std::vector<PeriodRow> period_rows = totals.rows();
    for (const PeriodRow& period_row :
         top != 0 ? top_rows(std::move(period_rows), top, rank, rank_by()) : period_rows) {
      rows.write_row(period_row);
      if (top != 0) note_crowded(result, period_row);
    }
  }
  rows.finish(terminal_width());
  return result;
}

// Sums every log's complete records in range into the profile's slots,
// then writes every slot's row (the top ones when asked).
CommandResult SumCommand::run_profile(TextBuffer& out, Profile profile, const TimeRange& range, std::size_t top,
                                      Counter rank) {
  CommandResult result;
  ProfileTotals totals(profile, zone_);
  // The intervals are counted for --per, and for --top, whose rows are
  // marked where their records cover more than their length.
  const bool averages = !per_.empty() || top != 0;
  LogRhythm rhythm;
  const auto per_log = PerLog<>{}
                           .before([&](const std::string&, LogCheck& check) -> LogCheck& {
                             rhythm.start_log();
                             return check;
                           })
                           .after([&](const std::string&, const WalkedLog&, const LogCheck&) {
                             totals.end_log(rhythm.log_interval());
                             return AfterLog::next;
                           })
                           .with_copies(keep_copies_ ? Copies::kept : Copies::counted_once);
  read_logs(logs_, {.resync = resync_}, result, per_log, [&](const WalkStep& step, const auto& walk) {
    if (step.outcome == ReadOutcome::complete) {
      if (!averages) {
        if (range.holds(step.time)) totals.add(step.time, walk.body());
        return true;
      }
      rhythm.note(step.time);
      if (range.holds(step.time))
        totals.add_timed(step.time, walk.body());
      else
        totals.pass(step.time);
    }
    return true;
  });
  totals.end_run(rhythm.run_interval());

  SumRowWriter rows = row_writer(out);
  rows.write_header(profile);
  std::vector<ProfileRow> profile_rows = totals.rows();
  for (const ProfileRow& row : top != 0 ? top_rows(std::move(profile_rows), top, rank, rank_by()) : profile_rows)
    rows.write_row(row);
  rows.finish(terminal_width());
  return result;
}

// Sums the archive's records in range, as a read of the logs it holds
// would, then writes the rows (the top ones when asked); an archive that
// cannot be read is a usage error.
CommandResult SumCommand::run_archive(TextBuffer& out, const SumBy& by, const TimeRange& range, std::size_t top,
                                      Counter rank) {
#if KXTOOL_IMPORT
  store::ArchiveSumQuery query;
  query.by = by;
  query.from = range.from;
  query.to = range.to;
  query.zone = &zone_;
  query.covered = !per_.empty();
  query.keep_copies = keep_copies_;
  query.top = top;
  query.rank = rank;
  // The rows and the damage from one read of the archive.
  store::ArchiveSums archive;
  store::ArchiveSumRows found;
  std::vector<store::DamagedLog> damaged;
  store::ArchiveError error = archive.open(db_, query.keep_copies, query.bound);
  if (!error.failed()) error = store::damaged_logs(archive, damaged);
  if (!error.failed()) error = store::sum_archive(archive, query, found);
  if (error.failed()) return option_error("--db: " + visible_text(db_) + ": " + error.reason);
  // The logs stored with problems, told as a sum over the logs tells them.
  CommandResult result;
  for (store::DamagedLog& log : damaged)
    result.log_troubles.push_back(
        {std::move(log.name), LogFault::none, 0, {}, log.problems, log.first_offset, log.resync});
  SumRowWriter rows = row_writer(out);
  if (const Profile* profile = std::get_if<Profile>(&query.by))
    rows.write_header(*profile);
  else
    rows.write_header(std::get<Period>(query.by) == Period::log);
  for (const PeriodRow& row : found.periods) {
    rows.write_row(row);
    if (top != 0) note_crowded(result, row);
  }
  for (const ProfileRow& row : found.slots) rows.write_row(row);
  for (const LogRow& row : found.logs) rows.write_row(row);
  rows.finish(terminal_width());
  return result;
#else
  (void)out, (void)by, (void)range, (void)top, (void)rank;
  return option_error("--db: this kxtool was built without SQLite and reads no archive (the Linux builds do)");
#endif
}

// The command, added to kxtool's list.
const CommandRegistrar registrar(
    {50, "sum",
     "Sum the records of the logs per hour, day, week, month, year or log, or per hour of the day or day of the "
     "week, in UTC or a time zone, one row each, as CSV, NDJSON or a table for the terminal; or average them per unit "
     "of the time they cover",
     "totals per period or log", nullptr, nullptr,
     [] { return std::unique_ptr<Command>(std::make_unique<SumCommand>()); }});

}  // namespace

}  // namespace airtally::kxtool

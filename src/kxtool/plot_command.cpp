// kxtool plot: one counter group of the logs over time, as an SVG chart.
#include "kxtool/command.h"

#include <memory>
#include <utility>

#include "analysis/time_buckets.h"
#include "kxtool/time_option.h"
#include "log/counter_groups.h"
#include "render/chart_axes.h"
#include "render/group_chart.h"
#include "text/duration_text.h"
#include "text/output_path.h"
#include "text/text_escape.h"

namespace airtally::kxtool {
namespace {

class PlotCommand final : public Command {
 public:
  void declare(CLI::App& command) override {
    auto* bytes = command.add_flag("-b", bytes_, "the byte counters");
    auto* commands = command.add_flag("-c", commands_, "the command counters (the default)");
    auto* directories = command.add_flag("-d", directories_, "the directory counters");
    // These exclusions let at most one of the three flags be set, which run relies on when it
    // picks the group.
    bytes->excludes(commands)->excludes(directories);
    commands->excludes(directories);
    range_options_.declare(command);
    zone_option_.declare(command);
    command
        .add_option("--bucket", bucket_text_,
                    "the time per point: a number and m, h, d or w (15m, 1h, 1d, 1w), up to 52w; "
                    "chosen from the span when absent")
        ->type_name("DURATION");
    declare_reading(command, resync_);
    command.add_flag("--keep-copies", keep_copies_, keep_copies_help);
    // The option itself is kept because an absent -o and an -o with an empty name both leave
    // output_ empty, and just its count tells them apart.
    output_option_ =
        command
            .add_option("-o", output_,
                        "write the chart to FILE (- is standard output): a file is replaced whole and keeps its "
                        "mode, a link's target is written, a device or FIFO is written in place")
            ->type_name("FILE");
    command.add_option("LOG", logs_, "KX logs; - is standard input")->required();
  }

  const std::vector<std::string>& logs() const override { return logs_; }

  CommandResult run(TextBuffer& out) override;

 private:
  bool bytes_ = false, commands_ = false, directories_ = false;
  bool resync_ = true;
  bool keep_copies_ = false;
  RangeOptions range_options_;
  ZoneOption zone_option_;
  TimeZone zone_;  // the buckets' and the chart's calendar and clock
  std::string bucket_text_;
  std::string output_;  // empty or "-": standard output
  CLI::Option* output_option_ = nullptr;
  std::vector<std::string> logs_;
};

}  // namespace

// Sums the logs' records in range into buckets and writes the chart to the
// output path (by the rule for output paths) or to `out`.
CommandResult PlotCommand::run(TextBuffer& out) {
  // commands_ is not tested: it asks for the group that is also the default, so having no flag and
  // having -c come to the same.
  const CounterGroup group = bytes_         ? CounterGroup::bytes
                             : directories_ ? CounterGroup::directories
                                            : CounterGroup::commands;
  if (output_option_->count() > 0 && output_.empty()) return option_error("-o: an empty name names no file");
  // The zone comes before the range, whose times are read in it, and before the buckets, which are
  // given a pointer to it.
  if (std::string error = zone_option_.read(zone_); !error.empty()) return option_error(error);
  TimeRange range;
  if (std::string error = range_options_.read(range, zone_); !error.empty()) return option_error(error);
  // Zero stands for a width not given, which is then chosen from the span once the records are in.
  std::uint32_t bucket_seconds = 0;
  if (!bucket_text_.empty())
    if (std::string error = read_duration_option("--bucket", bucket_text_, bucket_seconds); !error.empty())
      return option_error(error);

  CommandResult result;
  const auto buckets = std::make_unique<TimeBuckets>(bucket_seconds, run_hash_key(), &zone_);
  bool any_current = false;
  bool too_many = false;
  // The logs that have a record in range, for the subtitle.
  std::size_t logs_in_range = 0;
  // Set together with the count above, so it is not null once that count is 1, the one case in
  // which it is read.
  const std::string* log_in_range = nullptr;
  // The log being read.
  bool in_range = false;
  bool have_previous = false;
  LogTime previous = 0;
  const auto per_log = PerLog<>{}
                           .before([&](const std::string&, LogCheck& check) -> LogCheck& {
                             // Each log starts with no previous record. Otherwise the time from
                             // the last record of one log to the first of the next would be noted
                             // as a gap.
                             in_range = false;
                             have_previous = false;
                             previous = 0;
                             return check;
                           })
                           .after([&](const std::string& name, const WalkedLog&, const LogCheck&) {
                             // The step callback ends the log when a record does not fit, and this
                             // ends the run, so that no further log is read for a chart that will
                             // be refused.
                             if (too_many) return AfterLog::stop;
                             if (in_range) {
                               ++logs_in_range;
                               log_in_range = &name;
                             }
                             return AfterLog::next;
                           })
                           .with_copies(keep_copies_ ? Copies::kept : Copies::counted_once);
  read_logs(logs_, {.resync = resync_}, result, per_log, [&](const WalkStep& step, const auto& walk) {
    // A step without a complete record is passed over, and the previous time stays that of the
    // last complete one.
    if (step.outcome != ReadOutcome::complete) return true;
    any_current = any_current || walk.generation() == LogGeneration::current;
    // Gaps are noted before the range test, so a record outside the range still counts as a
    // neighbour. With a range from 150 and records at 100 and 160, the gap from 100 to 160 is
    // noted though just the second record is added.
    if (have_previous) buckets->note_gap(previous, step.time);
    have_previous = true;
    previous = step.time;
    if (!range.holds(step.time)) return true;
    in_range = true;
    if (!buckets->add(step.time, walk.body(), walk.generation())) {
      too_many = true;
      return false;
    }
    return true;
  });

  const std::string chosen = bucket_seconds != 0 ? point_width_text(bucket_seconds) : "";
  if (too_many) {
    result.fault = usage_fault("--bucket: " + chosen + " buckets give more than " + std::to_string(max_points) +
                               " points over these records: choose a longer bucket");
    return result;
  }
  ChartSpan span = chart_span(*buckets, bucket_seconds);
  // This test has to stay ahead of front() below, which is undefined on an empty list.
  if (span.buckets.empty()) {
    result.fault = refusal("no complete record in the time range: no chart made");
    return result;
  }
  const std::int64_t first = span.buckets.front().start;
  const std::int64_t last = span.end(span.buckets.size() - 1);
  // The points are counted by dividing the time covered, not by counting buckets. With a width of
  // 3600, a first bucket starting at 0 and a last one ending at 39600 give 11 points, however few
  // records lie between.
  if (static_cast<std::uint64_t>(last - first) / span.width > max_points) {
    result.fault =
        usage_fault("--bucket: " + chosen + " buckets give " + std::to_string((last - first) / span.width) +
                    " points over these records, more than " + std::to_string(max_points) + ": choose a longer bucket");
    return result;
  }
  if (span.left_out_records > 0)
    result.note = plural(span.left_out_records, "record lies", "records lie") +
                  " far outside the others' span (more than 30 days from them) and " +
                  (span.left_out_records == 1 ? "is" : "are") + " left out of the chart";

  // A single log is named in the subtitle. For several, their number takes its place, and logs
  // without a record in range are not counted.
  const std::string subject =
      logs_in_range == 1 ? *log_in_range : plural(logs_in_range, "log", "logs", CountDigits::grouped);
  // The span is moved away here, so whatever needs it, such as the point count and the note on
  // records left out, must come earlier.
  const std::string svg = plot_charts(std::move(span), any_current, subject).svg(group);
  // The chart is complete in memory before anything is written, so the refusals above leave an
  // existing output file untouched.
  if (output_.empty() || names_standard_output(output_)) {
    out.append(svg);
  } else if (const OutputError error = write_output_file(output_, svg); error.failed()) {
    result.fault = output_fault(output_, error.error_number);
  }
  return result;
}

namespace {

// The command, added to kxtool's list.
const CommandRegistrar registrar({30, "plot",
                                  "Draw one counter group of the logs over time as a self-contained SVG chart",
                                  "charts", nullptr, "had no record in range",
                                  [] { return std::unique_ptr<Command>(std::make_unique<PlotCommand>()); }});

}  // namespace

}  // namespace airtally::kxtool

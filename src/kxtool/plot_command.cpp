#include "kxtool/plot_command.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "export/chart_axes.h"
#include "export/svg_chart.h"

namespace airtally::kxtool {
namespace {

// Counter positions in the record body.
enum : std::size_t {
  fill = 0, start = 1, end = 2, no1 = 3, no2 = 4, no3 = 5, requested = 6, overwritten = 7,
  too_old = 8, pfh = 9, fopen_error = 10, ended = 11, transmitted = 12, dir_requests = 14, dir_bytes = 15
};

ChartSpec chart_spec(PlotGroup group, bool any_current) {
  ChartSpec spec;
  switch (group) {
    case PlotGroup::commands:
      spec.title = "Commands";
      spec.panels = {{"commands", {{"Start", start}, {"Fill", fill}, {"End", end}, {"NO-1", no1}, {"NO-2", no2}, {"NO-3", no3}}, 1}};
      break;
    case PlotGroup::bytes: {
      spec.title = "Bytes";
      ChartPanel lost{"bytes not sent", {{"Ended", ended}, {"Fopen error", fopen_error}, {"PFH error", pfh}}, 0.6};
      if (any_current) {
        lost.series.push_back({"Overwritten", overwritten});
        lost.series.push_back({"Too old", too_old});
      }
      spec.panels = {{"bytes", {{"Requested", requested}, {"Transmitted", transmitted}}, 1}, lost};
      break;
    }
    case PlotGroup::directories:
      spec.title = "Directories";
      spec.panels = {{"requests", {{"Requests", dir_requests}}, 1}, {"bytes", {{"Bytes transmitted", dir_bytes}}, 1}};
      break;
  }
  return spec;
}

// Writes `text` to `path` whole: into a scratch file beside it, renamed
// into place once complete, so that no half-written chart is left.
bool write_whole_file(const std::string& path, const std::string& text, int& error) {
  const std::string scratch = path + ".kxtool-new";
  std::FILE* file = std::fopen(scratch.c_str(), "wb");
  if (file == nullptr) {
    error = errno;
    return false;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (!ok) error = errno;
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok) {
    std::remove(path.c_str());  // Windows does not rename over a file
    if (std::rename(scratch.c_str(), path.c_str()) != 0) {
      ok = false;
      error = errno;
    }
  }
  if (!ok) std::remove(scratch.c_str());
  return ok;
}

}  // namespace

PlotResult run_plot(const PlotOptions& options, TextBuffer& out) {
  PlotResult result;
  TimeBase time_base;
  const auto buckets = std::make_unique<TimeBuckets>(options.bucket_seconds);
  bool any_current = false;
  bool too_many = false;
  for (const std::string& name : options.logs) {
    bool generation_known = false, current = true, have_previous = false;
    LogTime previous = 0;
    const LogOutcome outcome = walk_log(name, [&](const WalkStep& step, const LogWalk& walk) {
      if (step.outcome != ReadOutcome::complete) return true;
      if (!generation_known) {
        current = generation_of(walk.time_seen(), walk.first_time(), time_base) == LogGeneration::current;
        any_current = any_current || current;
        generation_known = true;
      }
      if (have_previous) buckets->note_gap(previous, step.time);
      have_previous = true;
      previous = step.time;
      if (!options.range.holds(step.time)) return true;
      if (!buckets->add(step.time, walk.body(), current)) {
        too_many = true;
        return false;
      }
      return true;
    });
    if (outcome.fault != LogFault::none) result.command.failed_logs.push_back({name, outcome});
    if (too_many) break;
  }

  const std::string chosen = options.bucket_seconds != 0 ? bucket_name(options.bucket_seconds) : "";
  if (too_many) {
    result.usage_error = "--bucket: " + chosen + " buckets give more than " + std::to_string(max_points) +
                         " points over these records: choose a longer bucket";
    return result;
  }
  const ChartSpan span = chart_span(*buckets, options.bucket_seconds);
  if (span.buckets.empty()) {
    result.command.refusal = "no complete record in the time range: no chart made";
    return result;
  }
  const std::int64_t first = span.buckets.front().start;
  const std::int64_t last = span.buckets.back().start + span.width;
  if (static_cast<std::uint64_t>(last - first) / span.width > max_points) {
    result.usage_error = "--bucket: " + chosen + " buckets give " +
                         std::to_string((last - first) / span.width) + " points over these records, more than " +
                         std::to_string(max_points) + ": choose a longer bucket";
    return result;
  }
  if (span.left_out_records > 0)
    result.note = std::to_string(span.left_out_records) +
                  (span.left_out_records == 1 ? " record lies" : " records lie") +
                  " far outside the others' span (more than 30 days from them) and is left out of the chart";

  ChartSpec spec = chart_spec(options.group, any_current);
  spec.title += ", " + date_and_time(first) + " to " + date_and_time(last) + " UTC";
  spec.subtitle = (options.logs.size() == 1 ? options.logs.front() : std::to_string(options.logs.size()) + " logs") +
                  ": " + std::to_string(buckets->records() - span.left_out_records) + " records, " +
                  bucket_name(span.width) + " per point";
  const std::string svg = render_svg(spec, span);
  if (options.output.empty()) {
    out.append(svg);
    out.flush();
    result.command.output_failed = out.failed();
  } else if (!write_whole_file(options.output, svg, result.command.output_error)) {
    result.command.output_failed = true;
    result.command.output_file = options.output;
  }
  return result;
}

}  // namespace airtally::kxtool

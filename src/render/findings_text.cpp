#include "render/findings_text.h"

#include <cinttypes>
#include <cstdio>

#include "text/iso_time.h"
#include "text/text_escape.h"

namespace airtally {
namespace {

std::string number(std::uint64_t value) { return std::to_string(value); }

std::string hex(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, value);
  return text;
}

// A JSON string of `text`, quoted.
std::string json(std::string_view text) {
  std::string out = "\"";
  append_json_string(out, text);
  return out + "\"";
}

}  // namespace

std::string duration_text(std::uint64_t seconds) {
  const std::uint64_t parts[] = {seconds / 86400, seconds / 3600 % 24, seconds / 60 % 60, seconds % 60};
  const char* const units[] = {"d", "h", "m", "s"};
  std::string text;
  for (std::size_t i = 0; i < 4; ++i)
    if (parts[i] != 0) text += concat({text.empty() ? "" : " ", number(parts[i]), units[i]});
  return text.empty() ? std::string("0s") : text;
}

std::string findings_text(const ArchiveFindings& archive, const Findings& f, bool with_totals) {
  const auto name = [&archive](std::size_t log) { return visible_text(archive.logs()[log].name); };
  std::string text;
  for (const TimeGap& g : f.gaps) {
    text += concat({"gap: ", iso_text(g.from), " to ", iso_text(g.to), ", ", duration_text(g.to - g.from), " with no record, "});
    text += g.within ? concat({"in ", name(g.before_log), " before offset ", number(g.offset), "\n"})
                     : concat({"between ", name(g.before_log), " and ", name(g.after_log), "\n"});
  }
  if (f.gaps_not_listed > 0) text += concat({"gap: ", plural(f.gaps_not_listed, "more gap", "more gaps"), " not listed\n"});
  for (const SpanOverlap& o : f.overlaps)
    text += concat({"overlap: ", name(o.earlier_log), " and ", name(o.later_log), " both span ", iso_text(o.from), " to ",
                    iso_text(o.to), "\n"});
  for (const SameContent& c : f.copies)
    text += concat({"same content: ", name(c.copy), " holds the same ",
                    plural(archive.logs()[c.copy].content.size(), "byte", "bytes"), " as ", name(c.original), "\n"});
  for (const SameName& s : f.same_names)
    text += concat({"same name: ", name(s.first), " given ", number(s.times), " times\n"});
  if (with_totals)
    text += concat({"totals: ", plural(f.totals.logs, "log", "logs"), ", ", plural(f.totals.records, "record", "records"),
                    ", ", number(f.totals.damaged), " damaged, ", number(f.totals.unreadable), " unreadable, ",
                    plural(f.totals.gaps, "gap", "gaps"), " longer than ", duration_text(f.gap_seconds), "\n"});
  return text;
}

std::string findings_ndjson(const ArchiveFindings& archive, const Findings& f, bool with_totals) {
  const auto name = [&archive](std::size_t log) { return json(archive.logs()[log].name); };
  std::string text;
  for (const TimeGap& g : f.gaps)
    text += concat({"{\"kind\":\"gap\",\"from\":\"", iso_text(g.from), "\",\"to\":\"", iso_text(g.to), "\",\"seconds\":",
                    number(g.to - g.from), ",\"within\":", g.within ? "true" : "false", ",\"before_log\":",
                    name(g.before_log), ",\"after_log\":", name(g.after_log),
                    ",\"offset\":", g.within ? number(g.offset) : std::string("null"), "}\n"});
  if (f.gaps_not_listed > 0)
    text += concat({"{\"kind\":\"gaps_not_listed\",\"count\":", number(f.gaps_not_listed), "}\n"});
  for (const SpanOverlap& o : f.overlaps)
    text += concat({"{\"kind\":\"overlap\",\"logs\":[", name(o.earlier_log), ",", name(o.later_log), "],\"from\":\"",
                    iso_text(o.from), "\",\"to\":\"", iso_text(o.to), "\",\"seconds\":", number(o.to - o.from), "}\n"});
  for (const SameContent& c : f.copies) {
    const Fingerprint& content = archive.logs()[c.copy].content;
    text += concat({"{\"kind\":\"same_content\",\"logs\":[", name(c.original), ",", name(c.copy), "],\"bytes\":",
                    number(content.size()), ",\"fingerprint\":\"", hex(content.hash()), "\"}\n"});
  }
  for (const SameName& s : f.same_names)
    text += concat({"{\"kind\":\"same_name\",\"log\":", name(s.first), ",\"times\":", number(s.times), "}\n"});
  if (with_totals)
    text += concat({"{\"kind\":\"totals\",\"logs\":", number(f.totals.logs), ",\"records\":", number(f.totals.records),
                    ",\"damaged\":", number(f.totals.damaged), ",\"unreadable\":", number(f.totals.unreadable),
                    ",\"gaps\":", number(f.totals.gaps), ",\"gaps_not_listed\":", number(f.gaps_not_listed),
                    ",\"gap_seconds\":", number(f.gap_seconds), "}\n"});
  return text;
}

}  // namespace airtally

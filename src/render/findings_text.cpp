#include "render/findings_text.h"

#include "text/decimal.h"
#include "text/duration_text.h"
#include "text/iso_time.h"
#include "text/text_escape.h"

namespace airtally {
namespace {

// A JSON string of `text`, quoted.
std::string json(std::string_view text) {
  std::string out = "\"";
  append_json_string(out, text);
  return out + "\"";
}

}  // namespace

std::string findings_text(const ArchiveFindings& archive, const Findings& f, bool with_totals) {
  const auto name = [&archive](std::size_t log) { return visible_text(archive.logs()[log].name); };
  std::string text;
  for (const TimeGap& g : f.gaps) {
    text += concat({"gap: ", iso_text(g.from), " to ", iso_text(g.to), ", ", gap_length_text(g.to - g.from), " with no record, "});
    text += g.within ? concat({"in ", name(g.before_log), " before offset ", decimal_text(g.offset), "\n"})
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
    text += concat({"same name: ", name(s.first), " given ", decimal_text(s.times), " times\n"});
  if (with_totals)
    text += concat({"totals: ", plural(f.totals.logs, "log", "logs"), ", ", plural(f.totals.records, "record", "records"),
                    ", ", decimal_text(f.totals.damaged), " damaged, ", decimal_text(f.totals.unreadable), " unreadable, ",
                    plural(f.totals.gaps, "gap", "gaps"), " longer than ", gap_length_text(f.gap_seconds), "\n"});
  return text;
}

std::string findings_ndjson(const ArchiveFindings& archive, const Findings& f, bool with_totals) {
  const auto name = [&archive](std::size_t log) { return json(archive.logs()[log].name); };
  std::string text;
  for (const TimeGap& g : f.gaps)
    text += concat({"{\"kind\":\"gap\",\"from\":\"", iso_text(g.from), "\",\"to\":\"", iso_text(g.to), "\",\"seconds\":",
                    decimal_text(g.to - g.from), ",\"within\":", g.within ? "true" : "false", ",\"before_log\":",
                    name(g.before_log), ",\"after_log\":", name(g.after_log),
                    ",\"offset\":", g.within ? decimal_text(g.offset) : std::string("null"), "}\n"});
  if (f.gaps_not_listed > 0)
    text += concat({"{\"kind\":\"gaps_not_listed\",\"count\":", decimal_text(f.gaps_not_listed), "}\n"});
  for (const SpanOverlap& o : f.overlaps)
    text += concat({"{\"kind\":\"overlap\",\"logs\":[", name(o.earlier_log), ",", name(o.later_log), "],\"from\":\"",
                    iso_text(o.from), "\",\"to\":\"", iso_text(o.to), "\",\"seconds\":", decimal_text(o.to - o.from), "}\n"});
  for (const SameContent& c : f.copies) {
    const Fingerprint& content = archive.logs()[c.copy].content;
    text += concat({"{\"kind\":\"same_content\",\"logs\":[", name(c.original), ",", name(c.copy), "],\"bytes\":",
                    decimal_text(content.size()), ",\"fingerprint\":\"", hex_text(content.hash()), "\"}\n"});
  }
  for (const SameName& s : f.same_names)
    text += concat({"{\"kind\":\"same_name\",\"log\":", name(s.first), ",\"times\":", decimal_text(s.times), "}\n"});
  if (with_totals)
    text += concat({"{\"kind\":\"totals\",\"logs\":", decimal_text(f.totals.logs), ",\"records\":", decimal_text(f.totals.records),
                    ",\"damaged\":", decimal_text(f.totals.damaged), ",\"unreadable\":", decimal_text(f.totals.unreadable),
                    ",\"gaps\":", decimal_text(f.totals.gaps), ",\"gaps_not_listed\":", decimal_text(f.gaps_not_listed),
                    ",\"gap_seconds\":", decimal_text(f.gap_seconds), "}\n"});
  return text;
}

}  // namespace airtally

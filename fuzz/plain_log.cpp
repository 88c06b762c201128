#include "plain_log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace airtally::plain {
namespace {

// Exactly 25568 days, which puts zero of the 1899 calendar at 31 December 1899, 00:00.
constexpr std::int64_t seconds_1899_to_1970 = 2209075200;

// The counters by their place in the body: fill, start, end, the three NO
// counts, requested, overwritten, too old, PFH error, fopen error, ended,
// transmitted, reserved, directory requests, directory bytes.
enum Position {
  fill,
  start,
  end,
  no1,
  no2,
  no3,
  requested,
  overwritten,
  too_old,
  pfh,
  fopen_error,
  ended,
  transmitted,
  reserved,
  dir_requests,
  dir_bytes,
  counters
};

// Builds the little-endian value from its top byte down: bytes 1, 2, 0, 0 give 2 * 256 + 1 = 513.
std::uint32_t counter(const RecordBuffer& body, int index) {
  std::uint32_t value = 0;
  for (int byte = 3; byte >= 0; --byte)
    value = value * 256 + body[4 * static_cast<std::size_t>(index) + static_cast<std::size_t>(byte)];
  return value;
}

// Goes through 32 bits so that the sign comes out the same whatever the width of long: 4294967295
// becomes -1.
long as_long(std::uint32_t value) {
  return static_cast<std::int32_t>(value);
}

void append(std::string& out, const char* format, long value) {
  char text[64];
  out.append(text, static_cast<std::size_t>(std::snprintf(text, sizeof text, format, value)));
}

CalendarTime from_tm(const std::tm& tm) {
  CalendarTime t;
  t.seconds = tm.tm_sec;
  t.minutes = tm.tm_min;
  t.hours = tm.tm_hour;
  t.day_of_month = tm.tm_mday;
  t.month = tm.tm_mon;
  t.years_since_1900 = tm.tm_year;
  t.day_of_week = tm.tm_wday;
  t.day_of_year = tm.tm_yday;
  t.daylight_saving = tm.tm_isdst;
  return t;
}

// The subtraction is done in 64 bits, so values below 2209075200 become negative times before 1970
// instead of wrapping.
CalendarTime breakdown_from_1899(std::uint32_t value) {
  const std::time_t t = static_cast<std::time_t>(std::int64_t{value} - seconds_1899_to_1970);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return from_tm(tm);
}

// mktime reads the fields as local time while breakdown_from_1899 uses UTC, so the two are
// inverses only when the process runs in UTC. mktime also brings out-of-range fields into range,
// and the caller's fields are overwritten with that result.
std::uint32_t compose_from_1899(CalendarTime& fields) {
  std::tm tm{};
  tm.tm_sec = fields.seconds;
  tm.tm_min = fields.minutes;
  tm.tm_hour = fields.hours;
  tm.tm_mday = fields.day_of_month;
  tm.tm_mon = fields.month;
  tm.tm_year = fields.years_since_1900;
  tm.tm_isdst = fields.daylight_saving;
  const std::time_t t = std::mktime(&tm);
  fields = from_tm(tm);
  return static_cast<std::uint32_t>(t + seconds_1899_to_1970);
}

constexpr PlatformCalendar from_1899{breakdown_from_1899, compose_from_1899};

}  // namespace

// One Read object serves the whole walk, so its time and buffer carry over: a record that sets
// only part of them leaves the earlier bytes in place. The result is never empty, and its last
// entry is the one read that fell short. For a log ending exactly after a record, that entry is a
// no_record read still holding the record's time.
std::vector<Read> walk(std::span<const std::uint8_t> log) {
  std::vector<Read> reads;
  std::size_t pos = 0;
  Read read;
  // Moves up to n bytes on (into dest unless null); true when all arrived.
  auto take = [&](std::uint8_t* dest, std::size_t n) {
    // Limiting n to what is left keeps pos from passing the log's end, so the subtraction cannot
    // wrap.
    const std::size_t got = std::min(n, log.size() - pos);
    if (dest != nullptr && got > 0) std::memcpy(dest, log.data() + pos, got);
    pos += got;
    read.fell_short = got < n;
    return std::pair{got, got == n};
  };
  for (;;) {
    read.offset = pos;
    read.outcome = ReadOutcome::no_record;
    std::uint8_t length_field[2];
    if (!take(length_field, 2).second) break;
    const unsigned length = length_field[0] + 256u * length_field[1];
    std::uint8_t time_field[4];
    const auto [time_bytes, whole_time] = take(time_field, 4);
    // Only the bytes that arrived replace their part of the old time: after 0x11223344, a lone
    // byte 0xAA gives 0x112233AA.
    for (std::size_t i = 0; i < time_bytes; ++i) {
      const unsigned shift = 8 * static_cast<unsigned>(i);
      read.time = (read.time & ~(0xFFu << shift)) | std::uint32_t{time_field[i]} << shift;
    }
    if (!whole_time) break;
    // The length counts the four time bytes, and the subtraction wraps at 16 bits: 68 leaves a
    // body of 64, 4 leaves none, and 2 leaves 65534.
    const std::size_t body = (length + 65536 - 4) % 65536;
    // Stands also when the body is cut short, since complete is set only after the whole body has
    // been passed.
    read.outcome = ReadOutcome::time_only;
    if (body > 0) {
      // Bytes beyond the buffer are passed over without being stored; a shorter body leaves the
      // buffer's tail as the earlier record had it.
      const std::size_t kept = std::min<std::size_t>(body, counter_block_size);
      if (!take(read.buffer.data(), kept).second) break;
      if (!take(nullptr, body - kept).second) break;
      read.outcome = ReadOutcome::complete;
    }
    reads.push_back(read);
  }
  reads.push_back(read);
  return reads;
}

// The comparison is strict, so with the process in UTC the time 699840000 is still early and
// 699840001 is current.
bool is_current(LogTime first_time) {
  std::tm cutover{};
  cutover.tm_mday = 6;
  cutover.tm_mon = 2;
  cutover.tm_year = 92;
  cutover.tm_isdst = 0;
  return first_time > static_cast<LogTime>(std::mktime(&cutover));
}

Tally tally(const std::vector<Read>& reads) {
  Tally t;
  std::uint32_t sums[counters] = {};
  for (const Read& read : reads) {
    // The first read with a whole time settles the generation for the log, even if that read has
    // no complete body.
    if (read.outcome != ReadOutcome::no_record && !t.time_seen) {
      t.time_seen = true;
      t.generation = is_current(read.time) ? LogGeneration::current : LogGeneration::early;
    }
    if (read.outcome != ReadOutcome::complete) continue;
    ++t.complete;
    // Sums wrap at 32 bits. The reserved counter is left out, so its total stays 0.
    for (int i = 0; i < counters; ++i)
      if (i != reserved) sums[i] += counter(read.buffer, i);
  }
  // Taken from the final read, which may have fallen short: its time can be a mix of new and
  // carried-over bytes.
  t.last_time = t.time_seen ? reads.back().time : 0;
  CounterBlock& b = t.totals;
  // The order here must match Position, because the loop below pairs the two by index.
  std::uint32_t* fields[counters] = {&b[Counter::fill_cmds],         &b[Counter::start_cmds],
                                     &b[Counter::end_cmds],          &b[Counter::no_first],
                                     &b[Counter::no_second],         &b[Counter::no_third],
                                     &b[Counter::bytes_requested],   &b[Counter::bytes_overwritten],
                                     &b[Counter::bytes_too_old],     &b[Counter::bytes_pfh_error],
                                     &b[Counter::bytes_fopen_error], &b[Counter::bytes_ended],
                                     &b[Counter::bytes_transmitted], &b[Counter::reserved],
                                     &b[Counter::dir_requests],      &b[Counter::dir_bytes_transmitted]};
  for (int i = 0; i < counters; ++i) *fields[i] = sums[i];
  return t;
}

CalendarTime gmtime_fields(LogTime time) {
  const std::time_t t = time;
  std::tm tm{};
  gmtime_r(&t, &tm);
  return from_tm(tm);
}

const PlatformCalendar& calendar_1899() {
  return from_1899;
}

// The sum wraps at 32 bits, so times from 2085892096 on start again at the bottom: that one
// becomes 0, shown as 31 December 1899.
CalendarTime fields_on_1899(LogTime time) {
  return breakdown_from_1899(time + static_cast<std::uint32_t>(seconds_1899_to_1970));
}

// Only complete reads give rows, and the title takes its date from the first of them, so a log
// without any gives an empty string. With no mode there are no column headings or line break after
// the title, and the first row follows on the same line.
std::string table(const std::vector<Read>& reads, std::optional<CounterGroup> mode, LogGeneration generation,
                  Breakdown breakdown) {
  const bool current = generation == LogGeneration::current;
  std::string out;
  bool title_pending = true;
  for (const Read& read : reads) {
    if (read.outcome != ReadOutcome::complete) continue;
    const CalendarTime t = breakdown(read.time);
    auto c = [&read](int index) { return counter(read.buffer, index); };
    if (title_pending) {
      char title[64];
      std::snprintf(title, sizeof title, "Broadcast activity %02d/%02d - ", t.day_of_month, t.month + 1);
      out += title;
      if (mode) switch (*mode) {
          case CounterGroup::commands:
            out += "(Commands)\nHH:MM Start  Fill   End  NO-1  NO-2  NO-3\n";
            break;
          case CounterGroup::bytes:
            out += current ? "(Bytes)\nHH:MM   Req'd     Tx'd    OvrWr     TooOld    Ended    Fopen   PFHerr\n"
                           : "(Bytes)\nHH:MM   Req'd     Tx'd    Ended    Fopen   PFHerr\n";
            break;
          case CounterGroup::directories:
            out += "(Directories)\nHH:MM Requests Tx'd\n";
            break;
        }
      title_pending = false;
    }
    char time_of_day[16];
    std::snprintf(time_of_day, sizeof time_of_day, "%02d:%02d ", t.hours, t.minutes);
    out += time_of_day;
    if (mode) switch (*mode) {
        case CounterGroup::commands:
          for (int index : {start, fill, end, no1, no2, no3}) append(out, "% 5ld ", as_long(c(index)));
          break;
        case CounterGroup::bytes:
          append(out, "%8ld ", as_long(c(requested)));
          append(out, "%8ld ", as_long(c(transmitted)));
          if (current) {
            // The one column printed unsigned: 4294967295 appears as such here, but as -1 in the
            // columns that go through as_long.
            append(out, "%10lu ", static_cast<long>(c(overwritten)));
            append(out, "%8ld ", as_long(c(too_old)));
          }
          for (int index : {ended, fopen_error, pfh}) append(out, "%8ld ", as_long(c(index)));
          // What the other columns leave of the requested bytes. The subtraction wraps unsigned
          // and is then read as signed, so 100 requested with 150 transmitted shows -50.
          if (current)
            append(out, " (%7ld)",
                   as_long(c(requested) - c(transmitted) - c(overwritten) - c(too_old) - c(ended) - c(fopen_error) -
                           c(pfh)));
          break;
        case CounterGroup::directories:
          append(out, "% 5ld ", as_long(c(dir_requests)));
          append(out, "% 8ld ", as_long(c(dir_bytes)));
          break;
      }
    out += '\n';
  }
  return out;
}

std::string csv_line(const Tally& tally) {
  const CounterBlock& t = tally.totals;
  const bool early = tally.generation == LogGeneration::early;
  char line[256];
  // The first column is a day count in which 1970-01-01 is 25569, so 699840000 seconds, or 8100
  // days, prints as 33669.0000. Start comes before fill here, the reverse of their order in the
  // body. An early log gets 0 for overwritten and too old, whatever its sums are.
  const int size = std::snprintf(
      line, sizeof line, "%8.4f,%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld\n",
      tally.last_time / 86400.0 + 25569.0, as_long(t[Counter::start_cmds]), as_long(t[Counter::fill_cmds]),
      as_long(t[Counter::end_cmds]), as_long(t[Counter::no_first]), as_long(t[Counter::no_second]),
      as_long(t[Counter::no_third]), as_long(t[Counter::bytes_requested]), as_long(t[Counter::bytes_transmitted]),
      early ? 0L : as_long(t[Counter::bytes_overwritten]), early ? 0L : as_long(t[Counter::bytes_too_old]),
      as_long(t[Counter::bytes_ended]), as_long(t[Counter::bytes_fopen_error]), as_long(t[Counter::bytes_pfh_error]),
      as_long(t[Counter::dir_requests]), as_long(t[Counter::dir_bytes_transmitted]));
  return std::string(line, static_cast<std::size_t>(size));
}

void pull_times_to_edges(std::vector<std::uint8_t>& log) {
  constexpr std::uint32_t edges[4] = {
      0,                          // the bottom of the range, 1970-01-01
      4294944000u,                // the last midnight of the range, 2106-02-07
      4294967295u - 2209075200u,  // the top of a calendar counting from 1899
      699840000u,                 // 1992-03-06 00:00 UTC, the generation cutover
  };
  std::size_t pos = 0;
  // Steps from record to record by the same length rule as walk. Length fields are never changed,
  // so records stay where they were.
  while (pos + 6 <= log.size()) {
    std::uint8_t* field = log.data() + pos + 2;
    const std::uint32_t value = std::uint32_t{field[0]} | std::uint32_t{field[1]} << 8 | std::uint32_t{field[2]} << 16 |
                                std::uint32_t{field[3]} << 24;
    // The top two bits choose the edge and the low 20 bits a distance from it, from -524288 to
    // 524287 seconds, about six days either way. Arithmetic wraps, so a value of 0 lands at
    // 4294443008, just below the bottom edge.
    const std::uint32_t moved = edges[value >> 30] + (value & 0xFFFFF) - 0x80000;
    for (int i = 0; i < 4; ++i) field[i] = static_cast<std::uint8_t>(moved >> (8 * i));
    const unsigned length = log[pos] + 256u * log[pos + 1];
    pos += 6 + (length + 65536 - 4) % 65536;
  }
}

std::vector<ResyncStep> resync_walk(std::span<const std::uint8_t> log) {
  const std::size_t n = log.size();
  const auto usual = [&](std::size_t at) { return at + 2 <= n && log[at] == 68 && log[at + 1] == 0; };
  const auto time_at = [&](std::size_t at) {
    return std::uint32_t{log[at + 2]} | std::uint32_t{log[at + 3]} << 8 | std::uint32_t{log[at + 4]} << 16 |
           std::uint32_t{log[at + 5]} << 24;
  };
  const auto near = [](std::uint32_t a, std::uint32_t b) {
    const std::int64_t d = std::int64_t{a} - std::int64_t{b};
    return d >= -86400 && d <= 86400;
  };
  bool given = false;  // a record was given; `last` is its time
  std::uint32_t last = 0;
  // Whether counter i of the record at `at` is 0xFF000000 or more (its four
  // bytes read as a time field is, 4 + 4 i bytes on); and how many records
  // given held each counter so, up to 2.
  const auto high_at = [&](std::size_t at, std::size_t i) { return time_at(at + 4 + 4 * i) >= 0xFF000000u; };
  int high_given[16] = {};
  // Whether records resume at `at`: two records of length 68 with near
  // times when the first is near the last given (or none was), else four,
  // each near the one before; the log's end may come after one whole one.
  const auto run_at = [&](std::size_t at) {
    if (n - at < 70 || !usual(at)) return false;
    const std::size_t run = !given || near(last, time_at(at)) ? 2 : 4;
    for (std::size_t k = 1; k < run; ++k) {
      const std::size_t record = at + 70 * k;
      if (n - record < 70) return n - record < 2 || usual(record);
      if (!usual(record) || !near(time_at(record - 70), time_at(record))) return false;
    }
    return true;
  };
  // The first run start after `at`, or n when none comes before fewer
  // than 70 bytes are left.
  const auto next_run = [&](std::size_t at) {
    std::size_t resume = at + 1;
    while (n - resume >= 70 && !run_at(resume)) ++resume;
    return n - resume < 70 ? n : resume;
  };
  std::vector<ResyncStep> steps;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t rest = n - pos;
    if (rest < 70 && (rest < 2 || usual(pos))) {
      steps.push_back({pos, rest, false, false, false});
      break;
    }
    if (rest < 70 || !usual(pos)) {
      const std::size_t resume = next_run(pos);
      steps.push_back({pos, resume - pos, false, true, resume == n});
      pos = resume;
      continue;
    }
    // A record of length 68 at pos: where the step after it starts, and
    // whether its end is confirmed.
    const std::size_t after = rest - 70;
    std::size_t resume = pos + 70;
    bool confirmed = false;
    bool have_next = false;
    std::uint32_t next_time = 0;
    if (usual(pos + 70) && after >= 6 && near(time_at(pos), time_at(pos + 70))) {
      confirmed = true;
      have_next = true;
      next_time = time_at(pos + 70);
    } else if (after < 2 || (after < 70 && usual(pos + 70))) {
      confirmed = true;
    } else {
      std::size_t run = 0;
      for (std::size_t at = pos + 1; at <= pos + 140 && run == 0; ++at)
        if (run_at(at)) run = at;
      if (run == 0 && n == pos + 140) run = n;  // the log's end one slot on
      if (run == 0) run = next_run(pos);
      // Confirmed by records at its end, or one slot on when only that
      // slot's length or time is damaged.
      const bool slot_damaged = run == pos + 140 && (usual(pos + 70) || near(time_at(pos), time_at(pos + 70)));
      // The next slot all one byte value, unlike the record's last byte, or
      // all one value after a length field of 68.
      bool filled = false;
      if (after >= 70) {
        const std::size_t from = usual(pos + 70) ? pos + 72 : pos + 70;
        filled = log[pos + 69] != log[pos + 70];
        for (std::size_t k = from; k < pos + 140; ++k) filled = filled && log[k] == log[from];
      }
      // A length field of 68 at its end and no records resuming within the
      // next two slots: only the next record's time and what follows it
      // were damaged.
      const bool next_length_alone = usual(pos + 70) && run > pos + 140;
      confirmed = run == pos + 70 || slot_damaged || filled || next_length_alone;
      if (!confirmed) resume = run;
      if (run != n && run <= pos + 140) {
        have_next = true;
        next_time = time_at(run);
      }
    }
    const bool plausible =
        (!given && !have_next) || (given && near(last, time_at(pos))) || (have_next && near(time_at(pos), next_time));
    // Erased bytes in the body: a run of 0xFF bytes five or more long, or
    // four not lying exactly over one counter, none of whose counters two
    // records given held at 0xFF000000 or more; unless the next record (of
    // length 68, near in time, a length field of 68 or the end after it)
    // holds such a counter, or the record is the log's only one.
    bool unshown = false;
    for (std::size_t at = pos + 6; at < pos + 70;) {
      std::size_t to = at;
      while (to < pos + 70 && log[to] == 0xFF) ++to;
      const std::size_t run = to - at, first = (at - pos - 6) / 4, last_counter = (to - pos - 7) / 4;
      if (run >= 5 || (run == 4 && (at - pos - 6) % 4 != 0)) {
        bool touches_shown = false;
        for (std::size_t i = first; i <= last_counter; ++i) touches_shown = touches_shown || high_given[i] == 2;
        unshown = unshown || !touches_shown;
      }
      at = run > 0 ? to : at + 1;
    }
    bool next_high = false;
    for (std::size_t i = 0; i < 16 && after >= 70; ++i) next_high = next_high || high_at(pos + 70, i);
    const bool next_shows = after >= 70 && usual(pos + 70) && near(time_at(pos), time_at(pos + 70)) && next_high &&
                            (after < 72 || usual(pos + 140));
    const bool erased = unshown && !(!given && after < 2) && !next_shows;
    if (!confirmed || !plausible || erased) {  // passed over: up to the run start, or the record alone
      steps.push_back({pos, resume - pos, false, true, resume == n});
      pos = resume;
      continue;
    }
    steps.push_back({pos, 70, true, false, false});
    given = true;
    last = time_at(pos);
    for (std::size_t i = 0; i < 16; ++i) high_given[i] = std::min(2, high_given[i] + (high_at(pos, i) ? 1 : 0));
    pos += 70;
  }
  return steps;
}

}  // namespace airtally::plain

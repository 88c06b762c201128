// The copy rule over a table of logs, and its reading of files held to the
// plain reading that hashes every file whole at every size.
#include "analysis/log_copies.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include "log/fingerprint.h"

namespace airtally {
namespace {

using Bytes = std::vector<std::uint8_t>;

// `count` whole records (a 68 length field, a time, random counters).
Bytes records(std::uint32_t start, int count, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes bytes;
  for (int i = 0; i < count; ++i) {
    const std::uint32_t time = start + 60 * static_cast<std::uint32_t>(i);
    bytes.push_back(68);
    bytes.push_back(0);
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<std::uint8_t>(time >> (8 * k)));
    for (int k = 0; k < 64; ++k) bytes.push_back(static_cast<std::uint8_t>(rng()));
  }
  return bytes;
}

Bytes first(const Bytes& bytes, std::size_t n) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
}

std::uint64_t hash_of(const Bytes& bytes) {
  Fingerprint f;
  f.add(bytes);
  return f.hash();
}

// A log as the rule's table gives it: its name, bytes and modification
// time (none: not known).
struct TableLog {
  std::string name;
  Bytes bytes;
  std::optional<std::int64_t> modified = 0;
};

// What the rule weighs of the logs, worked out from their bytes here.
std::vector<CopyContent> contents_of(const std::vector<TableLog>& logs, bool pipe_last = false) {
  std::vector<CopyContent> contents;
  for (const auto& [name, bytes, modified] : logs) {
    CopyContent c{.known = true,
                  .name = name,
                  .size = bytes.size(),
                  .hash = hash_of(bytes),
                  .ends_whole = bytes.size() % 70 == 0,
                  .modified = modified,
                  .at_sizes = {}};
    for (const TableLog& other : logs)
      if (other.bytes.size() < bytes.size())
        c.at_sizes.emplace_back(other.bytes.size(), hash_of(first(bytes, other.bytes.size())));
    std::sort(c.at_sizes.begin(), c.at_sizes.end());
    contents.push_back(c);
  }
  if (pipe_last) contents.back().known = false;
  return contents;
}

TEST(CopyRule, Table) {
  const Bytes a = records(705801600, 100, 1), c = records(705888000, 100, 2);
  const Bytes old = first(a, 30 * 70), older = first(a, 10 * 70), cut = first(a, 30 * 70 + 5);
  using Copies = std::vector<std::optional<LogCopy>>;
  const LogCopy same0{0, CopyKind::same}, begin0{0, CopyKind::beginning}, begin1{1, CopyKind::beginning},
      begin2{2, CopyKind::beginning}, same1{1, CopyKind::same}, same2{2, CopyKind::same};
  const std::optional<std::int64_t> unknown;
  const struct {
    const char* what;
    std::vector<TableLog> logs;
    bool pipe_last;
    Copies copies;
  } cases[] = {
      {"no copies", {{"a", a}, {"c", c}}, false, {{}, {}}},
      {"a copy after", {{"a", a}, {"b", a}}, false, {{}, same0}},
      {"a copy before, of the same time: the first given stays", {{"b", a}, {"a", a}}, false, {{}, same0}},
      {"a copy given first, made later: the one modified first stays",
       {{"a (copy)", a, 20}, {"a", a, 10}},
       false,
       {same1, {}}},
      {"a copy given after, made later", {{"a", a, 10}, {"a (copy)", a, 20}}, false, {{}, same0}},
      {"three of the same bytes: the oldest holds both",
       {{"b", a, 30}, {"c", a, 40}, {"a", a, 10}},
       false,
       {same2, same2, {}}},
      {"a time not known comes after a known one", {{"b", a, unknown}, {"a", a, 50}}, false, {same1, {}}},
      {"both times not known: the first given stays", {{"b", a, unknown}, {"a", a, unknown}}, false, {{}, same0}},
      {"an early copy before: the longer stays", {{"old", old}, {"a", a}}, false, {begin1, {}}},
      {"an early copy after", {{"a", a}, {"old", old}}, false, {{}, begin0}},
      {"an early copy modified first: the longer still stays", {{"old", old, 10}, {"a", a, 20}}, false, {begin1, {}}},
      {"a chain: all held by the longest", {{"older", older}, {"old", old}, {"a", a}}, false, {begin2, begin2, {}}},
      {"a copy of the longest and an early one", {{"old", old}, {"a", a}, {"b", a}}, false, {begin1, {}, same1}},
      {"an early one held by the oldest of two longest",
       {{"old", old, 5}, {"b", a, 30}, {"a", a, 20}},
       false,
       {begin2, same2, {}}},
      {"cut inside a record: no beginning", {{"a", a}, {"cut", cut}}, false, {{}, {}}},
      {"the same name twice is no copy", {{"a", a}, {"a", a}}, false, {{}, {}}},
      {"an empty log is no copy", {{"a", a}, {"e", {}}, {"f", {}}}, false, {{}, {}, {}}},
      {"a pipe takes no part", {{"a", a}, {"-", a}}, true, {{}, {}}},
  };
  for (const auto& t : cases) EXPECT_EQ(copy_rule(contents_of(t.logs, t.pipe_last)), t.copies) << t.what;
}

// Writes `bytes` to the file at `path`.
void write_file(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

#ifndef _WIN32
// Sets the file's modification time to `seconds` since 1970.
void set_modified(const std::string& path, std::int64_t seconds) {
  const timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}
#endif

// `cp day.kx "day (copy).kx"` gives the copy the later time: whichever
// order the names come in, and whether the copy is the whole log or its
// beginning, the copy is the one named so. Files of one time fall back to
// the order given.
TEST(CopyRule, TheFileModifiedFirstIsTheOriginal) {
#ifdef _WIN32
  GTEST_SKIP() << "modification times set with utimensat";
#else
  const auto dir = std::filesystem::temp_directory_path() / ("log_copies_times_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const Bytes day = records(705801600, 1440, 3);
  const std::string original = (dir / "day.kx").string(), copy = (dir / "day (copy).kx").string(),
                    early = (dir / "day-early.kx").string();
  write_file(original, day);
  write_file(copy, day);
  write_file(early, first(day, 600 * 70));
  const struct {
    const char* what;
    std::int64_t original_time, copy_time;
    std::vector<std::string> order;
    std::vector<std::optional<LogCopy>> copies;
  } cases[] = {
      {"the copy given first", 1000, 2000, {copy, original}, {LogCopy{1, CopyKind::same}, {}}},
      {"the copy given last", 1000, 2000, {original, copy}, {{}, LogCopy{0, CopyKind::same}}},
      {"the copy given first, both of one time", 1000, 1000, {copy, original}, {{}, LogCopy{0, CopyKind::same}}},
      {"the copy older: it is taken for the original", 2000, 1000, {original, copy}, {LogCopy{1, CopyKind::same}, {}}},
      {"an early copy, older than both, first",
       1000,
       2000,
       {early, copy, original},
       {LogCopy{2, CopyKind::beginning}, LogCopy{2, CopyKind::same}, {}}},
  };
  for (const auto& t : cases) {
    set_modified(original, t.original_time);
    set_modified(copy, t.copy_time);
    set_modified(early, 500);
    EXPECT_EQ(find_copies(t.order, true), t.copies) << t.what;
    EXPECT_EQ(copy_rule(read_copy_contents_plainly(t.order, true)), t.copies) << t.what;
  }
  std::filesystem::remove_all(dir);
#endif
}

// The reading of files, its first look at heads held to the plain one:
// logs shorter than a head, longer ones sharing a head, a cut copy, and a
// log that shares its first 100 records (more than a head) with another
// and then differs: no copy of anything.
TEST(CopyRule, ReadingFilesMatchesThePlainReading) {
  const auto dir = std::filesystem::temp_directory_path() / ("log_copies_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const Bytes a = records(705801600, 1440, 1), c = records(705888000, 1440, 2);
  Bytes twin = first(a, 100 * 70);
  twin.insert(twin.end(), c.begin() + 100 * 70, c.end());
  const std::vector<std::pair<std::string, Bytes>> files = {
      {"a.kx", a},
      {"b.kx", a},
      {"old.kx", first(a, 300 * 70)},
      {"tiny.kx", first(a, 3 * 70)},
      {"tiny2.kx", first(a, 3 * 70)},
      {"cut.kx", first(a, 300 * 70 + 9)},
      {"c.kx", c},
      {"c-old.kx", first(c, 2000)},
      {"empty.kx", {}},
      {"one.kx", first(c, 70)},
      {"twin.kx", twin},
  };
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) {
    write_file(dir / name, bytes);
    names.push_back((dir / name).string());
#ifndef _WIN32
    set_modified(names.back(), 1000);  // one time: the order given decides among equals
#endif
  }
  names.push_back((dir / "missing.kx").string());
  // Every order of a few rotations, so that holders come before and after.
  for (std::size_t r = 0; r < names.size(); ++r) {
    std::vector<std::string> order = names;
    std::rotate(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(r), order.end());
    for (bool resync : {false, true})
      EXPECT_EQ(copy_rule(read_copy_contents(order, resync)), copy_rule(read_copy_contents_plainly(order, resync)))
          << "rotation " << r;
  }
  const auto found = find_copies(names, false);
  EXPECT_EQ(found[1], (LogCopy{0, CopyKind::same}));
  EXPECT_EQ(found[2], (LogCopy{0, CopyKind::beginning}));
  EXPECT_EQ(found[3], (LogCopy{0, CopyKind::beginning}));
  EXPECT_EQ(found[5], std::nullopt) << "cut inside a record";
  EXPECT_EQ(found[7], std::nullopt) << "2000 bytes end inside a record";
  EXPECT_EQ(found[9], (LogCopy{6, CopyKind::beginning}));
  EXPECT_EQ(found[10], std::nullopt) << "the same first 100 records, then others";
  EXPECT_EQ(found[0], std::nullopt) << "a is no beginning of twin";
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace airtally

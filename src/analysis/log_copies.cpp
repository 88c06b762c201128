#include "analysis/log_copies.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <span>
#include <unordered_map>

#include "analysis/log_check.h"
#include "log/fingerprint.h"
#include "log/log_reading.h"

namespace airtally {
namespace {

// The first bytes read of every log: logs that differ in them hold no copy
// of each other, and most logs are told apart by them alone.
constexpr std::size_t head_size = 4096;

// The hash of `log`'s first `size` bytes, when known.
std::optional<std::uint64_t> hash_at(const CopyContent& log, std::uint64_t size) {
  if (size == log.size) return log.hash;
  const auto at = std::lower_bound(log.at_sizes.begin(), log.at_sizes.end(), std::make_pair(size, std::uint64_t{0}));
  if (at != log.at_sizes.end() && at->first == size) return at->second;
  return std::nullopt;
}

// Whether `holder`'s first bytes are all of `log`'s, as the rule counts it.
bool holds(const CopyContent& holder, const CopyContent& log) {
  if (!holder.known || !log.known || log.size == 0 || holder.size < log.size || holder.name == log.name) return false;
  if (holder.size > log.size && !log.ends_whole) return false;
  const std::optional<std::uint64_t> hash = hash_at(holder, log.size);
  return hash && *hash == log.hash;
}

// Whether `a` (at `ai` among the logs given) stays before `b` (at `bi`) of
// two logs of the same size that both hold a third: the one modified first,
// then the one given first.
bool original_before(const CopyContent& a, std::size_t ai, const CopyContent& b, std::size_t bi) {
  if (a.modified != b.modified) {
    if (!a.modified || !b.modified) return a.modified.has_value();
    return *a.modified < *b.modified;
  }
  return ai < bi;
}

// When the file `name` was last modified, when it can be looked at.
std::optional<std::int64_t> modified_time(const std::string& name) {
  std::error_code error;
  const auto time = std::filesystem::last_write_time(name, error);
  if (error) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

// Hashes what `bytes` adds to `fingerprint`, noting the hash at each of
// `marks` (ascending) that it passes, from `next` on, into `log`.
void add_bytes(Fingerprint& fingerprint, std::span<const std::uint8_t> bytes, const std::vector<std::uint64_t>& marks,
               std::size_t& next, CopyContent& log) {
  while (next < marks.size() && marks[next] - fingerprint.size() <= bytes.size()) {
    const auto before = static_cast<std::size_t>(marks[next] - fingerprint.size());
    fingerprint.add(bytes.first(before));
    bytes = bytes.subspan(before);
    if (marks[next] > 0) log.at_sizes.emplace_back(marks[next], fingerprint.hash());
    ++next;
  }
  fingerprint.add(bytes);
}

// Reads the file `name` ("limit" bytes at most, none: all of it), hashing
// its bytes and noting the hash at each of `marks` (ascending) within them.
// False when it cannot be opened or read.
bool read_hashes(const std::string& name, std::optional<std::uint64_t> limit, const std::vector<std::uint64_t>& marks,
                 std::vector<std::uint8_t>& buffer, CopyContent& log) {
  LogFile file = open_log_file(name.c_str());
  if (file.file == nullptr) return false;
  FileSource source(file.file);
  Fingerprint fingerprint;
  log.at_sizes.clear();
  std::size_t next = 0;
  for (;;) {
    std::size_t want = buffer.size();
    if (limit) want = static_cast<std::size_t>(std::min<std::uint64_t>(want, *limit - fingerprint.size()));
    if (want == 0) break;
    const std::size_t got = source.read(buffer.data(), want);
    add_bytes(fingerprint, std::span<const std::uint8_t>(buffer.data(), got), marks, next, log);
    if (got < want) break;
  }
  const bool read = !source.failed();
  close_log_file(file);
  log.size = fingerprint.size();
  log.hash = fingerprint.hash();
  return read;
}

// Whether the log `name` ends where a record ends, as a walk reads it.
bool ends_whole(const std::string& name, bool resync) {
  TimeBase time_base;
  const auto check = std::make_unique<LogCheck>();
  bool whole = false;
  std::uint64_t end = 0;
  const WalkedLog walked = walk_log(name, time_base, WalkOptions{.resync = resync, .fingerprint = true}, *check,
                                    [&](const WalkStep& step, const auto&) {
                                      if (step.outcome != ReadOutcome::no_record || step.skipped || step.size > 0) {
                                        whole = step.outcome == ReadOutcome::complete && !step.skipped;
                                        end = step.offset + step.size;
                                      }
                                      return true;
                                    });
  return walked.fault == LogFault::none && whole && end == walked.content.size();
}

// The logs that take part: regular files, each name once.
std::vector<bool> taking_part(const std::vector<std::string>& logs) {
  std::vector<bool> part(logs.size(), false);
  std::set<std::string> seen;
  for (std::size_t i = 0; i < logs.size(); ++i) part[i] = seen.insert(logs[i]).second && can_read_again(logs[i]);
  return part;
}

// The distinct sizes, ascending, of the logs at `which`.
std::vector<std::uint64_t> sizes_of(const std::vector<CopyContent>& contents, const std::vector<std::size_t>& which) {
  std::vector<std::uint64_t> sizes;
  sizes.reserve(which.size());
  for (std::size_t i : which) sizes.push_back(contents[i].size);
  std::sort(sizes.begin(), sizes.end());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  return sizes;
}

}  // namespace

std::vector<std::optional<LogCopy>> copy_rule(const std::vector<CopyContent>& logs) {
  std::vector<std::optional<LogCopy>> copies(logs.size());
  for (std::size_t i = 0; i < logs.size(); ++i) {
    std::size_t holder = i;
    for (std::size_t j = 0; j < logs.size(); ++j) {
      if (j == i || !holds(logs[j], logs[i])) continue;
      if (logs[j].size > logs[holder].size ||
          (logs[j].size == logs[holder].size && original_before(logs[j], j, logs[holder], holder)))
        holder = j;
    }
    if (holder != i)
      copies[i] = LogCopy{holder, logs[holder].size == logs[i].size ? CopyKind::same : CopyKind::beginning};
  }
  return copies;
}

std::vector<CopyContent> read_copy_contents(const std::vector<std::string>& logs, bool resync) {
  std::vector<CopyContent> contents(logs.size());
  const std::vector<bool> part = taking_part(logs);
  std::vector<std::uint8_t> buffer(LogStream::chunk_size);
  // First the heads: a log shorter than a head is read whole by it; a
  // longer one is keyed by its head's hash.
  std::vector<std::size_t> small, large;
  std::vector<std::uint64_t> head_hash(logs.size(), 0);
  for (std::size_t i = 0; i < logs.size(); ++i) {
    contents[i].name = logs[i];
    if (!part[i] || !read_hashes(logs[i], head_size, {}, buffer, contents[i])) continue;
    contents[i].modified = modified_time(logs[i]);
    head_hash[i] = contents[i].hash;
    if (contents[i].size < head_size) {
      contents[i].known = true;
      if (contents[i].size > 0) small.push_back(i);
    } else {
      large.push_back(i);
    }
  }
  // A short log may be the beginning of any other: each head is hashed at
  // the short logs' sizes, read again only when there are short logs.
  std::vector<bool> involved(logs.size(), false);
  if (!small.empty()) {
    const std::vector<std::uint64_t> sizes = sizes_of(contents, small);
    std::vector<CopyContent> heads(logs.size());
    std::vector<std::size_t> read;
    for (std::size_t i = 0; i < logs.size(); ++i) {
      if (contents[i].size == 0 || !read_hashes(logs[i], head_size, sizes, buffer, heads[i])) continue;
      heads[i].known = true;
      read.push_back(i);
    }
    for (std::size_t i : small)
      for (std::size_t j : read) {
        if (j == i || logs[j] == logs[i]) continue;
        const std::optional<std::uint64_t> hash = hash_at(heads[j], contents[i].size);
        if (hash && *hash == contents[i].hash) involved[i] = involved[j] = true;
      }
    for (std::size_t i : small) contents[i].at_sizes = heads[i].at_sizes;
  }
  // Long logs with the same head: read whole, then hashed at the sizes of
  // the shorter ones they may hold.
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> by_head;
  for (std::size_t i : large) by_head[head_hash[i]].push_back(i);
  for (const auto& [hash, group] : by_head)
    if (group.size() > 1)
      for (std::size_t i : group) involved[i] = true;
  std::vector<std::size_t> whole;
  for (std::size_t i : large)
    if (involved[i]) {
      if (read_hashes(logs[i], std::nullopt, {}, buffer, contents[i])) whole.push_back(i);
    }
  std::vector<std::uint64_t> marks = sizes_of(contents, whole);
  for (std::size_t i : small)
    if (involved[i]) marks.push_back(contents[i].size);
  std::sort(marks.begin(), marks.end());
  marks.erase(std::unique(marks.begin(), marks.end()), marks.end());
  for (std::size_t i : whole) {
    const std::uint64_t size = contents[i].size;
    std::vector<std::uint64_t> below;
    for (std::uint64_t mark : marks)
      if (mark < size) below.push_back(mark);
    contents[i].known = below.empty() || read_hashes(logs[i], std::nullopt, below, buffer, contents[i]);
    // A log that changed between the reads is left out of the rule.
    contents[i].known = contents[i].known && contents[i].size == size;
  }
  // Where the shorter logs end, for those a longer one may hold.
  const std::uint64_t longest = marks.empty() ? 0 : marks.back();
  for (std::size_t i = 0; i < logs.size(); ++i)
    if (involved[i] && contents[i].known && contents[i].size < longest)
      contents[i].ends_whole = ends_whole(logs[i], resync);
  // A long log that no other shares a head with holds and is held by none.
  for (std::size_t i : large)
    if (!involved[i]) contents[i].known = false;
  return contents;
}

std::vector<CopyContent> read_copy_contents_plainly(const std::vector<std::string>& logs, bool resync) {
  std::vector<CopyContent> contents(logs.size());
  const std::vector<bool> part = taking_part(logs);
  std::vector<std::uint8_t> buffer(LogStream::chunk_size);
  std::vector<std::size_t> read;
  for (std::size_t i = 0; i < logs.size(); ++i) {
    contents[i].name = logs[i];
    if (part[i] && read_hashes(logs[i], std::nullopt, {}, buffer, contents[i])) read.push_back(i);
    contents[i].modified = modified_time(logs[i]);
  }
  const std::vector<std::uint64_t> sizes = sizes_of(contents, read);
  for (std::size_t i : read) {
    contents[i].known = read_hashes(logs[i], std::nullopt, sizes, buffer, contents[i]);
    contents[i].ends_whole = ends_whole(logs[i], resync);
  }
  return contents;
}

std::vector<std::optional<LogCopy>> find_copies(const std::vector<std::string>& logs, bool resync) {
  return copy_rule(read_copy_contents(logs, resync));
}

}  // namespace airtally

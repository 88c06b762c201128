// kxtool over files that are not plain KX logs: a gzip-compressed log is
// read as the log it holds, from a file or a pipe, told by its first bytes;
// a file of another kind (a SQLite database, another compressed or archive
// format, text) is named as such by every command, with status 3, and the
// other logs are still read.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "kxtool_program.h"
#include "log_builder.h"

namespace airtally {
namespace {

using testing::Bytes;
using testing::LogBuilder;
using testing::ProgramRun;
using testing::run_kxtool;
using testing::shell_quote;
using testing::TempDir;

// Records one a minute with counters that differ from record to record, so
// that the log spans several of the reader's chunks and compresses unevenly.
Bytes minute_log(LogTime start, int records) {
  LogBuilder b;
  for (int i = 0; i < records; ++i) {
    CounterBlock block;
    for (std::size_t c = 0; c < counter_count; ++c)
      block.values[c] = static_cast<std::uint32_t>((static_cast<std::uint32_t>(i) * 2654435761u) >> (c % 24));
    b.record(start + static_cast<LogTime>(60 * i), block);
  }
  return b.bytes;
}

// `text` with every line that starts with `from` starting with `to`.
std::string renamed_rows(const std::string& text, const std::string& from, const std::string& to) {
  std::stringstream in(text);
  std::string out;
  for (std::string line; std::getline(in, line);)
    out += (line.rfind(from, 0) == 0 ? to + line.substr(from.size()) : line) + "\n";
  return out;
}

// Compresses `log` into `log`.gz with the gzip program, keeping `log`.
std::string gzip_of(const std::string& log) {
  EXPECT_EQ(std::system(("gzip -c -n " + shell_quote(log) + " > " + shell_quote(log + ".gz")).c_str()), 0);
  return log + ".gz";
}

bool reads_gzip() {
  return testing::kxtool_exe() == nullptr;  // kxtool.exe is built without zlib
}

TEST(KxtoolFormats, AGzipLogReadsAsTheLogItHoldsFromAFileAndAPipe) {
  KX_REQUIRE_COMMAND("gzip");
  TempDir dir;
  const std::string log = dir.file("day.kx");
  testing::write_file(log, minute_log(705801600, 3000));  // 210 kB: two of the reader's chunks
  const std::string gz = gzip_of(log);
  const ProgramRun plain = run_kxtool(dir, {"dump", log});
  ASSERT_EQ(plain.status, 0);
  const ProgramRun compressed = run_kxtool(dir, {"dump", gz});
  if (!reads_gzip()) {
    EXPECT_EQ(compressed.status, 3);
    EXPECT_EQ(compressed.err,
              "kxtool: " + gz + ": not a KX log: gzip-compressed (this build of the program reads no gzip)\n");
    return;
  }
  EXPECT_EQ(compressed.status, 0) << compressed.err;
  EXPECT_EQ(compressed.err, "");
  EXPECT_EQ(compressed.out, renamed_rows(plain.out, log + ",", gz + ","));

  // From a pipe, as "-" and as /dev/stdin: read once, no going back.
  const std::string piped_plain = run_kxtool(dir, {"dump", "-"}, "", "cat " + shell_quote(log)).out;
  for (const char* name : {"-", "/dev/stdin"}) {
    SCOPED_TRACE(name);
    const ProgramRun piped = run_kxtool(dir, {"dump", name}, "", "cat " + shell_quote(gz));
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, renamed_rows(piped_plain, "-,", std::string(name) + ","));
  }

  // The name does not matter: a gzip log named .kx reads as its log, and a
  // plain log named .gz as itself.
  const std::string misnamed = dir.file("misnamed.kx"), plain_gz = dir.file("plain.gz");
  std::filesystem::copy_file(gz, misnamed);
  std::filesystem::copy_file(log, plain_gz);
  EXPECT_EQ(run_kxtool(dir, {"check", misnamed}).out, renamed_rows(run_kxtool(dir, {"check", log}).out, log, misnamed));
  EXPECT_EQ(run_kxtool(dir, {"dump", plain_gz}).out, renamed_rows(plain.out, log + ",", plain_gz + ","));
}

TEST(KxtoolFormats, GzipMembersFollowOnAndACutOrDamagedOneIsTold) {
  if (!reads_gzip()) GTEST_SKIP() << "kxtool.exe reads no gzip";
  KX_REQUIRE_COMMAND("gzip");
  TempDir dir;
  const std::string first = dir.file("first.kx"), second = dir.file("second.kx"), both = dir.file("both.kx");
  const Bytes a = minute_log(705801600, 500), b = minute_log(705801600 + 30000, 500);
  testing::write_file(first, a);
  testing::write_file(second, b);
  Bytes ab = a;
  ab.insert(ab.end(), b.begin(), b.end());
  testing::write_file(both, ab);
  // Two members one after the other (as `cat a.gz b.gz` makes): the two logs.
  const std::string members = dir.file("members.gz");
  ASSERT_EQ(std::system(("cat " + shell_quote(gzip_of(first)) + " " + shell_quote(gzip_of(second)) + " > " +
                         shell_quote(members))
                            .c_str()),
            0);
  EXPECT_EQ(run_kxtool(dir, {"dump", members}).out,
            renamed_rows(run_kxtool(dir, {"dump", both}).out, both + ",", members + ","));

  const std::string gz_text = testing::read_file(gzip_of(both));
  const Bytes gz(gz_text.begin(), gz_text.end());
  const struct {
    const char* name;
    Bytes bytes;
    const char* reason;
  } faults[] = {
      {"cut.gz", Bytes(gz.begin(), gz.begin() + static_cast<long>(gz.size() / 2)), "the gzip data is cut short"},
      {"damaged.gz",
       [&gz] {
         Bytes d = gz;
         for (std::size_t i = d.size() / 2; i < d.size() / 2 + 64; ++i) d[i] ^= 0x5A;
         return d;
       }(),
       "the gzip data is damaged"},
      {"trailer.gz", Bytes(gz.begin(), gz.end() - 4), "the gzip data is cut short"},  // its size field lost
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.name);
    const std::string path = dir.file(f.name);
    testing::write_file(path, f.bytes);
    const ProgramRun run = run_kxtool(dir, {"dump", path});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "kxtool: " + path + ": cannot read: " + f.reason + "\n");
    const ProgramRun checked = run_kxtool(dir, {"check", path});
    EXPECT_EQ(checked.status, 3);
    EXPECT_NE(checked.out.find(path + ": cannot read: " + f.reason + "\n"), std::string::npos) << checked.out;
  }
}

TEST(KxtoolFormats, WhatIsNotALogIsNamedByEveryCommandAndTheOthersStillRead) {
  using namespace std::string_view_literals;
  TempDir dir;
  const std::string good = dir.file("good.kx");
  testing::write_file(good, minute_log(705801600, 10));
  const auto bytes_of = [](std::string_view text) { return Bytes(text.begin(), text.end()); };
  Bytes sqlite = bytes_of("SQLite format 3\0"sv);
  sqlite.resize(4096, 0);
  Bytes tar(1024, 0);
  for (std::size_t i = 0; i < 6; ++i) tar[i] = static_cast<std::uint8_t>("day.kx"[i]);
  for (std::size_t i = 0; i < 6; ++i) tar[257 + i] = static_cast<std::uint8_t>("ustar\0"[i]);
  const struct {
    const char* name;
    Bytes bytes;
    const char* what;
  } others[] = {
      {"archive.db", sqlite, "a SQLite database"},
      {"day.kx.bz2", bytes_of("BZh91AY&SY\x01\x02\x03"), "bzip2-compressed"},
      {"day.kx.xz", {0xFD, '7', 'z', 'X', 'Z', 0x00, 0x00, 0x04}, "xz-compressed"},
      {"day.kx.zst", {0x28, 0xB5, 0x2F, 0xFD, 0x24, 0x00}, "zstd-compressed"},
      {"logs.zip", bytes_of("PK\x03\x04\x14\0\0\0"sv), "a zip archive"},
      {"logs.7z", {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C, 0x00, 0x04}, "a 7z archive"},
      {"logs.tar", tar, "a tar archive"},
      {"sums.csv", bytes_of("start,end,records\n1992-05-14T00:00:00Z,1992-05-15T00:00:00Z,1440\n"), "text"},
  };
  const std::string site = dir.file("site");
  const std::vector<std::vector<std::string>> commands = {
      {"dump"}, {"check"}, {"check", "--format", "ndjson"}, {"sum", "--by", "log"}, {"plot"}, {"report", "-o", site}};
  for (const auto& other : others) {
    const std::string path = dir.file(other.name);
    testing::write_file(path, other.bytes);
    const std::string told = "kxtool: " + path + ": not a KX log: " + other.what + "\n";
    for (std::vector<std::string> args : commands) {
      SCOPED_TRACE(std::string(other.name) + " " + args[0]);
      std::filesystem::remove_all(site);
      args.push_back(path);
      args.push_back(good);
      const ProgramRun run = run_kxtool(dir, args);
      EXPECT_EQ(run.status, 3);
      EXPECT_EQ(run.err, told);
      if (args[0] == "dump") {
        EXPECT_EQ(testing::count_lines(run.out), 11);  // the header and the good log's rows
      }
      if (args[0] == "check" && args.size() == 3) {
        EXPECT_NE(run.out.find(path + ": not a KX log: " + other.what), std::string::npos);
      }
      if (args[0] == "check" && args.size() == 5) {
        EXPECT_NE(run.out.find("\"error\":\"" + std::string(other.what) + "\",\"fault\":\"not_a_log\""),
                  std::string::npos)
            << run.out;
      }
    }
  }
  // From a pipe too, read once.
  const std::string csv = dir.file("sums.csv");
  const ProgramRun piped = run_kxtool(dir, {"dump", "-"}, "", "cat " + shell_quote(csv));
  EXPECT_EQ(piped.status, 3);
  EXPECT_EQ(piped.err, "kxtool: -: not a KX log: text\n");
}

}  // namespace
}  // namespace airtally

// One wording per fault: the same bad input given to every door that takes
// it (sum over logs, sum --db, check, dump, import, plot, serve as it
// starts, serve's views and /sum.ndjson) gives the same words, the
// parameter named as the door names it ("--tz" or "parameter 'tz'"), with
// each program's documented status.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive_queries.h"
#include "kxtool_program.h"
#include "log_builder.h"
#include "serve_run.h"

namespace airtally {
namespace {

using testing::run_kxtool;
using testing::TempDir;

const std::string pointer = "\nRun with --help for more information.\n";

// `text` as a URL's query value: every byte but letters, digits and "-._~"
// as %XX.
std::string url_encoded(const std::string& text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (std::isalnum(b) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += hex[b >> 4];
      out += hex[b & 15];
    }
  }
  return out;
}

// What a door said of a fault: its status (an HTTP status for a page) and
// its words.
struct Said {
  int status = -1;
  std::string words;
};

// A log, an archive of it, and a server on the archive, shared by the doors.
struct Doors {
  TempDir dir;
  std::string log = dir.file("day.kx"), db = dir.file("kx.db");
  std::unique_ptr<testing::Server> server;

  Doors() {
    testing::LogBuilder b;
    for (int i = 0; i < 10; ++i) b.record(1709251200 + 60 * static_cast<LogTime>(i), CounterBlock{});
    testing::write_file(log, b.bytes);
    EXPECT_EQ(run_kxtool(dir, {"import", db, log}).status, 0);
    server = std::make_unique<testing::Server>(dir, std::vector<std::string>{db});
  }

  Said command(const std::vector<std::string>& args) const {
    const testing::ProgramRun run = run_kxtool(dir, args);
    return {run.status, run.err};
  }
  Said page(const std::string& target) const {
    const testing::Answer answer = testing::ask(server->port(), "GET", target);
    return {answer.status, answer.body};
  }
  // serve started on `archive`: its status and what it said as it ended.
  Said serve_start(const std::string& archive) const {
    const testing::ProgramRun run = run_kxtool(dir, {"serve", "--listen", "127.0.0.1:0", archive});
    return {run.status, run.err};
  }
};

TEST(KxtoolWording, EachFaultHasOneWordingAtEveryDoor) {
  SKIP_WITHOUT_SERVE();
  KX_REQUIRE_COMMAND("sqlite3");
  Doors doors;
  ASSERT_NE(doors.server->port(), 0) << doors.server->err();
  const std::string& log = doors.log;
  const std::string& db = doors.db;
  const std::string foreign = doors.dir.file("other.db"), later = doors.dir.file("later.db");
  testing::query(foreign, "CREATE TABLE notes (text)");
  std::filesystem::copy_file(db, later);
  testing::query(later, "PRAGMA user_version = 99");

  const std::string zone =
      "'Mars/Olympus' is no time zone this system knows: its zones are named as in "
      "/usr/share/zoneinfo";
  const std::string month = "bad time '2024-13-01': month 13 is out of range (01 to 12)";
  const std::string day = "bad time '2024-02-30': no such day: February 2024 has 29 days";
  const std::string skipped =
      "bad time '2024-03-31 02:30': no such time in Europe/Berlin: its clock goes from 02:00 to 03:00 on 2024-03-31";
  const std::string repeated =
      "bad time '2024-10-27 02:30': Europe/Berlin's clock reads it twice, at 2024-10-27T02:30:00+02:00 and at "
      "2024-10-27T02:30:00+01:00: give the offset of the one meant";
  const std::string duration = "bad duration '5x': expected a number and m, h, d or w (15m, 1h, 1d, 1w), up to 52w";
  const std::string other = "is a SQLite database of another program, not a kxtool archive";
  const std::string missing = doors.dir.file("none.db"), none = "cannot be opened: No such file or directory";
  const std::string folder = doors.dir.file("logs");
  std::filesystem::create_directory(folder);
  const std::string newer = "was made by a later kxtool (archive schema version 99; this kxtool knows version ";

  struct Case {
    const char* door;
    std::function<Said()> ask;
    int status;
    std::string words;  // what it says, whole, or the start of it
  };
  const Case cases[] = {
      // A zone that does not exist.
      {"sum",
       [&] {
         return doors.command({"sum", "--tz", "Mars/Olympus", log});
       },
       2, "kxtool: --tz: " + zone + pointer},
      {"sum --db",
       [&] {
         return doors.command({"sum", "--db", db, "--tz", "Mars/Olympus"});
       },
       2, "kxtool: --tz: " + zone + pointer},
      {"check",
       [&] {
         return doors.command({"check", "--tz", "Mars/Olympus", log});
       },
       2, "kxtool: --tz: " + zone + pointer},
      {"dump",
       [&] {
         return doors.command({"dump", "--tz", "Mars/Olympus", log});
       },
       2, "kxtool: --tz: " + zone + pointer},
      {"/", [&] { return doors.page("/?tz=Mars/Olympus"); }, 400, "parameter 'tz': " + zone + "\n"},
      {"/month", [&] { return doors.page("/month?m=2024-03&tz=Mars/Olympus"); }, 400, "parameter 'tz': " + zone + "\n"},
      {"/sum.ndjson", [&] { return doors.page("/sum.ndjson?tz=Mars/Olympus"); }, 400, "parameter 'tz': " + zone + "\n"},
      // A month that does not exist.
      {"sum",
       [&] {
         return doors.command({"sum", "--from", "2024-13-01", log});
       },
       2, "kxtool: --from: " + month + pointer},
      {"sum --db",
       [&] {
         return doors.command({"sum", "--db", db, "--from", "2024-13-01"});
       },
       2, "kxtool: --from: " + month + pointer},
      {"/", [&] { return doors.page("/?from=2024-13-01"); }, 400, "parameter 'from': " + month + "\n"},
      {"/logs", [&] { return doors.page("/logs?from=2024-13-01"); }, 400, "parameter 'from': " + month + "\n"},
      {"/sum.ndjson", [&] { return doors.page("/sum.ndjson?from=2024-13-01"); }, 400,
       "parameter 'from': " + month + "\n"},
      // A day that does not exist.
      {"dump",
       [&] {
         return doors.command({"dump", "--to", "2024-02-30", log});
       },
       2, "kxtool: --to: " + day + pointer},
      {"/log", [&] { return doors.page("/log?name=" + url_encoded(log) + "&to=2024-02-30"); }, 400,
       "parameter 'to': " + day + "\n"},
      {"/sum.ndjson", [&] { return doors.page("/sum.ndjson?to=2024-02-30"); }, 400, "parameter 'to': " + day + "\n"},
      // A time the zone's clock skips, and one it repeats.
      {"sum",
       [&] {
         return doors.command({"sum", "--tz", "Europe/Berlin", "--from", "2024-03-31 02:30", log});
       },
       2, "kxtool: --from: " + skipped + pointer},
      {"plot",
       [&] {
         return doors.command(
             {"plot", "--tz", "Europe/Berlin", "--to", "2024-03-31 02:30", "-o", doors.dir.file("c.svg"), log});
       },
       2, "kxtool: --to: " + skipped + pointer},
      {"/", [&] { return doors.page("/?tz=Europe/Berlin&from=" + url_encoded("2024-03-31 02:30")); }, 400,
       "parameter 'from': " + skipped + "\n"},
      {"sum --db",
       [&] {
         return doors.command({"sum", "--db", db, "--tz", "Europe/Berlin", "--to", "2024-10-27 02:30"});
       },
       2, "kxtool: --to: " + repeated + pointer},
      {"/sum.ndjson", [&] { return doors.page("/sum.ndjson?tz=Europe/Berlin&to=" + url_encoded("2024-10-27 02:30")); },
       400, "parameter 'to': " + repeated + "\n"},
      // A duration that is none.
      {"check",
       [&] {
         return doors.command({"check", "--gap", "5x", log});
       },
       2, "kxtool: --gap: " + duration + pointer},
      {"plot",
       [&] {
         return doors.command({"plot", "--bucket", "5x", "-o", doors.dir.file("c.svg"), log});
       },
       2, "kxtool: --bucket: " + duration + pointer},
      // Another program's database where an archive is asked for.
      {"import",
       [&] {
         return doors.command({"import", foreign, log});
       },
       4, "kxtool: " + foreign + ": " + other + "\n"},
      {"sum --db",
       [&] {
         return doors.command({"sum", "--db", foreign});
       },
       2, "kxtool: --db: " + foreign + ": " + other + pointer},
      {"serve", [&] { return doors.serve_start(foreign); }, 4, "kxtool: " + foreign + ": " + other + "\n"},
      // No archive where one is asked for to be read.
      {"sum --db",
       [&] {
         return doors.command({"sum", "--db", missing});
       },
       2, "kxtool: --db: " + missing + ": " + none + pointer},
      {"serve", [&] { return doors.serve_start(missing); }, 4, "kxtool: " + missing + ": " + none + "\n"},
      {"sum --db",
       [&] {
         return doors.command({"sum", "--db", folder});
       },
       2, "kxtool: --db: " + folder + ": is a folder, not an archive" + pointer},
      {"serve", [&] { return doors.serve_start(folder); }, 4, "kxtool: " + folder + ": is a folder, not an archive\n"},
      {"import",
       [&] {
         return doors.command({"import", folder, log});
       },
       4, "kxtool: " + folder + ": is a folder, not an archive\n"},
      // An archive of a later schema.
      {"import",
       [&] {
         return doors.command({"import", later, log});
       },
       4, "kxtool: " + later + ": " + newer},
      {"sum --db",
       [&] {
         return doors.command({"sum", "--db", later});
       },
       2, "kxtool: --db: " + later + ": " + newer},
      {"serve", [&] { return doors.serve_start(later); }, 4, "kxtool: " + later + ": " + newer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.door) + ": " + c.words);
    const Said said = c.ask();
    EXPECT_EQ(said.status, c.status);
    if (c.words.ends_with("\n"))
      EXPECT_EQ(said.words, c.words);
    else
      EXPECT_TRUE(said.words.starts_with(c.words)) << said.words;
  }
  EXPECT_EQ(doors.server->end(SIGTERM), 0) << doors.server->err();
}

}  // namespace
}  // namespace airtally

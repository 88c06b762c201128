// Many stations' records in ClickHouse: dump's NDJSON loaded as it is into
// contrib/clickhouse's table by its kx-insert.sh, on a server of the
// test's own (a free loopback port, a scratch folder, stopped at the end),
// each row tagged with its station from the folder of its log; ClickHouse's
// sums by day, over all stations and for each, are kxtool sum --by day's
// for every counter. Skipped where ClickHouse is not installed, unless
// KX_REQUIRE_CONSUMERS is set.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "kxtool_program.h"
#include "log_builder.h"

namespace airtally {
namespace {

using testing::hour_crossing_records;
using testing::ProgramRun;
using testing::run_kxtool;
using testing::shell_output;
using testing::shell_quote;
using testing::TempDir;

// contrib/clickhouse beside the tests.
std::string contrib_file(const std::string& name) {
  return (std::filesystem::path(__FILE__).parent_path().parent_path() / "contrib" / "clickhouse" / name).string();
}

// The server's program: on the PATH, or where Debian puts it.
std::string server_program() {
  if (testing::have_command("clickhouse-server")) return "clickhouse-server";
  return std::filesystem::exists("/usr/sbin/clickhouse-server") ? "/usr/sbin/clickhouse-server" : "";
}

// A loopback TCP port that nothing listens on now.
int free_port() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  close(s);
  return port;
}

// A ClickHouse server of the test's own in `dir`, listening on loopback
// alone, stopped when it goes.
class ClickHouse {
 public:
  // With `shards`, a cluster kx_cluster of that many shards, all this
  // server, each in a database of its own (s1, s2, ...).
  ClickHouse(const TempDir& dir, const std::string& program, int shards = 0) : root_(dir.file("clickhouse")) {
    std::filesystem::create_directories(root_ + "/data");
    port_ = free_port();
    std::string cluster;
    for (int i = 1; i <= shards; ++i)
      cluster += "<shard><replica><host>127.0.0.1</host><port>" + std::to_string(port_) + "</port><default_database>s" +
                 std::to_string(i) + "</default_database></replica></shard>";
    if (!cluster.empty()) cluster = "  <remote_servers><kx_cluster>" + cluster + "</kx_cluster></remote_servers>\n";
    const std::string config = root_ + "/config.xml", users = root_ + "/users.xml";
    testing::write_file(config, "<yandex>\n  <logger><level>warning</level><log>" + root_ +
                                    "/server.log</log><errorlog>" + root_ +
                                    "/error.log</errorlog></logger>\n  <tcp_port>" + std::to_string(port_) +
                                    "</tcp_port>\n  <listen_host>127.0.0.1</listen_host>\n  <path>" + root_ +
                                    "/data/</path>\n  <tmp_path>" + root_ + "/tmp/</tmp_path>\n  <user_files_path>" +
                                    root_ + "/user_files/</user_files_path>\n  <format_schema_path>" + root_ +
                                    "/format_schemas/</format_schema_path>\n  <users_config>" + users +
                                    "</users_config>\n  <default_profile>default</default_profile>\n"
                                    "  <default_database>default</default_database>\n  <timezone>UTC</timezone>\n"
                                    "  <mark_cache_size>5368709</mark_cache_size>\n" +
                                    cluster + "</yandex>\n");
    testing::write_file(users, std::string("<yandex>\n  <profiles><default></default></profiles>\n  <users><default>"
                                           "<password></password><networks><ip>127.0.0.1</ip></networks>"
                                           "<profile>default</profile><quota>default</quota></default></users>\n"
                                           "  <quotas><default></default></quotas>\n</yandex>\n"));
    testing::write_file(root_ + "/client.xml", std::string("<yandex></yandex>\n"));
    pid_ = fork();
    if (pid_ == 0) {
      const std::string out = root_ + "/console.log";
      if (freopen(out.c_str(), "w", stdout) == nullptr || freopen(out.c_str(), "a", stderr) == nullptr) _exit(127);
      const std::string option = "--config-file=" + config;
      execlp(program.c_str(), program.c_str(), option.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Ready once it answers.
    for (int i = 0; i < 200 && !ready_; ++i) {
      ready_ = shell_output(client() + " --query 'SELECT 1' 2> /dev/null") == "1\n";
      if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~ClickHouse() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }

  bool ready() const { return ready_; }
  // The client's options for this server (an empty config of its own, so
  // that the user's is not read).
  std::string options() const {
    return "--config-file=" + shell_quote(root_ + "/client.xml") + " --host 127.0.0.1 --port " + std::to_string(port_);
  }
  std::string client() const { return "clickhouse-client " + options(); }
  // The rows that `query` gives, tab-separated.
  std::string rows(const std::string& query) const {
    return shell_output(client() + " --query " + shell_quote(query + " FORMAT TabSeparated"));
  }
  std::string log() const { return testing::read_file(root_ + "/error.log"); }

 private:
  std::string root_;
  int port_ = 0;
  pid_t pid_ = -1;
  bool ready_ = false;
};

// kxtool sum --by day's CSV as ClickHouse's rows: the day, the records and
// every counter, tab-separated.
std::string days_as_rows(const std::string& csv) {
  std::istringstream lines(csv);
  std::string line, out;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) {
    const std::size_t end = line.find(',', line.find(',') + 1);  // after start and end
    std::string rest = line.substr(end + 1);
    for (char& c : rest)
      if (c == ',') c = '\t';
    out += line.substr(0, 10) + "\t" + rest + "\n";
  }
  return out;
}

// ClickHouse's sums by day, as days_as_rows gives kxtool's.
std::string day_sums_query(const std::string& where) {
  std::string sql = "SELECT toDate(time) AS day, count()";
  for (std::string_view name : counter_names) sql += ", sum(" + std::string(name) + ")";
  return sql + " FROM kx_records " + where + " GROUP BY day ORDER BY day";
}

// Two stations' logs in their folders under `dir`: two days of minute
// records, and a day and a half of records 37 s apart; their clocks step
// back now and then, so that a day's records come back after others, and
// their counters run near the top of 32 bits. Their names, from `dir`.
std::vector<std::string> write_stations(const TempDir& dir) {
  std::filesystem::create_directories(dir.file("oslo"));
  std::filesystem::create_directories(dir.file("bergen"));
  testing::write_file(dir.file("oslo/2024-05.kx"), hour_crossing_records(1715644800, 60, 2880, 1));
  testing::write_file(dir.file("bergen/2024-05.kx"), hour_crossing_records(1715680800, 37, 3500, 2));
  return {"oslo/2024-05.kx", "bergen/2024-05.kx"};
}

// Loads dump's rows of `logs` as they are, from `dir`, into the table
// `table` with kx-insert.sh and the client options `options`; true when
// both ran through.
bool load_stations(const TempDir& dir, const std::vector<std::string>& logs, const std::string& table,
                   const std::string& options) {
  const std::string rows = dir.file("rows.ndjson");
  std::vector<std::string> args = {"dump", "--format", "ndjson"};
  args.insert(args.end(), logs.begin(), logs.end());
  const std::string in_dir = "cd " + shell_quote(dir.file("")) + " && ";
  const std::string dump = in_dir + testing::kxtool_command(args) + " 2> /dev/null > " + shell_quote(rows);
  const std::string load = in_dir + "KX_TABLE=" + table + " " + shell_quote(contrib_file("kx-insert.sh")) + " " +
                           options + " < " + shell_quote(rows);
  return std::system(dump.c_str()) == 0 && std::system(load.c_str()) == 0;
}

// kxtool sum --by day over `names` under `dir`, as ClickHouse's rows.
std::string kxtool_days(const TempDir& dir, const std::vector<std::string>& names) {
  std::vector<std::string> args = {"sum", "--by", "day"};
  for (const std::string& name : names) args.push_back(dir.file(name));
  const ProgramRun run = run_kxtool(dir, args);
  EXPECT_EQ(run.status, 0) << run.err;
  return days_as_rows(run.out);
}

TEST(KxtoolClickHouse, StationsLoadedFromDumpSumByDayAsKxtoolDoes) {
  const std::string program = server_program();
  KX_REQUIRE_CONSUMER(!program.empty(), "clickhouse-server");
  KX_REQUIRE_COMMAND("clickhouse-client");
  TempDir dir;
  const std::vector<std::string> logs = write_stations(dir);

  ClickHouse server(dir, program);
  ASSERT_TRUE(server.ready()) << server.log();
  ASSERT_EQ(std::system((server.client() + " --multiquery < " + shell_quote(contrib_file("kx_records.sql"))).c_str()),
            0);
  ASSERT_TRUE(load_stations(dir, logs, "kx_records", server.options())) << server.log();
  EXPECT_EQ(server.rows("SELECT station, count() FROM kx_records GROUP BY station ORDER BY station"),
            "bergen\t3500\noslo\t2880\n");

  // Over all stations, and each station alone.
  const std::string all = kxtool_days(dir, logs);
  ASSERT_NE(all, "");
  EXPECT_EQ(server.rows(day_sums_query("")), all);
  EXPECT_EQ(server.rows(day_sums_query("WHERE station = 'oslo'")), kxtool_days(dir, {logs[0]}));
  EXPECT_EQ(server.rows(day_sums_query("WHERE station = 'bergen'")), kxtool_days(dir, {logs[1]}));
}

// The same table over two shards through ClickHouse's Distributed engine:
// the rows loaded as they are through it, each station's whole on the
// shard its name picks, and the sums read through it those of kxtool.
TEST(KxtoolClickHouse, ADistributedTableOverShardsTakesTheSameLoad) {
  const std::string program = server_program();
  KX_REQUIRE_CONSUMER(!program.empty(), "clickhouse-server");
  KX_REQUIRE_COMMAND("clickhouse-client");
  TempDir dir;
  const std::vector<std::string> logs = write_stations(dir);
  ClickHouse server(dir, program, 2);
  ASSERT_TRUE(server.ready()) << server.log();
  const std::string table = shell_quote(contrib_file("kx_records.sql"));
  for (const char* shard : {"s1", "s2"})
    ASSERT_EQ(std::system((server.client() + " --query 'CREATE DATABASE " + shard + "' && " + server.client() +
                           " --database " + shard + " --multiquery < " + table)
                              .c_str()),
              0);
  ASSERT_EQ(std::system((server.client() + " --multiquery < " + table + " && " + server.client() +
                         " --query \"CREATE TABLE kx_records_all AS kx_records ENGINE = Distributed(kx_cluster, '', "
                         "kx_records, cityHash64(station))\"")
                            .c_str()),
            0);
  // Sent to the shards as the load runs, for the test to read at once.
  ASSERT_TRUE(load_stations(dir, logs, "kx_records_all", server.options() + " --insert_distributed_sync=1"))
      << server.log();
  const std::string first = server.rows("SELECT station, count() FROM s1.kx_records GROUP BY station"),
                    second = server.rows("SELECT station, count() FROM s2.kx_records GROUP BY station");
  // Each shard holds one station whole (which one is the hash's).
  EXPECT_TRUE((first == "oslo\t2880\n" && second == "bergen\t3500\n") ||
              (first == "bergen\t3500\n" && second == "oslo\t2880\n"))
      << first << second;
  EXPECT_EQ(server.rows("SELECT count() FROM kx_records"), "0\n") << "nothing left outside the shards";
  const std::string all = kxtool_days(dir, logs);
  ASSERT_NE(all, "");
  std::string query = day_sums_query("");
  query.replace(query.find("FROM kx_records"), 15, "FROM kx_records_all");
  EXPECT_EQ(server.rows(query), all);
}

}  // namespace
}  // namespace airtally

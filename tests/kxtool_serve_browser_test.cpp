// serve's pages in a browser: headless Chromium, driven through the
// DevTools protocol on a pipe, keeps a page of serve's open while kxtool
// import --follow brings records appended to a log into the archive; the
// page shows them within 5 s of the append with no reload, scrolled where
// it was, its charts drawn again with it and drawn before it is shown.
// Without script the page shows the same numbers. A page left open counts
// the age of the archive's last record up and marks it late in time. The
// protocol's JSON is written and read with jq.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "follow_run.h"
#include "kxtool_program.h"
#include "log_builder.h"
#include "log_gen/synthetic_log.h"
#include "page_fit.h"

namespace airtally {
namespace {

using namespace std::chrono_literals;
using testing::append_bytes;
using testing::Bytes;
using testing::FollowRun;
using testing::run_kxtool;
using testing::shell_output;
using testing::shell_quote;
using testing::TempDir;
using testing::within;

// `count` records a minute apart from `first` minutes after `start`
// (2024-03-01T00:00:00Z by default).
Bytes minute_records(int first, int count, LogTime start = 1709251200) {
  testing::LogBuilder b;
  for (int i = first; i < first + count; ++i) {
    CounterBlock c;
    c[Counter::bytes_requested] = static_cast<std::uint32_t>(1000 + i);
    b.record(start + 60 * static_cast<LogTime>(i), c);
  }
  return b.bytes;
}

// `filter` applied by jq to the JSON text `json`, its strings raw; empty
// when jq gives nothing. `args` are more of jq's arguments (--arg NAME
// VALUE), quoted here.
std::string jq(const TempDir& dir, const std::string& json, const std::string& filter,
               const std::vector<std::string>& args = {}) {
  const std::string in = dir.file("devtools-message.json");
  testing::write_file(in, json);
  std::string command = "jq -r";
  for (const std::string& arg : args) command += " " + shell_quote(arg);
  command += " " + shell_quote(filter) + " " + shell_quote(in) + " 2>&1";
  std::string out = shell_output(command);
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Headless Chromium with its DevTools protocol on a pipe: commands go to
// its fd 3 and answers and events come from its fd 4, each a JSON text
// ended by a NUL byte. It runs in a process group of its own, so that a
// test that fails ends it and its helpers together.
class Browser {
 public:
  explicit Browser(const TempDir& dir) : dir_(dir) {
    int to[2], from[2];
    if (pipe2(to, O_CLOEXEC) != 0 || pipe2(from, O_CLOEXEC) != 0) return;
    std::vector<std::string> words = {"chromium",
                                      "--headless",
                                      "--no-sandbox",
                                      "--disable-gpu",
                                      "--no-first-run",
                                      "--remote-debugging-pipe",
                                      "--user-data-dir=" + dir.file("profile"),
                                      "about:blank"};
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int err = ::open(dir.file("chromium-stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      // Out of the way of 3 and 4 first, then onto them (dup2 clears
      // close-on-exec).
      const int in = fcntl(to[0], F_DUPFD, 10), out = fcntl(from[1], F_DUPFD, 10);
      dup2(in, 3);
      dup2(out, 4);
      dup2(err, 1);
      dup2(err, 2);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(to[0]);
    close(from[1]);
    close(err);
    send_ = to[1];
    receive_ = from[0];
  }
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;
  ~Browser() {
    if (pid_ <= 0) return;
    call("Browser.close", "{}", ".");
    if (!within(5s, [this] { return waitpid(pid_, nullptr, WNOHANG) == pid_; })) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(send_);
    close(receive_);
  }

  // Sends `method` with `params` (a JSON object), to the page of
  // `session` or to the browser (no session), and waits up to 10 s for its
  // answer; `filter` applied to the answer's result, or nothing when it
  // failed or did not come.
  std::optional<std::string> call(const std::string& method, const std::string& params, const std::string& filter,
                                  const std::string& session = "") {
    const std::string id = std::to_string(++last_id_);
    std::string message = jq(dir_, params,
                             "{id: ($id | tonumber), method: $method, params: .} + (if $session == \"\" then {} else "
                             "{sessionId: $session} end) | tojson",
                             {"--arg", "id", id, "--arg", "method", method, "--arg", "session", session});
    message.push_back('\0');
    for (std::size_t sent = 0; sent < message.size();) {
      const ssize_t n = write(send_, message.data() + sent, message.size() - sent);
      if (n <= 0) return std::nullopt;
      sent += static_cast<std::size_t>(n);
    }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
      for (std::size_t end = pending_.find('\0'); end != std::string::npos; end = pending_.find('\0')) {
        const std::string reply = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        // Events, and answers to calls given up on, are passed over.
        if (jq(dir_, reply, ".id // 0") != id) continue;
        if (jq(dir_, reply, "has(\"error\") or (.result | has(\"exceptionDetails\"))") != "false") {
          last_error_ = reply;
          return std::nullopt;
        }
        return jq(dir_, reply, ".result | " + filter);
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd wait{receive_, POLLIN, 0};
      if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) != 1) return std::nullopt;
      char buffer[65536];
      const ssize_t n = read(receive_, buffer, sizeof buffer);
      if (n <= 0) return std::nullopt;
      pending_.append(buffer, static_cast<std::size_t>(n));
    }
  }

  // Opens `url` in a new page, its own scripts run or not; the page's
  // session, or nothing when it could not.
  std::optional<std::string> open(const std::string& url, bool script) {
    const auto target = call("Target.createTarget", R"({"url": "about:blank"})", ".targetId");
    if (!target) return std::nullopt;
    auto session =
        call("Target.attachToTarget", jq(dir_, "{}", "{targetId: $t, flatten: true} | tojson", {"--arg", "t", *target}),
             ".sessionId");
    if (!session) return std::nullopt;
    if (!script && !call("Emulation.setScriptExecutionDisabled", R"({"value": true})", ".", *session))
      return std::nullopt;
    if (!call("Page.navigate", jq(dir_, "{}", "{url: $url} | tojson", {"--arg", "url", url}), ".", *session))
      return std::nullopt;
    return session;
  }

  // The value of `expression`, evaluated in the page of `session` (even
  // one whose own scripts do not run), as text; a promise's once it is
  // settled.
  std::optional<std::string> evaluate(const std::string& session, const std::string& expression) {
    return call("Runtime.evaluate",
                jq(dir_, "{}", "{expression: $e, returnByValue: true, awaitPromise: true} | tojson",
                   {"--arg", "e", expression}),
                ".result.value | tostring", session);
  }

  // Writes the page of `session` as the window shows it to `png`, as
  // Chromium draws it; false when it could not.
  bool screenshot(const std::string& session, const std::string& png) {
    const auto data = call("Page.captureScreenshot", R"({"format": "png"})", ".data", session);
    if (!data) return false;
    testing::write_file(png + ".base64", *data);
    const std::string command = "base64 -d " + shell_quote(png + ".base64") + " > " + shell_quote(png);
    const bool decoded = std::system(command.c_str()) == 0;
    std::filesystem::remove(png + ".base64");
    return decoded;
  }

  bool running() const { return send_ >= 0; }
  const std::string& last_error() const { return last_error_; }

 private:
  const TempDir& dir_;
  pid_t pid_ = -1;
  int send_ = -1, receive_ = -1;
  int last_id_ = 0;
  std::string pending_;
  std::string last_error_;
};

// What the page shows, as "MARKER|RECORDS": the marker set on the page's
// first load ("reloaded" once it is gone) and the range's records as the
// page's paragraph of them says them.
constexpr const char* page_state =
    R"((window.kxFirstLoad || "reloaded") + "|" + ([...document.querySelectorAll("p")].map(p => p.textContent).find(t => t.includes(" complete records")) || ""))";

// What the page's charts show, as "SRC|SUBTITLE|DRAWN" for each, a line
// apart: the address each image was given, the subtitle of the chart the
// server draws now, and whether the image shown is that chart to the
// pixel ("now") or another ("stale"); "unloaded" for an image not drawn
// yet. The chart drawn now is had at an address no image had before.
constexpr const char* chart_state =
    R"(Promise.all([...document.querySelectorAll("img.chart")].map(async (img) => {
      if (!img.complete || img.naturalWidth === 0) return "unloaded";
      const address = new URL(img.src);
      address.searchParams.set("mark", "probe-" + Math.random());
      const now = new Image();
      now.src = address.href;
      await now.decode();
      const pixels = (image) => {
        const canvas = document.createElement("canvas");
        canvas.width = image.naturalWidth;
        canvas.height = image.naturalHeight;
        canvas.getContext("2d").drawImage(image, 0, 0);
        return canvas.toDataURL();
      };
      const svg = await (await fetch(address.href)).text();
      const subtitle = new DOMParser().parseFromString(svg, "image/svg+xml").querySelectorAll("text")[1];
      return img.getAttribute("src") + "|" + (subtitle ? subtitle.textContent : "") + "|" +
          (pixels(img) === pixels(now) ? "now" : "stale");
    })).then((lines) => lines.join("\n")))";

// Holds chart_state's answer `charts` to three charts, bytes, commands and
// directories, each shown as the server draws it now, its subtitle
// starting with `subtitle` and its address ending with `address_end`.
void expect_charts(const std::string& charts, const std::string& subtitle, const std::string& address_end) {
  std::vector<std::vector<std::string>> shown;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = charts.find('\n', start);
    const std::string line = charts.substr(start, end - start);
    std::vector<std::string>& fields = shown.emplace_back();
    for (std::size_t from = 0;;) {
      const std::size_t bar = line.find('|', from);
      fields.push_back(line.substr(from, bar - from));
      if (bar == std::string::npos) break;
      from = bar + 1;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  const char* groups[] = {"bytes", "commands", "directories"};
  ASSERT_EQ(shown.size(), std::size(groups)) << charts;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    ASSERT_EQ(shown[i].size(), 3u) << charts;
    EXPECT_TRUE(shown[i][0].starts_with(std::string("/chart/") + groups[i] + ".svg?")) << charts;
    EXPECT_TRUE(shown[i][0].ends_with(address_end)) << address_end << "\n" << charts;
    EXPECT_TRUE(shown[i][1].starts_with(subtitle)) << charts;
    EXPECT_EQ(shown[i][2], "now") << charts;
  }
}

// The records of the page's table of days, its first row's.
constexpr const char* day_table_records =
    R"(String([...document.querySelectorAll("h2")].find((h) => h.textContent === "Days")
      .nextElementSibling.querySelector("tbody td.n").textContent))";

// The freshness line as the reader sees it (a hidden late mark left out).
constexpr const char* freshness_shown = R"(String(document.querySelector("p.fresh").innerText))";

TEST(KxtoolServeBrowser, AnOpenPageShowsRecordsImportedWhileItIsOpenWithoutAReload) {
  if (testing::kxtool_exe() != nullptr) GTEST_SKIP() << "kxtool.exe is built without serve";
  KX_REQUIRE_COMMAND("chromium");
  KX_REQUIRE_COMMAND("jq");
  TempDir dir, serve_dir, follow_dir;
  const std::string log = dir.file("day.kx"), db = dir.file("kx.db");
  testing::write_file(log, minute_records(0, 30));
  const testing::ProgramRun imported = run_kxtool(dir, {"import", db, log});
  ASSERT_EQ(imported.status, 0) << imported.err;

  FollowRun serve(serve_dir, {"serve", "--listen", "127.0.0.1:0", db}, false);
  ASSERT_TRUE(within(5s, [&] { return serve.out().find('\n') != std::string::npos; })) << serve.err();
  const std::string address = serve.out().substr(0, serve.out().find('\n'));
  FollowRun follow(follow_dir, {"import", "--follow", db, log}, false);

  Browser browser(dir);
  ASSERT_TRUE(browser.running());
  const std::string url = "http://" + address + "/";
  // The live page opened last, in front: a page in a tab behind does not
  // poll.
  const auto still = browser.open(url, false);
  const auto live = browser.open(url, true);
  ASSERT_TRUE(live && still) << browser.last_error();
  EXPECT_EQ(browser.evaluate(*live, "String(document.hidden)"), "false");
  // Loaded, the live one with its script and the mark it was made at.
  const std::string loaded =
      "String(document.readyState === 'complete' && document.querySelector('script[src=\"/live.js\"]') !== null && "
      "document.querySelector('meta[name=\"kx-change\"]') !== null)";
  for (const std::string& page : {*live, *still})
    ASSERT_TRUE(within(5s, [&] { return browser.evaluate(page, loaded) == "true"; })) << browser.last_error();
  const std::string before = "1 log, 30 complete records; 0 problems in their logs.";
  for (const std::string& page : {*live, *still}) {
    ASSERT_EQ(browser.evaluate(page, "window.kxFirstLoad = 'kept'"), "kept");
    EXPECT_EQ(browser.evaluate(page, page_state), "kept|" + before);
  }
  // Three charts of the 30 records, and the last of them 00:29.
  std::optional<std::string> charts;
  ASSERT_TRUE(within(5s, [&] {
    charts = browser.evaluate(*live, chart_state);
    return charts && charts->find("unloaded") == std::string::npos;
  })) << charts.value_or(browser.last_error());
  expect_charts(*charts, "1 log: 30 records, ", "");
  EXPECT_EQ(browser.evaluate(*live, day_table_records), "30");
  const auto fresh_before = browser.evaluate(*live, freshness_shown);
  ASSERT_TRUE(fresh_before) << browser.last_error();
  EXPECT_EQ(fresh_before->rfind("Last record 2024-03-01 00:29:00 UTC, ", 0), 0u) << *fresh_before;

  // A window short enough to scroll, scrolled: the reader's place.
  ASSERT_TRUE(browser.call("Emulation.setDeviceMetricsOverride",
                           R"({"width": 800, "height": 120, "deviceScaleFactor": 1, "mobile": false})", ".", *live))
      << browser.last_error();
  ASSERT_EQ(browser.evaluate(*live, "window.scrollTo(0, 60); String(window.scrollY)"), "60");
  // Further down, past the charts, where a page whose charts are not drawn
  // yet is too short to be scrolled to; each swap of the body noted as it
  // is made, with whether every chart is drawn then.
  const auto place = browser.evaluate(*live, R"((() => {
      const days = [...document.querySelectorAll("h2")].find((h) => h.textContent === "Days");
      window.scrollTo(0, Math.round(days.getBoundingClientRect().top + window.scrollY));
      return String(window.scrollY);
    })())");
  ASSERT_TRUE(place) << browser.last_error();
  EXPECT_GT(std::stoi(*place), 1000);
  ASSERT_EQ(browser.evaluate(*live, R"((() => {
      window.kxSwaps = [];
      new MutationObserver(() => window.kxSwaps.push([...document.querySelectorAll("img.chart")].every(
          (img) => img.complete && img.naturalWidth > 0) ? "drawn" : "not drawn"))
          .observe(document.body, {childList: true});
      return "watched";
    })())"),
            "watched");

  append_bytes(log, minute_records(30, 20));
  const auto appended = std::chrono::steady_clock::now();
  std::optional<std::string> shown;
  const bool updated = within(5s, [&] {
    shown = browser.evaluate(*live, page_state);
    return shown && shown->find("50 complete records") != std::string::npos;
  });
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - appended);
  ASSERT_TRUE(updated) << shown.value_or("(no answer: " + browser.last_error() + ")") << "\nfollow: " << follow.err();
  EXPECT_EQ(*shown, "kept|1 log, 50 complete records; 0 problems in their logs.");
  // The charts came with the body, drawn already, each at an address of
  // the page's new mark, and of the 50 records.
  EXPECT_EQ(browser.evaluate(*live, R"(fetch("/changes").then((r) => r.json()).then((j) => j.mark))"),
            browser.evaluate(*live, R"(document.querySelector('meta[name="kx-change"]').content)"));
  charts = browser.evaluate(*live, chart_state);
  ASSERT_TRUE(charts) << browser.last_error();
  const auto mark = browser.evaluate(*live, R"(document.querySelector('meta[name="kx-change"]').content)");
  ASSERT_TRUE(mark) << browser.last_error();
  expect_charts(*charts, "1 log: 50 records, ", "&mark=" + *mark);
  EXPECT_EQ(browser.evaluate(*live, day_table_records), "50");
  const auto fresh_after = browser.evaluate(*live, freshness_shown);
  ASSERT_TRUE(fresh_after) << browser.last_error();
  EXPECT_EQ(fresh_after->rfind("Last record 2024-03-01 00:49:00 UTC, ", 0), 0u) << *fresh_after;
  RecordProperty("shown_after_ms", static_cast<int>(took.count()));
  std::cout << "the appended records showed " << took.count() << " ms after the append\n";
  EXPECT_EQ(browser.evaluate(*live, "String(window.scrollY)"), *place);
  // Each swap, the one or the few that brought the records, came with its
  // charts drawn.
  const auto swaps = browser.evaluate(*live, "window.kxSwaps.join(',')");
  ASSERT_TRUE(swaps) << browser.last_error();
  EXPECT_FALSE(swaps->empty());
  EXPECT_EQ(swaps->find("not drawn"), std::string::npos) << *swaps;
  // The page's script is the one it loaded with, still there.
  EXPECT_EQ(browser.evaluate(*live, "String(document.querySelectorAll('script').length)"), "1");
  // Without script the page showed the same numbers from its HTML alone,
  // and stays as it was loaded.
  EXPECT_EQ(browser.evaluate(*still, page_state), "kept|" + before);
  EXPECT_EQ(browser.evaluate(*still, day_table_records), "30");

  EXPECT_EQ(follow.stop(SIGTERM), 0) << follow.err();
  EXPECT_EQ(serve.stop(SIGTERM), 0) << serve.err();
}

// A page left open while no record comes: the age its freshness line says
// grows, and the late mark shows once it passes 3 of the log's usual
// minutes, with no new page read; a page without script keeps what it was
// served. The script words each age as the server does.
TEST(KxtoolServeBrowser, AnOpenPageCountsTheLastRecordsAgeAndMarksItLate) {
  if (testing::kxtool_exe() != nullptr) GTEST_SKIP() << "kxtool.exe is built without serve";
  KX_REQUIRE_COMMAND("chromium");
  KX_REQUIRE_COMMAND("jq");
  TempDir dir, serve_dir;
  const std::string log = dir.file("now.kx"), db = dir.file("kx.db");
  // 30 records a minute apart, the last 165 s ago: late 15 s from now.
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  const auto last = static_cast<LogTime>(now.time_since_epoch().count() - 165);
  testing::write_file(log, minute_records(0, 30, last - 29 * 60));
  const testing::ProgramRun imported = run_kxtool(dir, {"import", db, log});
  ASSERT_EQ(imported.status, 0) << imported.err;
  FollowRun serve(serve_dir, {"serve", "--listen", "127.0.0.1:0", db}, false);
  ASSERT_TRUE(within(5s, [&] { return serve.out().find('\n') != std::string::npos; })) << serve.err();
  const std::string url = "http://" + serve.out().substr(0, serve.out().find('\n')) + "/";

  Browser browser(dir);
  ASSERT_TRUE(browser.running());
  const auto still = browser.open(url, false);
  const auto live = browser.open(url, true);
  ASSERT_TRUE(live && still) << browser.last_error();
  const std::string loaded = "String(document.readyState === 'complete' && document.querySelector('p.fresh') !== null)";
  for (const std::string& page : {*live, *still})
    ASSERT_TRUE(within(5s, [&] { return browser.evaluate(page, loaded) == "true"; })) << browser.last_error();
  const std::string made_with = "document.querySelector('p.fresh').dataset.age";
  const std::string late_shown = "String(!document.querySelector('p.fresh .late').hidden)";
  const auto served_age = browser.evaluate(*live, made_with);
  ASSERT_TRUE(served_age) << browser.last_error();
  ASSERT_LT(std::stoi(*served_age), 180) << "the page came too late to see the mark come";
  EXPECT_EQ(browser.evaluate(*live, "document.querySelector('p.fresh').dataset.lateAfter"), "180");
  EXPECT_EQ(browser.evaluate(*live, late_shown), "false");
  const auto first = browser.evaluate(*live, freshness_shown);
  const auto still_first = browser.evaluate(*still, freshness_shown);
  ASSERT_TRUE(first && still_first) << browser.last_error();
  EXPECT_NE(first->find(" ago."), std::string::npos) << *first;

  // The age grows a second at a time.
  std::optional<std::string> later;
  EXPECT_TRUE(within(3s, [&] {
    later = browser.evaluate(*live, freshness_shown);
    return later && *later != *first;
  })) << *first;
  // The late mark, shown by the script on the page as it was served.
  std::optional<std::string> shown;
  ASSERT_TRUE(within(30s, [&] { return browser.evaluate(*live, late_shown) == "true"; }))
      << browser.evaluate(*live, freshness_shown).value_or(browser.last_error());
  EXPECT_EQ(browser.evaluate(*live, made_with), served_age);
  shown = browser.evaluate(*live, freshness_shown);
  ASSERT_TRUE(shown) << browser.last_error();
  EXPECT_NE(shown->find(", 3 min "), std::string::npos) << *shown;
  EXPECT_TRUE(shown->ends_with(" ago: late, no record for over 3 of the newest log's usual intervals (1 min)."))
      << *shown;
  EXPECT_EQ(browser.evaluate(*still, late_shown), "false");
  EXPECT_EQ(browser.evaluate(*still, freshness_shown), still_first);

  // The script's words for an age, those of the server's (each stays the
  // same for the seconds the page has been open).
  const struct {
    int age;
    const char* text;
  } ages[] = {{3725, "1 h 2 min ago"},
              {90061, "1 day 1 h ago"},
              {1200 * 86400 + 5, "1,200 days ago"},
              {-7330, "2 h 1 min ahead of the server's clock"}};
  for (const auto& a : ages) {
    ASSERT_EQ(browser.evaluate(*live, made_with + " = '" + std::to_string(a.age) + "'"), std::to_string(a.age));
    std::optional<std::string> words;
    EXPECT_TRUE(within(3s, [&] {
      words = browser.evaluate(*live, "document.querySelector('p.fresh .age').textContent");
      return words == a.text;
    })) << words.value_or(browser.last_error());
  }
  EXPECT_EQ(serve.stop(SIGTERM), 0) << serve.err();
}

// At 1000 px and 1400 px every view of serve fits its window, its sums and
// its averages per a unit of time: no table is wider than its room, and no
// date, name or cell breaks inside itself, for six weeks of daily logs of a
// record a minute. Then `/` is pictured in light and dark for the README.
TEST(KxtoolServeBrowser, EveryViewFitsAThousandAndFourteenHundredPixels) {
  if (testing::kxtool_exe() != nullptr) GTEST_SKIP() << "kxtool.exe is built without serve";
  KX_REQUIRE_COMMAND("chromium");
  KX_REQUIRE_COMMAND("jq");
  TempDir dir, serve_dir;
  const std::string db = dir.file("kx.db");
  // Imported by names relative to `dir`, as the logs' folder holds them.
  std::vector<std::string> import = {"import", db};
  std::filesystem::create_directories(dir.file("stations"));
  for (int d = 0; d < 40; d += 3) {
    log_gen::SyntheticLogOptions options;
    options.start = 704505600 + 86400 * static_cast<LogTime>(d);  // from 1992-04-29
    options.seed = static_cast<std::uint64_t>(d);
    import.push_back("stations/broadcast-activity-station-" + std::to_string(d) + ".kx");
    testing::write_file(dir.file(import.back()), log_gen::synthetic_log(1440, options));
  }
  const std::string command = "cd " + shell_quote(dir.file("")) + " && " + testing::kxtool_command(import) +
                              " > /dev/null 2> " + shell_quote(dir.file("import-err.txt")) + " < /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << testing::read_file(dir.file("import-err.txt"));
  FollowRun serve(serve_dir, {"serve", "--listen", "127.0.0.1:0", db}, false);
  ASSERT_TRUE(within(5s, [&] { return serve.out().find('\n') != std::string::npos; })) << serve.err();
  const std::string root = "http://" + serve.out().substr(0, serve.out().find('\n'));

  Browser browser(dir);
  ASSERT_TRUE(browser.running());
  const std::string log = import.back();
  const char* views[] = {"/",
                         "/?by=week",
                         "/?by=month",
                         "/month?m=1992-05",
                         "/day?d=1992-05-14",
                         "/findings",
                         "/logs",
                         "/?per=hour",
                         "/?by=month&per=second",
                         "/month?m=1992-05&per=day",
                         "/day?d=1992-05-14&per=minute"};
  std::vector<std::string> urls(std::begin(views), std::end(views));
  urls.push_back("/log?name=" + jq(dir, "{}", "$n | @uri", {"--arg", "n", log}));
  for (const std::string& url : urls) {
    // Without script: the page as served, held still.
    const auto page = browser.open(root + url, false);
    ASSERT_TRUE(page) << browser.last_error();
    ASSERT_TRUE(within(5s, [&] { return browser.evaluate(*page, "document.readyState") == "complete"; })) << url;
    for (const int width : {1000, 1400}) {
      SCOPED_TRACE(url + " at " + std::to_string(width));
      ASSERT_TRUE(browser.call(
          "Emulation.setDeviceMetricsOverride",
          "{\"width\": " + std::to_string(width) + ", \"height\": 1400, \"deviceScaleFactor\": 1, \"mobile\": false}",
          ".", *page))
          << browser.last_error();
      EXPECT_EQ(browser.evaluate(*page, testing::page_fit), "cut:[] wrapped:[]");
    }
  }

  // The pictures of `/` that the README shows, light and dark, in the build
  // folder (tools/update-screenshots.sh copies them to docs/), each taken
  // in the scheme it is named for.
  const auto glance = browser.open(root + "/", false);
  ASSERT_TRUE(glance) << browser.last_error();
  ASSERT_TRUE(within(5s, [&] { return browser.evaluate(*glance, "document.readyState") == "complete"; }));
  ASSERT_TRUE(browser.call("Emulation.setScrollbarsHidden", R"({"hidden": true})", ".", *glance))
      << browser.last_error();
  ASSERT_TRUE(browser.call("Emulation.setDeviceMetricsOverride",
                           R"({"width": 1000, "height": 1300, "deviceScaleFactor": 1, "mobile": false})", ".", *glance))
      << browser.last_error();
  std::filesystem::create_directories(SCREENSHOT_DIR);
  std::vector<std::string> papers;
  for (const char* scheme : {"light", "dark"}) {
    SCOPED_TRACE(scheme);
    ASSERT_TRUE(browser.call(
        "Emulation.setEmulatedMedia",
        jq(dir, "{}", "{features: [{name: \"prefers-color-scheme\", value: $s}]} | tojson", {"--arg", "s", scheme}),
        ".", *glance))
        << browser.last_error();
    const auto paper = browser.evaluate(*glance, "getComputedStyle(document.body).backgroundColor");
    ASSERT_TRUE(paper) << browser.last_error();
    papers.push_back(*paper);
    const std::string png = std::string(SCREENSHOT_DIR) + "/serve-" + scheme + ".png";
    ASSERT_TRUE(browser.screenshot(*glance, png)) << browser.last_error();
    EXPECT_EQ(testing::read_file(png).substr(0, 8), "\x89PNG\r\n\x1a\n") << png;
  }
  EXPECT_EQ(papers, (std::vector<std::string>{"rgb(255, 255, 255)", "rgb(21, 23, 26)"}));
  EXPECT_EQ(serve.stop(SIGTERM), 0) << serve.err();
}

}  // namespace
}  // namespace airtally

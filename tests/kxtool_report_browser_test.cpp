// report's pages as a browser shows them: headless Chromium renders the
// index and a log page to pictures that are not blank (looked at through
// libpng), and reads their text (the DOM it built) with the totals in it
// and a hostile name as text, never as an element.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>

#include "kxtool_program.h"
#include "log_gen/synthetic_log.h"
#include "png_picture.h"
#include "site_reading.h"
#include "text/decimal_units.h"

namespace airtally {
namespace {

namespace fs = std::filesystem;
using testing::libpng_linked;
using testing::Picture;
using testing::ProgramRun;
using testing::read_file;
using testing::read_png;
using testing::shell_quote;
using testing::TempDir;

// Runs headless Chromium on `page` with `what` (--screenshot=FILE or
// --dump-dom, and any other switches), in a window of `size`, standard
// output to `out`; its status.
int chromium(const TempDir& dir, const std::string& what, const std::string& page, const std::string& out,
             const std::string& size = "1200,2000") {
  const std::string command = "timeout 120 chromium --headless --no-sandbox --disable-gpu --hide-scrollbars " + what +
                              " --user-data-dir=" + shell_quote(dir.file("profile")) + " --window-size=" + size + " " +
                              shell_quote("file://" + page) + " > " + shell_quote(out) + " 2> /dev/null";
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128;
}

std::string grouped(const std::string& digits) {
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

TEST(KxtoolReportBrowser, PagesRenderAndReadWithTheirTotals) {
  KX_REQUIRE_COMMAND("chromium");
  TempDir dir;
  fs::create_directories(dir.file("<script>alert(1)<"));
  std::vector<std::string> logs;
  for (int d : {0, 1, 3}) {
    log_gen::SyntheticLogOptions options;
    options.start = 705801600 + 86400 * static_cast<LogTime>(d);
    options.seed = static_cast<std::uint64_t>(d);
    const std::string name = d == 3 ? "<script>alert(1)</script>.kx" : "day" + std::to_string(d) + ".kx";
    testing::write_file(dir.file(name), log_gen::synthetic_log(1440, options));
    logs.push_back(dir.file(name));
  }
  std::vector<std::string> args = {"report", "-o", dir.file("site")};
  args.insert(args.end(), logs.begin(), logs.end());
  const ProgramRun made = testing::run_kxtool(dir, args);
  ASSERT_EQ(made.status, 0) << made.err;
  std::vector<std::string> sum = {"sum", "--by", "year"};
  sum.insert(sum.end(), logs.begin(), logs.end());
  const auto year = testing::csv_rows(testing::run_kxtool(dir, sum).out);
  ASSERT_EQ(year.size(), 2u);
  const std::string requested = grouped(year[1][2 + 7]);  // start, end, records, then body order
  // The page shows it in decimal units, the exact count where the pointer rests.
  const std::string requested_cell =
      "<span title=\"" + requested + " bytes\">" + byte_units(std::stoull(year[1][2 + 7])) + "</span>";

  struct Page {
    std::string file;
    std::vector<std::string> text;  // in the DOM, as serialized
  } pages[] = {
      {"index.html", {"4,320 complete records", requested_cell, "Busiest hour", "1992-05-16: no record"}},
      {"log-script.html",
       {"/&lt;script&gt;alert(1)&lt;/script&gt;.kx</h1>", "1,440 complete records",
        "Bytes requested,Bytes transmitted"}},
  };
  for (const Page& page : pages) {
    SCOPED_TRACE(page.file);
    const std::string path = dir.file("site/" + page.file);
    ASSERT_EQ(chromium(dir, "--dump-dom", path, dir.file("dom.html")), 0);
    const std::string dom = read_file(dir.file("dom.html"));
    for (const std::string& text : page.text) EXPECT_NE(dom.find(text), std::string::npos) << text;
    EXPECT_EQ(dom.find("<script"), std::string::npos);
    const std::string png = dir.file(page.file + ".png");
    ASSERT_EQ(chromium(dir, "--screenshot=" + shell_quote(png), path, "/dev/null"), 0);
    KX_REQUIRE_CONSUMER(libpng_linked, "libpng-dev");
    const std::optional<Picture> picture = read_png(png);
    ASSERT_TRUE(picture) << "libpng cannot read " << png;
    EXPECT_EQ(picture->width, 1200);
    EXPECT_EQ(picture->height, 2000);
    EXPECT_GT(picture->inked, 1200L * 2000 / 20) << "hardly anything drawn";
    EXPECT_GT(picture->colours, 100u) << "no charts or shading";
  }
}

// A site of two months of daily logs with long names, made in `dir`.
std::string two_month_site(const TempDir& dir) {
  std::vector<std::string> args = {"report", "-o", dir.file("site")};
  for (int d = 0; d < 40; d += 3) {
    log_gen::SyntheticLogOptions options;
    options.start = 704505600 + 86400 * static_cast<LogTime>(d);  // from 1992-04-29
    options.interval = 600;
    options.seed = static_cast<std::uint64_t>(d);
    const std::string name = dir.file("broadcast-activity-station-" + std::to_string(d) + ".kx");
    testing::write_file(name, log_gen::synthetic_log(144, options));
    args.push_back(name);
  }
  const ProgramRun made = testing::run_kxtool(dir, args);
  EXPECT_EQ(made.status, 0) << made.err;
  return dir.file("site");
}

// A script, put into a copy of a page, that names in the page's title
// every date, name and table cell whose text the browser laid out on more
// than one line.
// A script, put into a copy of a page, that names in the page's title
// every date, name and table cell with a piece of text that the browser
// laid out on more than one line.
constexpr const char* wrap_finder = R"(<script>
window.addEventListener("load", () => {
  const wrapped = [];
  for (const e of document.querySelectorAll("a, td, th, .nw")) {
    const texts = document.createTreeWalker(e, NodeFilter.SHOW_TEXT);
    for (let t = texts.nextNode(); t; t = texts.nextNode()) {
      const range = document.createRange();
      range.selectNodeContents(t);
      const tops = new Set([...range.getClientRects()].filter(r => r.width > 0).map(r => Math.round(r.top)));
      if (tops.size > 1) wrapped.push(t.textContent.trim());
    }
  }
  document.title = "wrapped:[" + wrapped.join("|") + "]";
});
</script>)";

// At 1000 px and wider no date, month or log name and no table cell breaks
// inside itself: the tables scroll sideways instead.
TEST(KxtoolReportBrowser, NoDateOrNameWrapsAtAThousandPixelsAndWider) {
  KX_REQUIRE_COMMAND("chromium");
  TempDir dir;
  const std::string site = two_month_site(dir);
  for (const std::string file : {"index.html", "month-1992-05.html", "log-broadcast-activity-station-3.html"}) {
    std::string path = site + '/';
    path += file;
    std::string html = read_file(path);
    ASSERT_NE(html.find("</body>"), std::string::npos) << file;
    html.insert(html.find("</body>"), wrap_finder);
    std::string probe = site + "/probe-";
    probe += file;
    testing::write_file(probe, html);
    for (const char* size : {"1000,1400", "1400,1400"}) {
      SCOPED_TRACE(file + " at " + size);
      ASSERT_EQ(chromium(dir, "--dump-dom", probe, dir.file("dom.html"), size), 0);
      const std::string dom = read_file(dir.file("dom.html"));
      EXPECT_NE(dom.find("<title>wrapped:[]</title>"), std::string::npos)
          << dom.substr(dom.find("<title>"), dom.find("</title>") - dom.find("<title>"));
    }
  }
}

// A chart opened alone follows the reader's scheme: dark paper when the
// browser is made to prefer dark (this Chromium honours both switches),
// light without.
TEST(KxtoolReportBrowser, AChartOpenedAloneRendersDarkInDarkMode) {
  KX_REQUIRE_COMMAND("chromium");
  TempDir dir;
  const std::string chart = two_month_site(dir) + "/archive-bytes.svg";
  ASSERT_TRUE(fs::exists(chart));
  const auto brightness = [](std::uint32_t rgba) {
    return static_cast<int>(rgba & 0xff) + static_cast<int>(rgba >> 8 & 0xff) + static_cast<int>(rgba >> 16 & 0xff);
  };
  struct Case {
    const char* switches;
    bool dark;
  } cases[] = {{"", false}, {"--force-dark-mode", true}, {"--blink-settings=preferredColorScheme=0", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.switches);
    const std::string png = dir.file("chart.png");
    fs::remove(png);
    ASSERT_EQ(
        chromium(dir, std::string(c.switches) + " --screenshot=" + shell_quote(png), chart, "/dev/null", "800,600"), 0);
    KX_REQUIRE_CONSUMER(libpng_linked, "libpng-dev");
    const std::optional<Picture> picture = read_png(png);
    ASSERT_TRUE(picture) << "libpng cannot read " << png;
    EXPECT_GT(picture->colours, 10u) << "no chart drawn";
    if (c.dark) {
      EXPECT_LT(brightness(picture->corner), 3 * 64) << std::hex << picture->corner;
    } else {
      EXPECT_GT(brightness(picture->corner), 3 * 200) << std::hex << picture->corner;
    }
  }
}

}  // namespace
}  // namespace airtally

// report's pages as a browser shows them: headless Chromium renders the
// index and a log page to pictures that are not blank (looked at through
// libpng), and reads their text (the DOM it built) with the totals in it
// and a hostile name as text, never as an element.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "kxtool_program.h"
#include "log_builder.h"
#include "log_gen/synthetic_log.h"
#include "page_fit.h"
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

// A site of six weeks of daily logs of a record a minute, given by long
// names relative to `dir`, made in `dir`.
std::string two_month_site(const TempDir& dir) {
  fs::create_directories(dir.file("stations"));
  std::vector<std::string> args = {"report", "-o", "site"};
  for (int d = 0; d < 40; d += 3) {
    log_gen::SyntheticLogOptions options;
    options.start = 704505600 + 86400 * static_cast<LogTime>(d);  // from 1992-04-29
    options.seed = static_cast<std::uint64_t>(d);
    const std::string name = "stations/broadcast-activity-station-" + std::to_string(d) + ".kx";
    testing::write_file(dir.file(name), log_gen::synthetic_log(1440, options));
    args.push_back(name);
  }
  const std::string command = "cd " + shell_quote(dir.file("")) + " && " + testing::kxtool_command(args) +
                              " > /dev/null 2> " + shell_quote(dir.file("report-err.txt")) + " < /dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << read_file(dir.file("report-err.txt"));
  return dir.file("site");
}

// At 1000 px and 1400 px every page of the site fits its window: no table
// is wider than its room, so that nothing needs scrolling sideways, and no
// date, month or log name and no table cell breaks inside itself (the
// columns' headings may wrap between their words). Then the index and a
// month are pictured for the README.
TEST(KxtoolReportBrowser, EveryPageFitsAThousandAndFourteenHundredPixels) {
  KX_REQUIRE_COMMAND("chromium");
  TempDir dir;
  const std::string site = two_month_site(dir);
  std::vector<std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(site))
    if (entry.path().extension() == ".html") files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), 18u);  // the index, three months and fourteen logs
  // The page's verdict in its title, for --dump-dom to show.
  std::string finder = "<script>window.addEventListener(\"load\", () => { document.title = ";
  finder += testing::page_fit;
  finder += "; });</script>";
  for (const std::string& file : files) {
    const std::filesystem::path folder(site);
    std::string html = read_file((folder / file).string());
    ASSERT_NE(html.find("</body>"), std::string::npos) << file;
    html.insert(html.find("</body>"), finder);
    const std::string probe = (folder / ("probe-" + file)).string();
    testing::write_file(probe, html);
    for (const char* size : {"1000,1400", "1400,1400"}) {
      SCOPED_TRACE(file + " at " + size);
      ASSERT_EQ(chromium(dir, "--dump-dom", probe, dir.file("dom.html"), size), 0);
      const std::string dom = read_file(dir.file("dom.html"));
      const std::size_t title = dom.find("<title>");
      ASSERT_NE(title, std::string::npos);
      EXPECT_EQ(dom.substr(title, dom.find("</title>") - title), "<title>cut:[] wrapped:[]");
    }
    fs::remove(probe);
  }
  // The pictures of the index and a month that the README shows, in the
  // build folder (tools/update-screenshots.sh copies them to docs/).
  fs::create_directories(SCREENSHOT_DIR);
  for (const auto& [page, picture] :
       {std::pair{"index.html", "report-index.png"}, std::pair{"month-1992-05.html", "report-month.png"}}) {
    SCOPED_TRACE(page);
    const std::string png = std::string(SCREENSHOT_DIR) + "/" + picture;
    ASSERT_EQ(chromium(dir, "--screenshot=" + shell_quote(png), site + "/" + page, "/dev/null", "1000,1300"), 0);
    KX_REQUIRE_CONSUMER(libpng_linked, "libpng-dev");
    const std::optional<Picture> shot = read_png(png);
    ASSERT_TRUE(shot) << "libpng cannot read " << png;
    EXPECT_EQ(shot->width, 1000);
    EXPECT_GT(shot->colours, 100u) << "no charts or shading";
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

// A script, put into a copy of a page, that writes into the page's title
// how the browser drew the page's background and the first calendar cell
// of each kind: "bg=rgb(..)|l1=COLOUR;TEXT COLOUR;BACKGROUND IMAGE;
// BACKGROUND SIZE;where its text starts across it (0 to 1)|...".
constexpr const char* cell_reader = R"(<script>
window.addEventListener("load", () => {
  const out = ["bg=" + getComputedStyle(document.body).backgroundColor];
  for (const kind of ["l0", "l1", "l2", "l3", "l4", "c-missing", "c-damaged"]) {
    const td = document.querySelector("table.calendar td." + kind);
    if (!td) continue;
    const s = getComputedStyle(td), box = td.getBoundingClientRect();
    const texts = document.createTreeWalker(td, NodeFilter.SHOW_TEXT);
    let at = "";
    for (let t = texts.nextNode(); t; t = texts.nextNode()) {
      if (!t.textContent.trim()) continue;
      const range = document.createRange();
      range.selectNodeContents(t);
      at = (range.getBoundingClientRect().left - box.left) / box.width;
    }
    out.push(kind + "=" + [s.backgroundColor, s.color, s.backgroundImage, s.backgroundSize, at].join(";"));
  }
  document.title = out.join("|");
});
</script>)";

// The first "rgb(r, g, b)" in `text` as its relative luminance plus 0.05,
// the terms of a contrast ratio.
double luminance_term(const std::string& text) {
  const std::size_t at = text.find("rgb");
  EXPECT_NE(at, std::string::npos) << text;
  if (at == std::string::npos) return 1;
  double channels[3] = {}, sum = 0;
  EXPECT_EQ(std::sscanf(text.c_str() + text.find('(', at), "(%lf, %lf, %lf", &channels[0], &channels[1], &channels[2]),
            3)
      << text;
  const double weights[3] = {0.2126, 0.7152, 0.0722};
  for (int i = 0; i < 3; ++i) {
    const double c = channels[i] / 255;
    sum += weights[i] * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
  }
  return sum + 0.05;
}

double contrast(const std::string& a, const std::string& b) {
  const double la = luminance_term(a), lb = luminance_term(b);
  return std::max(la, lb) / std::min(la, lb);
}

// The calendar as the browser draws it, light and dark: every level's bar
// as high as its quarter, in a colour that stands out at 3:1 from the day's
// ground and the page; the marks of a missing day and a damaged log's day
// on the ground beside the bar, at 3:1 from it.
TEST(KxtoolReportBrowser, TheCalendarsBarsAndMarksStandOutInLightAndDark) {
  KX_REQUIRE_COMMAND("chromium");
  TempDir dir;
  // A record at noon of each day from Monday 4 May 1992, transmitting as
  // many bytes as given; 9 May has none; 10 May's second log is cut inside
  // a record.
  const std::int64_t sent[] = {0, 100, 900, 350, 650, -1, 500};
  testing::LogBuilder whole, cut;
  for (int d = 0; d < 7; ++d) {
    CounterBlock block;
    block[Counter::bytes_transmitted] = static_cast<std::uint32_t>(sent[d]);
    if (sent[d] >= 0) whole.record(static_cast<LogTime>(705672000 + 86400 * d), block);
  }
  cut.record(705672000 + 6 * 86400 + 60).record(705672000 + 6 * 86400 + 120).cut(10);
  testing::write_file(dir.file("whole.kx"), whole.bytes);
  testing::write_file(dir.file("cut.kx"), cut.bytes);
  const ProgramRun made =
      testing::run_kxtool(dir, {"report", "-o", dir.file("site"), dir.file("whole.kx"), dir.file("cut.kx")});
  ASSERT_EQ(made.status, 0) << made.err;
  std::string html = read_file(dir.file("site/index.html"));
  html.insert(html.find("</body>"), cell_reader);
  testing::write_file(dir.file("site/probe.html"), html);

  std::map<std::string, std::string> bgs;
  for (const char* mode : {"light", "dark"}) {
    SCOPED_TRACE(mode);
    const std::string dark = mode == std::string("dark") ? "--blink-settings=preferredColorScheme=0 " : "";
    ASSERT_EQ(chromium(dir, dark + "--dump-dom", dir.file("site/probe.html"), dir.file("dom.html"), "1000,1400"), 0);
    const std::string dom = read_file(dir.file("dom.html"));
    const std::size_t title = dom.find("<title>") + 7;
    std::map<std::string, std::vector<std::string>> drawn;  // kind: its fields
    std::string fields = dom.substr(title, dom.find("</title>") - title) + "|";
    for (std::size_t at = 0, bar; (bar = fields.find('|', at)) != std::string::npos; at = bar + 1) {
      const std::string item = fields.substr(at, bar - at);
      std::vector<std::string>& parts = drawn[item.substr(0, item.find('='))];
      for (std::size_t from = item.find('=') + 1, semi;; from = semi + 1) {
        semi = item.find(';', from);
        parts.push_back(item.substr(from, semi - from));
        if (semi == std::string::npos) break;
      }
    }
    ASSERT_EQ(drawn.size(), 8u) << fields;
    const std::string bg = drawn["bg"].at(0), ground = drawn["l0"].at(0);
    bgs[mode] = bg;
    const char* heights[] = {"0%", "25%", "50%", "75%", "100%"};
    for (int level = 0; level <= 4; ++level) {
      const std::vector<std::string>& cell = drawn["l" + std::to_string(level)];
      ASSERT_EQ(cell.size(), 5u) << level;
      EXPECT_EQ(cell[0], ground) << "level " << level << "'s ground";
      EXPECT_EQ(cell[3].substr(0, cell[3].find(',')), std::string("50% ") + heights[level]) << "level " << level;
      if (level == 0) continue;
      EXPECT_GE(contrast(cell[2], ground), 3.0) << "level " << level << "'s bar " << cell[2] << " on " << ground;
      EXPECT_GE(contrast(cell[2], bg), 3.0) << "level " << level << "'s bar " << cell[2] << " on " << bg;
    }
    for (const char* kind : {"c-missing", "c-damaged"}) {
      const std::vector<std::string>& cell = drawn[kind];
      ASSERT_EQ(cell.size(), 5u) << kind;
      EXPECT_EQ(cell[0], ground) << kind;
      EXPECT_GE(contrast(cell[1], ground), 3.0) << kind << "'s mark " << cell[1] << " on " << ground;
      EXPECT_GE(std::stod(cell[4]), 0.5) << kind << "'s mark beside the bar";
    }
    EXPECT_GE(contrast(drawn["c-missing"][2], ground), 3.0) << "the hatching " << drawn["c-missing"][2];
  }
  EXPECT_LT(luminance_term(bgs["dark"]), luminance_term(bgs["light"])) << "the dark scheme not taken";
}

}  // namespace
}  // namespace airtally

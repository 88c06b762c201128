#include "serve/live_script.h"

namespace airtally::serve {
namespace {

// Asks `/changes` every 1.5 s while the page is shown and, when the mark
// is not the one the page was made at, fetches the page's own address
// again and puts the new body's children in place of the old in one step,
// so that the browser lays the page out once, at the same scroll position:
// the page is read again, never reloaded. An answer that is not
// a page (the server away, the archive busy) leaves the page as it is,
// to be tried again at the next mark. DOMParser runs nothing of what it
// reads, and the page's script is in its head, which stays (its mark
// set to the new body's).
//
// A browser may show the image it holds for an address without asking
// again, and one that asks again shows nothing until the answer comes, the
// page shorter meanwhile. So the new body's charts are given addresses of
// their own, the page's mark added as `mark`, and loaded before the swap:
// they show at once, drawn from the archive as it is now, and the page
// keeps its height. A chart that does not load within 3 s is left to load
// after.
//
// Every second it grows the age that the freshness line was made with by
// the time since, and shows the line's late mark once that age passes its
// data-late-after, worded as the server words it (freshness.h).
constexpr std::string_view script = R"(// kxtool serve: keeps this page current while it is open.
"use strict";
(() => {
  const every = 1500;
  const markOf = (doc) => {
    const meta = doc.querySelector('meta[name="kx-change"]');
    return meta === null ? null : meta.content;
  };
  let shown = markOf(document);
  let madeAt = performance.now();
  let busy = false;
  const grouped = (n) => String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ",");
  const ageText = (age) => {
    const s = Math.abs(age);
    const two = (large, small, unit) => (small === 0 ? large : `${large} ${small} ${unit}`);
    let length;
    if (s < 60) length = `${s} s`;
    else if (s < 3600) length = two(`${Math.floor(s / 60)} min`, s % 60, "s");
    else if (s < 86400) length = two(`${Math.floor(s / 3600)} h`, Math.floor((s % 3600) / 60), "min");
    else
      length = two(`${grouped(Math.floor(s / 86400))} ${s < 2 * 86400 ? "day" : "days"}`,
                   Math.floor((s % 86400) / 3600), "h");
    return length + (age < 0 ? " ahead of the server's clock" : " ago");
  };
  const tick = () => {
    const line = document.querySelector("p.fresh[data-age]");
    if (line === null) return;
    const age = Number(line.dataset.age) + Math.floor((performance.now() - madeAt) / 1000);
    if (!Number.isFinite(age)) return;
    const words = line.querySelector(".age");
    if (words !== null) words.textContent = ageText(age);
    const late = line.querySelector(".late");
    const after = Number(line.dataset.lateAfter);
    if (late !== null && Number.isFinite(after)) late.hidden = !(age > after);
  };
  const loaded = (image) => {
    const ahead = new Image();
    ahead.src = image.getAttribute("src");
    const waited = new Promise((done) => setTimeout(done, 3000));
    return Promise.race([ahead.decode().catch(() => {}), waited]).then(() => ahead);
  };
  const look = async () => {
    if (busy || document.hidden) return;
    busy = true;
    try {
      const asked = await fetch("/changes", {cache: "no-store"});
      if (!asked.ok) return;
      const {mark} = await asked.json();
      if (mark === shown) return;
      const page = await fetch(location.href, {cache: "no-store"});
      const type = page.headers.get("Content-Type") || "";
      if (!page.ok || !type.startsWith("text/html")) return;
      const arrived = performance.now();
      const doc = new DOMParser().parseFromString(await page.text(), "text/html");
      const at = markOf(doc) ?? mark;
      const charts = [...doc.querySelectorAll('img[src^="/chart/"]')];
      for (const chart of charts) {
        const src = chart.getAttribute("src");
        chart.setAttribute("src", `${src}${src.includes("?") ? "&" : "?"}mark=${encodeURIComponent(at)}`);
      }
      // Held until the swap, so that the browser still has the images
      // that the new body shows.
      const ahead = await Promise.all(charts.map(loaded));
      document.title = doc.title;
      document.body.replaceChildren(...doc.body.childNodes);
      ahead.length = 0;
      shown = at;
      const meta = document.querySelector('meta[name="kx-change"]');
      if (meta !== null) meta.content = at;
      madeAt = arrived;
    } catch (error) {
      // Not reached or not read: the page stays as it is.
    } finally {
      busy = false;
    }
  };
  setInterval(look, every);
  setInterval(tick, 1000);
  document.addEventListener("visibilitychange", () => {
    tick();
    look();
  });
})();
)";

}  // namespace

std::string_view live_script() {
  return script;
}

}  // namespace airtally::serve

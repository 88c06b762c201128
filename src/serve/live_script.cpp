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
// reads, and the page's script is in its head, which stays.
constexpr std::string_view script = R"(// kxtool serve: keeps this page current while it is open.
"use strict";
(() => {
  const every = 1500;
  const markOf = (doc) => {
    const meta = doc.querySelector('meta[name="kx-change"]');
    return meta === null ? null : meta.content;
  };
  let shown = markOf(document);
  let busy = false;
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
      const doc = new DOMParser().parseFromString(await page.text(), "text/html");
      document.title = doc.title;
      document.body.replaceChildren(...doc.body.childNodes);
      shown = markOf(doc) ?? mark;
    } catch (error) {
      // Not reached or not read: the page stays as it is.
    } finally {
      busy = false;
    }
  };
  setInterval(look, every);
  document.addEventListener("visibilitychange", look);
})();
)";

}  // namespace

std::string_view live_script() {
  return script;
}

}  // namespace airtally::serve

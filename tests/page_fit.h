// What a browser's layout of a page breaks, as script for the page: the
// tables wider than the room they are given, and the dates, names and
// cells laid out on more than one line.
#pragma once

namespace airtally::testing {

// An expression whose value is "cut:[WHAT|...] wrapped:[TEXT|...]": the
// page when it scrolls sideways, each table whose box scrolls sideways
// (named by the heading before it, with its width and its room), and each
// text in a link, a cell or a .nw that takes more than one line; a text in
// a .breaks (a range's words, say, not within a .nw) may wrap, and so may
// the headings of the columns.
constexpr const char* page_fit = R"((() => {
  const cut = [];
  const page = document.documentElement;
  if (page.scrollWidth > page.clientWidth) cut.push("the page " + page.scrollWidth + ">" + page.clientWidth);
  for (const table of document.querySelectorAll("table")) {
    const box = table.parentElement;
    const before = box.previousElementSibling;
    if (box.scrollWidth > box.clientWidth || table.getBoundingClientRect().width > box.clientWidth)
      cut.push((before ? before.textContent : "a table") + " " + box.scrollWidth + ">" + box.clientWidth);
  }
  const wrapped = [];
  for (const e of document.querySelectorAll("a, td, .nw")) {
    const texts = document.createTreeWalker(e, NodeFilter.SHOW_TEXT);
    for (let t = texts.nextNode(); t; t = texts.nextNode()) {
      const holder = t.parentElement.closest(".nw, .breaks");
      if (holder && holder.matches(".breaks")) continue;
      const range = document.createRange();
      range.selectNodeContents(t);
      const tops = new Set([...range.getClientRects()].filter(r => r.width > 0).map(r => Math.round(r.top)));
      if (tops.size > 1) wrapped.push(t.textContent.trim());
    }
  }
  return "cut:[" + cut.join("|") + "] wrapped:[" + wrapped.join("|") + "]";
})())";

}  // namespace airtally::testing

// The report page's timeline builds only the rows in view and a screenful either side: these
// read it as a reader would, scrolling the list from its top to its end.
"use strict";

// Scrolls the list of PAGE from the top, a screenful at a time, until FOUND(row) says yes or the
// list ends; each look waits until every row in view is built. Runs in the page.
async function scrollTimeline(found) {
  const list = document.getElementById("timeline");
  const rowAt = (i) => list.querySelector(`li[data-row="${i}"]`);
  const rowsInView = () => { // the indexes of the rows the list's box shows, if all are built
    const rows = list.querySelectorAll("li[data-row]");
    if (!rows.length) return list.scrollHeight <= list.clientHeight + 1 ? [] : null;
    const height = rows[0].getBoundingClientRect().height;
    const first = Math.floor(list.scrollTop / height);
    const last = Math.min(Math.ceil((list.scrollTop + list.clientHeight) / height), first + 1000) - 1;
    const shown = [];
    for (let i = first; i <= last; ++i) {
      const row = rowAt(i);
      if (!row) return i * height >= list.scrollHeight - 1 ? shown : null; // past the end, or not built yet
      shown.push(row);
    }
    return shown;
  };
  const nextFrame = () => new Promise((done) => requestAnimationFrame(() => done()));
  list.scrollTop = 0;
  for (;;) {
    let shown = null;
    for (const until = performance.now() + 20000; !(shown = rowsInView()) && performance.now() < until;) await nextFrame();
    if (!shown) throw new Error("the timeline's rows in view were never built, at " + list.scrollTop + " px");
    for (const row of shown) if (found(row)) return row;
    if (list.scrollTop + list.clientHeight >= list.scrollHeight - 1) return null;
    list.scrollTop += list.clientHeight;
  }
}

// Every line the timeline lists (those the search keeps), as its rows read: [{text, frame, classes}].
async function timelineRows(page) {
  return page.evaluate(async (scroll) => {
    const rows = new Map();
    await eval("(" + scroll + ")")((row) => {
      const link = row.querySelector("a");
      rows.set(Number(row.dataset.row), { text: row.textContent, frame: Number(link.dataset.frame), classes: link.className });
      return false;
    });
    const all = [...rows.keys()].sort((x, y) => x - y);
    if (all.some((row, i) => row !== i)) throw new Error("rows missing from the timeline: " + all.join(" "));
    return all.map((row) => rows.get(row));
  }, scrollTimeline.toString());
}

// The link of the first timeline line whose text holds TEXT, in the list's view; null if none.
async function timelineLink(page, text) {
  const handle = await page.evaluateHandle(async (scroll, text) => {
    const row = await eval("(" + scroll + ")")((row) => row.textContent.includes(text));
    return row && row.querySelector("a"); // in the list's view: the rows looked at are

  }, scrollTimeline.toString(), text);
  return handle.asElement();
}

module.exports = { timelineRows, timelineLink };

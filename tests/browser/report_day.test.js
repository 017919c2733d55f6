// A day's page: the demo's events stretched over 24 hours (the timeline repeated every 20 s, the
// speed and reserve series over the day, frame detail for the first 20 s) made into a page by
// quillon-sim report; it loads without a console error within its 10 MB, says what it left
// out, and zooms from hours down to seconds with its lane labels whole and apart, the axis in the
// zoom's unit (a clock, h:mm:ss, within minutes); its timeline builds only the rows in view, yet
// scrolls through every line it keeps, the search's too.
// QUILLON_SIM=path/to/quillon-sim node --test report_day.test.js
"use strict";
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { test, before, after } = require("node:test");
const puppeteer = require("puppeteer-core");
const { timelineRows } = require("./timeline_rows.js");

const sim = process.env.QUILLON_SIM;
const work = fs.mkdtempSync(path.join(os.tmpdir(), "quillon-report-day-"));
const day = 86400, frameMs = 1000 / 60, frames = Math.round((day * 1000) / frameMs);
let browser, page;
const problems = [];

// The demo's events file, its lines stretched over a day.
function dayEvents() {
  execFileSync(sim, ["run", "--quiet", "--events", "demo.jsonl"], { cwd: work });
  const lines = fs.readFileSync(path.join(work, "demo.jsonl"), "utf8").trim().split("\n").map((l) => JSON.parse(l));
  const out = [];
  const head = lines[0];
  out.push({ ...head, name: "day", duration: day, frames });
  const timeline = lines.filter((l) => l.time !== undefined && l.kind !== "start");
  out.push(lines.find((l) => l.kind === "start"));
  for (let lap = 0; lap < day / 20; ++lap)
    for (const l of timeline) out.push({ ...l, time: l.time + lap * 20, frame: l.frame + lap * 1200 });
  out.push(...lines.filter((l) => l.kind === "frame"));
  const series = lines.filter((l) => l.kind === "series");
  for (let i = 0; i < 2048; ++i) {
    const s = series[i % series.length];
    out.push({ ...s, from: (i * day) / 2048, to: ((i + 1) * day) / 2048, frames: frames / 2048 });
  }
  out.push(...lines.filter((l) => l.kind === "expect"));
  const end = lines[lines.length - 1];
  out.push({ ...end, frames, detailEvery: 4096, detailFrames: 1200 });
  fs.writeFileSync(path.join(work, "day.jsonl"), out.map((l) => JSON.stringify(l)).join("\n") + "\n");
}

before(async () => {
  dayEvents();
  execFileSync(sim, ["report", "day.jsonl", "-o", "day.html"], { cwd: work });
  browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu"],
  });
  page = await browser.newPage();
  page.on("console", (m) => m.type() === "error" && problems.push(m.text()));
  page.on("pageerror", (e) => problems.push(e.message));
  page.on("requestfailed", (r) => problems.push("fetched " + r.url()));
  await page.setViewport({ width: 1400, height: 1000 });
  await page.goto("file://" + path.join(work, "day.html"), { waitUntil: "load", timeout: 120000 });
});

after(async () => {
  await browser?.close();
  fs.rmSync(work, { recursive: true, force: true });
});

test("a day's page stays within 10 MB, loads without a console error and says what it left out", async () => {
  assert.ok(fs.statSync(path.join(work, "day.html")).size <= 10e6);
  assert.deepEqual(problems, []);
  const said = await page.$eval("#summarised", (e) => e.textContent);
  assert.match(said, /timeline lines past the page's budget left out/);
  assert.match(said, /kept for 1200 of 5184000 frames/);
});

test("it zooms from hours to seconds, the time axis in h, min or s, the lane labels whole and apart", async () => {
  for (const [min, max, unit] of [[0, day, / h$/], [3600, 5400, / min$/], [4500, 4540, /^1:1\d:\d\d\.\d$/], [43200, 43210, /^12:00:\d\d\.\d\d$/]]) {
    const shown = await page.evaluate(async (min, max) => {
      window.quillonReport.zoom(min, max);
      await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))); // redrawn
      return { ticks: window.quillonReport.timeLabels(), drawn: window.quillonReport.laneLabels() };
    }, min, max);
    assert.ok(shown.ticks.length > 2, min + "-" + max + ": " + shown.ticks);
    for (const tick of shown.ticks) assert.match(tick, unit, min + "-" + max + ": " + shown.ticks);
    for (const [lane, left, right] of shown.drawn.labels) {
      assert.ok(left >= shown.drawn.plot[0] && right <= shown.drawn.plot[1], "lane " + lane + " at " + min);
      for (const [other, l, r] of shown.drawn.labels)
        if (other === lane && l !== left) assert.ok(right <= l || left >= r, "lane " + lane + " overlaps at " + min);
    }
  }
});

// The timeline lines the page keeps, as the page's data has them (past its budget, none).
function keptLines() {
  const html = fs.readFileSync(path.join(work, "day.html"), "utf8");
  const start = html.indexOf('<script id="data" type="application/json">') + 42;
  const kinds = new Set(["scenario", "frame", "series", "expect", "end", "vehicle"]);
  return JSON.parse(html.slice(start, html.indexOf("</script>", start))).lines.filter((l) => !kinds.has(l.kind));
}

test("the timeline holds only the rows in view, scrolls to its last line, and a search lists every match", async () => {
  const lines = keptLines();
  assert.ok(lines.length > 10000, String(lines.length));
  const list = () => page.$eval("#timeline", (e) => ({ built: e.querySelectorAll("li[data-row]").length, height: e.scrollHeight }));
  let shown = await list();
  assert.ok(shown.built > 0 && shown.built < 200, "rows built: " + shown.built);
  assert.equal(shown.height, lines.length * 18, "the list's height is every line's");
  // at its end: the last line, which leads to its frame and is marked as the frame shown
  const last = await page.evaluate(async (count) => {
    const timeline = document.getElementById("timeline");
    timeline.scrollTop = timeline.scrollHeight;
    const rows = () => timeline.querySelectorAll("li[data-row]");
    for (const until = performance.now() + 20000; performance.now() < until;) {
      await new Promise((done) => requestAnimationFrame(() => done()));
      // the last line's row, once built (the rows of the top are still there until the scroll is seen)
      const row = timeline.querySelector(`li[data-row="${count - 1}"]`);
      if (row && row.getBoundingClientRect().bottom <= timeline.getBoundingClientRect().bottom + 1) {
        row.querySelector("a").click();
        return { text: row.textContent, built: rows().length, here: row.querySelector("a").classList.contains("here") };
      }
    }
    return null;
  }, lines.length);
  const end = lines[lines.length - 1];
  assert.ok(last, "the last row is never built in view");
  assert.ok(last.text.endsWith("  " + end.text), last.text + " / " + end.text);
  assert.ok(last.built < 200, "rows built at the end: " + last.built);
  assert.equal(await page.evaluate(() => window.quillonReport.frame()), end.frame);
  assert.ok(last.here, "the line of the frame shown is marked");
  // a search lists its matches, and only them, however far down
  await page.evaluate(() => window.quillonReport.search("kind:switch"));
  const switches = lines.filter((l) => l.kind === "switch");
  const rows = await timelineRows(page);
  assert.equal(rows.length, switches.length);
  rows.forEach((r, i) => assert.ok(r.frame === switches[i].frame && r.text.endsWith("  " + switches[i].text), r.text));
  assert.equal((await page.evaluate(() => window.quillonReport.view())).matches, switches.length);
  await page.evaluate(() => window.quillonReport.search(""));
  shown = await list();
  assert.equal(shown.height, lines.length * 18);
});

test("Tab walks the timeline's lines one by one, past the rows first built, however fast; Enter opens the line's frame", async () => {
  await page.evaluate(() => { window.quillonReport.search(""); window.quillonReport.selectFrame(0); });
  const rows = await page.$$eval("#timeline li[data-row]", (all) => all.length);
  await page.focus("#timeline li[data-row='0'] a");
  // back to back, as a held Tab key: faster than the page draws its frames
  for (let i = 0; i < rows + 20; ++i) await page.keyboard.press("Tab");
  const at = await page.evaluate(() => {
    const row = document.activeElement.closest("#timeline li[data-row]");
    return row && { row: Number(row.dataset.row), frame: Number(row.firstChild.dataset.frame) };
  });
  assert.equal(at?.row, rows + 20, "where Tab left the focus: " + JSON.stringify(at));
  await page.keyboard.press("Enter");
  assert.equal(await page.evaluate(() => window.quillonReport.frame()), at.frame);
});

// Finding and sharing a view of the demo's page: search and filter over the timeline and the
// frame's calls with the matches marked on the chart; a link that reopens the same frame, zoom,
// search and measure; the measure between two frames against the run's own CSV and trace; the
// minimap while zoomed; the skip link past the timeline.
// QUILLON_SIM=path/to/quillon-sim node --test report_view.test.js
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
const work = fs.mkdtempSync(path.join(os.tmpdir(), "quillon-report-view-"));
let browser, page;
const problems = [];

before(async () => {
  execFileSync(sim, ["run", "--quiet", "--report", "demo.html", "--csv", "demo.csv", "--trace", "demo.trace"], { cwd: work });
  browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu"],
  });
  page = await browser.newPage();
  page.on("console", (m) => m.type() === "error" && problems.push(m.text()));
  page.on("pageerror", (e) => problems.push(e.message));
  await page.setViewport({ width: 1400, height: 1000 });
  await page.goto("file://" + path.join(work, "demo.html"), { waitUntil: "load", timeout: 120000 });
});

after(async () => {
  await browser?.close();
  fs.rmSync(work, { recursive: true, force: true });
});

const view = (tab = page) => tab.evaluate(() => window.quillonReport.view());
const shownLines = async (tab = page) => (await timelineRows(tab)).map((row) => row.text);

async function searchFor(text) {
  await page.click("#search", { clickCount: 3 });
  await page.keyboard.press("Backspace");
  await page.type("#search", text);
  await page.waitForFunction((t) => window.quillonReport.view().search === t, { timeout: 120000 }, text);
}

test("search filters the timeline and the frame's calls, and marks the matches on the chart", async () => {
  assert.deepEqual(problems, []);
  const all = (await shownLines()).length;
  const cases = [ // query, lines kept, how each reads
    ["kind:refused", 4, /boost held .*but refused/],
    ["dinghy", 1, /dinghy/],
    ["KIND:action keys shift+w down", 4, /keys SHIFT\+W down/],
  ];
  for (const [query, count, each] of cases) {
    await searchFor(query);
    const lines = await shownLines();
    assert.equal(lines.length, count, query + ": " + lines.join(" / "));
    for (const line of lines) assert.match(line, each, query);
    assert.ok((await view()).matches >= count, query + ": marked on the chart");
  }
  await page.evaluate(() => window.quillonReport.selectFrame(264)); // boosting: speed set, HUD drawn
  await searchFor("native:set_vehicle_forward");
  const calls = await page.$$eval("#calls li", (all) => all.filter((li) => li.offsetParent !== null).map((li) => li.textContent));
  assert.deepEqual(calls.map((c) => c.split("(")[0]), ["SET_VEHICLE_FORWARD_SPEED"]);
  assert.equal((await shownLines()).length, 0, "no timeline line is a call");
  const boostFrames = new Set(fs.readFileSync(path.join(work, "demo.trace"), "utf8").trim().split("\n")
    .map((l) => JSON.parse(l)).filter((c) => c.native === "SET_VEHICLE_FORWARD_SPEED").map((c) => c.frame)).size;
  assert.ok((await view()).matches > 0 && (await view()).matches <= boostFrames, "kept frames with the call are marked");
  await searchFor("");
  assert.equal((await shownLines()).length, all);
});

test("the measure between two frames agrees with the run's CSV and trace", async () => {
  const csv = fs.readFileSync(path.join(work, "demo.csv"), "utf8").trim().split("\n").slice(1).map((r) => r.split(","));
  const calls = fs.readFileSync(path.join(work, "demo.trace"), "utf8").trim().split("\n").map((l) => JSON.parse(l));
  for (const [from, to] of [[240, 290], [300, 540], [600, 700]]) {
    await page.evaluate((f) => { window.quillonReport.selectFrame(f); document.activeElement.blur(); }, from);
    await page.keyboard.press("m");
    await page.evaluate((f) => window.quillonReport.selectFrame(f), to);
    const text = (await view()).measure;
    const steps = calls.filter((c) => c.native === "SET_VEHICLE_FORWARD_SPEED" && c.frame > from && c.frame <= to).length;
    const speed = (Number(csv[to][2]) - Number(csv[from][2])) * 3.6, reserve = Number(csv[to][3]) - Number(csv[from][3]);
    const signed = (v) => (v >= 0 ? "+" : "\u2212") + Math.abs(v).toFixed(1);
    assert.ok(text.includes("\u0394t " + ((to - from) / 60).toFixed(3) + " s, " + (to - from) + " frames, " + steps + " boost steps"), text);
    assert.ok(text.includes("\u0394speed " + signed(speed) + " km/h, \u0394reserve " + signed(reserve)), text + " / " + signed(speed) + " " + signed(reserve));
  }
  await page.keyboard.press("Escape");
  assert.equal((await view()).mark, null);
});

test("a pasted link reopens the same frame, zoom, search and mark", async () => {
  await searchFor("kind:boost");
  await page.evaluate(() => { window.quillonReport.selectFrame(240); document.activeElement.blur(); });
  await page.keyboard.press("m");
  await page.evaluate(() => { window.quillonReport.zoom(3.5, 11.25); window.quillonReport.selectFrame(559); });
  await page.waitForFunction(() => location.hash.includes("frame=559") && location.hash.includes("zoom="), { timeout: 120000 });
  const link = page.url();
  const before = await view();
  const other = await browser.newPage();
  await other.setViewport({ width: 800, height: 600 });
  await other.goto(link, { waitUntil: "load", timeout: 120000 });
  const after = await view(other);
  assert.deepEqual({ ...after, zoom: after.zoom.map((v) => v.toFixed(6)) }, { ...before, zoom: before.zoom.map((v) => v.toFixed(6)) }, link);
  assert.equal(await other.$eval("#search", (e) => e.value), "kind:boost");
  assert.deepEqual(await shownLines(other), await shownLines());
  await other.close();
  await searchFor("");
});

test("while zoomed a minimap shows the whole run; a click there moves the window", async () => {
  const hidden = () => page.$eval("#minimap", (e) => getComputedStyle(e).visibility);
  await page.evaluate(() => window.quillonReport.zoom(0, 20));
  assert.equal(await hidden(), "hidden");
  await page.evaluate(() => window.quillonReport.zoom(2, 4));
  assert.equal(await hidden(), "visible");
  const box = await (await page.$("#minimap")).boundingBox();
  const [left, right] = await page.evaluate(() => window.quillonReport.laneLabels().plot);
  await page.mouse.click(box.x + left + (15 / 20) * (right - left), box.y + box.height / 2);
  const [lo, hi] = (await view()).zoom;
  assert.ok(Math.abs(hi - lo - 2) < 1e-6 && lo < 15 && hi > 15, [lo, hi].join(" "));
});

test("a skip link leads past the timeline's links", async () => {
  await page.focus("#search");
  await page.keyboard.press("Tab"); // the chart and lanes hold no links: the next is the skip link
  let focused = await page.evaluate(() => document.activeElement.className);
  for (let i = 0; i < 5 && focused !== "skip"; ++i) {
    await page.keyboard.press("Tab");
    focused = await page.evaluate(() => document.activeElement.className);
  }
  assert.equal(focused, "skip");
  await page.keyboard.press("Enter");
  await page.keyboard.press("Tab");
  const where = await page.evaluate(() => {
    const active = document.activeElement, list = document.getElementById("timeline");
    return [Boolean(list.compareDocumentPosition(active) & Node.DOCUMENT_POSITION_FOLLOWING) && !list.contains(active),
            active.outerHTML.slice(0, 80)];
  });
  assert.ok(where[0], "not past the timeline: " + where[1]);
});

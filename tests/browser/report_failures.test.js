// A failing run's page puts its failures first: under the title, at 800x600, a link to each failed
// or not-reached expectation's first failing frame, n / p stepping through them; expectations
// that overlap in time get rows of their own, every mark on the lanes has a label or a tooltip,
// and a page without expectations shows no empty section for them.
// QUILLON_SIM=path/to/quillon-sim node --test report_failures.test.js
"use strict";
const assert = require("node:assert/strict");
const { execFileSync, spawnSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { test, before, after } = require("node:test");
const puppeteer = require("puppeteer-core");

const sim = process.env.QUILLON_SIM;
const work = fs.mkdtempSync(path.join(os.tmpdir(), "quillon-report-failures-"));
let browser, page;
const problems = [];

// The demo with three more expectations: one held over 4-6 s (under the demo's own and a failed
// one), one failing at 4.5 s, one failing on the last frame. In its events, the first failure's
// first failing frame is said to be 280, and the demo's last expectation was never reached.
const more = `
[[expect]]
from = 4.0
to = 6.0
reserve = [0, 100]

[[expect]]
at = 4.5
modActive = false

[[expect]]
at = 19.98
modActive = true
`;
const failing = { 4.5: 280, 19.98: 1199 }; // at -> frame linked to
const notReached = 1116; // 18.6 s, the demo's last expectation

function pages() {
  const scenario = execFileSync(sim, ["demo"], { encoding: "utf8" }) + more;
  fs.writeFileSync(path.join(work, "failing.toml"), scenario);
  const run = spawnSync(sim, ["run", "--quiet", "--events", "failing.jsonl", "failing.toml"], { cwd: work });
  assert.equal(run.status, 1, "the run fails its expectations");
  const lines = fs.readFileSync(path.join(work, "failing.jsonl"), "utf8").trim().split("\n").map((l) => JSON.parse(l));
  const expects = lines.filter((l) => l.kind === "expect");
  expects.find((e) => e.from === 4.5).failFrame = 280;
  expects.find((e) => e.from === 18.6).reached = false;
  const write = (name, list) => {
    fs.writeFileSync(path.join(work, name + ".jsonl"), list.map((l) => JSON.stringify(l)).join("\n") + "\n");
    execFileSync(sim, ["report", name + ".jsonl", "-o", name + ".html"], { cwd: work });
  };
  write("failing", lines);
  write("none", lines.filter((l) => l.kind !== "expect"));
}

before(async () => {
  pages();
  browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu"],
  });
  page = await browser.newPage();
  page.on("console", (m) => m.type() === "error" && problems.push(m.text()));
  page.on("pageerror", (e) => problems.push(e.message));
  await page.setViewport({ width: 800, height: 600 });
  await page.goto("file://" + path.join(work, "failing.html"), { waitUntil: "load", timeout: 120000 });
});

after(async () => {
  await browser?.close();
  fs.rmSync(work, { recursive: true, force: true });
});

const frame = () => page.evaluate(() => window.quillonReport.frame());

test("the verdict and each failure are the first thing on the page, each linked to its first failing frame", async () => {
  assert.deepEqual(problems, []);
  const links = await page.$$eval("#failure-list a", (all) => all.map((a) => {
    const r = a.getBoundingClientRect();
    return { text: a.textContent, bottom: r.bottom, frame: Number(a.dataset.frame) };
  }));
  assert.match(await page.$eval("#outcome", (e) => e.textContent), /^FAILED/);
  assert.deepEqual(links.map((l) => l.frame), [failing[4.5], notReached, failing[19.98]], JSON.stringify(links));
  for (const l of links) assert.ok(l.bottom <= 600, "below the first screen: " + l.text);
  assert.match(links[0].text, /^FAILED at 4\.667 s \(frame 280\), line \d+: at 4\.500 s: modActive false/);
  assert.match(links[1].text, /^not reached at 18\.600 s/);
  for (const [i, want] of [[0, 280], [2, 1199], [1, 1116]]) {
    await page.click(`#failure-list li:nth-child(${i + 1}) a`);
    assert.equal(await frame(), want);
  }
});

test("n and p step through the failures in time", async () => {
  await page.evaluate(() => { window.quillonReport.selectFrame(0); document.activeElement.blur(); });
  for (const [key, want] of [["n", 280], ["n", 1116], ["n", 1199], ["n", 1199], ["p", 1116], ["p", 280], ["p", 280]]) {
    await page.keyboard.press(key);
    assert.equal(await frame(), want, key);
  }
});

test("overlapping expectations have rows of their own; every mark has a label or a tooltip", async () => {
  await page.setViewport({ width: 1400, height: 1000 });
  // The page takes its new width on its next frame's resize event: what is measured before then is
  // the old layout's (seen on a busy machine).
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  const drawn = await page.evaluate(() => { window.quillonReport.zoom(0, 20); return window.quillonReport.laneLabels(); });
  const lanes = await page.$("#lanes");
  const box = await lanes.boundingBox();
  const seen = new Set();
  const names = await page.evaluate(() => window.quillonReport.laneNames());
  for (const [lane, left, right] of drawn.all) {
    await page.mouse.move(box.x + (left + right) / 2, box.y + 18 * lane + 9);
    const title = await page.$eval("#lanes", (e) => e.title);
    assert.ok(title, `lane ${lane}: a mark at ${left}-${right} px with neither label nor tooltip`);
    if (names[lane].startsWith("expectations")) seen.add(title.match(/: line (\d+)/)[1]);
  }
  const lines = await page.$$eval("#expectations a", (all) => all.map((a) => a.textContent.match(/^line (\d+)/)[1]));
  assert.equal(lines.length, 15);
  assert.deepEqual([...seen].sort(), [...lines].sort(), "an expectation hidden under another");
  assert.ok(names.filter((n) => n.startsWith("expectations")).length > 1);
  const last = drawn.labels.filter(([lane, , , mark]) => names[lane].startsWith("expectations") && mark >= drawn.plot[1] - 5);
  assert.equal(last.length, 1, "the last frame's failure is labelled: " + JSON.stringify(drawn));
});

test("a page without expectations shows no section for them", async () => {
  const other = await browser.newPage();
  await other.goto("file://" + path.join(work, "none.html"), { waitUntil: "load", timeout: 120000 });
  const shown = await other.evaluate(() => [...document.querySelectorAll("h2, #failures")]
    .filter((e) => e.offsetParent !== null).map((e) => e.textContent));
  assert.ok(!shown.some((t) => /Expectations|failure/.test(t)), JSON.stringify(shown));
  assert.match(await other.$eval("#outcome", (e) => e.textContent), /^ok, no expectations/);
  await other.close();
});

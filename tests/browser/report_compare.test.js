// Two runs on one page: the demo with maxVel 300 and with maxVel 150, compared by
// `quillon-sim report A B -o` and by `run --report --compare`. The page names the first frame at
// which they differ, as their CSV rows and traces tell it, opens there, shows both frames side by
// side and both runs on the chart and the timeline; both ways write the same bytes.
// QUILLON_SIM=path/to/quillon-sim node --test report_compare.test.js
"use strict";
const assert = require("node:assert/strict");
const { execFileSync, spawnSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { test, before, after } = require("node:test");
const puppeteer = require("puppeteer-core");
const { timelineRows } = require("./timeline_rows.js");

const sim = process.env.QUILLON_SIM;
const work = fs.mkdtempSync(path.join(os.tmpdir(), "quillon-report-compare-"));
const read = (name) => fs.readFileSync(path.join(work, name), "utf8");
let browser, page, firstDiffering;
const problems = [];

// Runs the demo at maxVel = VALUE, with its events, CSV and trace, as NAME.*; `more` adds options.
function run(name, maxVel, more = []) {
  const scenario = execFileSync(sim, ["demo"], { encoding: "utf8" }).replace("maxVel=300", "maxVel=" + maxVel);
  fs.writeFileSync(path.join(work, name + ".toml"), scenario);
  const result = spawnSync(sim, ["run", "--quiet", "--events", name + ".jsonl", "--csv", name + ".csv",
    "--trace", name + ".trace", ...more, name + ".toml"], { cwd: work, encoding: "utf8" });
  assert.ok(result.status === 0 || result.status === 1, result.stderr);
}

// The first frame whose CSV row (state) or traced calls differ between the runs.
function firstDifferingFrame() {
  const rows = (name) => read(name + ".csv").trim().split("\n").slice(1);
  const calls = (name) => {
    const byFrame = [];
    for (const line of read(name + ".trace").trim().split("\n")) {
      const call = JSON.parse(line);
      (byFrame[call.frame] ||= []).push(JSON.stringify([call.native, call.args, call.result]));
    }
    return byFrame;
  };
  const [rowsA, rowsB, callsA, callsB] = [rows("a"), rows("b"), calls("a"), calls("b")];
  for (let f = 0; f < Math.max(rowsA.length, rowsB.length); ++f)
    if (rowsA[f] !== rowsB[f] || String(callsA[f]) !== String(callsB[f])) return f;
  return null;
}

before(async () => {
  run("a", 300);
  run("b", 150, ["--report", "run.html", "--compare", "a.jsonl"]);
  firstDiffering = firstDifferingFrame();
  execFileSync(sim, ["report", "b.jsonl", "a.jsonl", "-o", "diff.html"], { cwd: work });
  browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu"],
  });
  page = await browser.newPage();
  page.on("console", (m) => m.type() === "error" && problems.push(m.text()));
  page.on("pageerror", (e) => problems.push(e.message));
  await page.setViewport({ width: 1400, height: 1000 });
  await page.goto("file://" + path.join(work, "diff.html"), { waitUntil: "load", timeout: 120000 });
});

after(async () => {
  await browser?.close();
  fs.rmSync(work, { recursive: true, force: true });
});

test("report A B and run --report --compare write the same page", () => {
  assert.ok(read("diff.html").length > 100000);
  assert.ok(read("diff.html") === read("run.html"), "the two pages differ");
});

test("the page names the first frame where the runs differ, and opens there", async () => {
  assert.deepEqual(problems, []);
  assert.ok(firstDiffering > 0, "the runs differ, and not from the start");
  const note = await page.$eval("#first-difference", (a) => [a.textContent, Number(a.dataset.frame)]);
  assert.equal(note[1], firstDiffering, note[0]);
  assert.match(note[0], new RegExp("^They first differ at frame " + firstDiffering + ", [\\d.]+ s: state \\([^)]*speed"));
  assert.equal(await page.evaluate(() => window.quillonReport.frame()), firstDiffering);
  assert.match(await page.$eval("#compare-note", (e) => e.textContent), /^A: b\.jsonl .*against B: a\.jsonl/);
});

test("the frame panel shows both frames side by side, their differences marked", async () => {
  await page.evaluate((f) => window.quillonReport.selectFrame(f), firstDiffering);
  const shown = await page.evaluate(() => {
    const box = (id) => document.getElementById(id).getBoundingClientRect();
    const rows = (id) => [...document.querySelectorAll("#" + id + " tr")].map((r) => [r.cells[0].textContent, r.cells[1].textContent, r.classList.contains("differs")]);
    return { a: box("hud").toJSON(), b: box("hud-b").toJSON(), stateA: rows("state"), stateB: rows("state-b"),
             callsA: document.querySelectorAll("#calls li").length, callsB: document.querySelectorAll("#calls-b li").length };
  });
  assert.ok(shown.b.left >= shown.a.right && Math.abs(shown.b.top - shown.a.top) < 1, JSON.stringify([shown.a, shown.b]));
  const speed = (rows) => rows.find(([name]) => name === "speed");
  assert.notEqual(speed(shown.stateA)[1], speed(shown.stateB)[1]);
  assert.ok(speed(shown.stateA)[2] && speed(shown.stateB)[2], "the speed rows are marked as differing");
  assert.ok(!shown.stateA.find(([name]) => name === "plug-in")[2], "the same switch is not marked");
  assert.ok(shown.callsA > 0 && shown.callsB > 0);
});

test("both runs are on the chart and on the timeline", async () => {
  const legend = await page.$$eval(".u-legend .u-label", (all) => all.map((e) => e.textContent));
  assert.ok(legend.includes("B: speed, highest") && legend.includes("B: reserve, highest"), legend.join(", "));
  const lines = (await timelineRows(page)).map((row) => row.text);
  const marked = (mark, text) => lines.filter((l) => l.startsWith(mark) && l.includes(text)).length;
  assert.equal(marked("A ", "maxVel 150 km/h"), 1, "A's settings line");
  assert.equal(marked("B ", "maxVel 300 km/h"), 1, "B's settings line");
  assert.equal(marked("  ", "key F5 tapped"), 1, "a line both runs have, once");
});

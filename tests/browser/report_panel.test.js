// The frame panel stands still while scrubbing: the HUD, the state and the calls keep their place
// and size on every frame of the demo and on a frame with very long calls and status text, at a
// large and a small window; what does not fit scrolls or is cut inside its own box.
// QUILLON_SIM=path/to/quillon-sim node --test report_panel.test.js
"use strict";
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { test, before, after } = require("node:test");
const puppeteer = require("puppeteer-core");

const sim = process.env.QUILLON_SIM;
const work = fs.mkdtempSync(path.join(os.tmpdir(), "quillon-report-panel-"));
const longFrame = 264; // 4.4 s, while boosting
let browser;

// The demo's events, one frame given a status text and calls far longer than a line.
function longCallEvents() {
  execFileSync(sim, ["run", "--quiet", "--events", "demo.jsonl"], { cwd: work });
  const lines = fs.readFileSync(path.join(work, "demo.jsonl"), "utf8").trim().split("\n").map((l) => JSON.parse(l));
  const at = lines.findIndex((l) => l.kind === "frame" && l.frame <= longFrame && longFrame < l.frame + l.repeat);
  const frame = lines[at];
  const long = "~r~" + "a very long status text that runs on ".repeat(12);
  const split = [];
  if (frame.frame < longFrame) split.push({ ...frame, repeat: longFrame - frame.frame });
  // its kind written last, as another writer might: the page reads such a line whole
  const { kind, ...fields } = frame;
  split.push({ ...fields, frame: longFrame, repeat: 1, state: { ...frame.state, status: long },
    calls: [...frame.calls, ["_SET_TEXT_ENTRY", [long.repeat(3)], null],
      ...Array.from({ length: 80 }, (_, i) => ["GET_GAME_TIMER", [i, "x".repeat(300)], i])], kind });
  if (longFrame + 1 < frame.frame + frame.repeat)
    split.push({ ...frame, frame: longFrame + 1, repeat: frame.frame + frame.repeat - longFrame - 1 });
  lines.splice(at, 1, ...split);
  fs.writeFileSync(path.join(work, "long.jsonl"), lines.map((l) => JSON.stringify(l)).join("\n") + "\n");
}

before(async () => {
  longCallEvents();
  execFileSync(sim, ["report", "long.jsonl", "-o", "long.html"], { cwd: work });
  browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu"],
  });
});

after(async () => {
  await browser?.close();
  fs.rmSync(work, { recursive: true, force: true });
});

for (const [width, height] of [[1400, 1000], [800, 600]])
  test(`at ${width}x${height} the panel's boxes keep their place and size on every frame`, async () => {
    const page = await browser.newPage();
    const problems = [];
    page.on("pageerror", (e) => problems.push(e.message));
    await page.setViewport({ width, height });
    await page.goto("file://" + path.join(work, "long.html"), { waitUntil: "load", timeout: 120000 });
    const seen = await page.evaluate((longFrame) => {
      const report = window.quillonReport;
      const boxes = ["#hud", "#hud-note", "#state-box", "#calls", "#frame-section h2", "#scrubber",
        "#timeline-section", "#expectations-section", "#settings"];
      const where = () => boxes.map((s) => {
        const r = document.querySelector(s).getBoundingClientRect();
        return [s, Math.round(r.left + scrollX), Math.round(r.top + scrollY), Math.round(r.width), Math.round(r.height)].join(" ");
      });
      const frames = [...new Set([0, longFrame, longFrame + 1, 1199, ...Array.from({ length: 120 }, (_, i) => i * 10)])];
      const first = (report.selectFrame(1), where());
      const moved = [];
      for (const frame of frames) {
        report.selectFrame(frame);
        const now = where();
        now.forEach((box, i) => box !== first[i] && moved.push("frame " + frame + ": " + box + " (was " + first[i] + ")"));
      }
      report.selectFrame(longFrame);
      const span = (e) => { const r = e.getBoundingClientRect(); return [Math.round(r.top), Math.round(r.bottom)]; };
      const cursor = [span(document.querySelector(".frame-cursor")), span(document.querySelector(".u-over")), span(document.getElementById("lanes"))];
      const calls = document.getElementById("calls");
      return { moved, cursor: [cursor[0], [cursor[1][0], cursor[2][1]]], callsScroll: [calls.scrollWidth > calls.clientWidth, calls.scrollHeight > calls.clientHeight],
               status: [...document.querySelectorAll("#state td")].find((td) => td.title.includes("runs on"))?.title.length };
    }, longFrame);
    assert.deepEqual(problems, []);
    assert.deepEqual(seen.moved, []);
    assert.deepEqual(seen.cursor[0], seen.cursor[1], "the frame's cursor runs from the chart's top to the lanes' bottom");
    assert.deepEqual(seen.callsScroll, [true, true], "the long calls scroll inside their box");
    assert.ok(seen.status > 400, "the whole status text is in the cell's tooltip");
    await page.close();
  });

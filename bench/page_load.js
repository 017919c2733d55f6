// bench/page_load.js - how long a report page takes to load in Debian's chromium, by the
// browser's own navigation timing (the page's script runs inline, before the load event ends),
// and, with --scrub, how long one step of the scrubber takes: the page's own performance.now()
// around a frame change (state, calls, HUD redrawn, the cursor moved, the timeline's built rows
// of the frame marked; a kept frame's detail parsed the first time it is shown) and the layout it forces,
// the median and the slowest of 60 steps from the middle of the run.
// node bench/page_load.js PAGE.html [--scrub] [CHROMIUM] -> "BYTES MILLISECONDS [STEP_MS MAX_STEP_MS]"
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const puppeteer = require(path.join(__dirname, "../tests/browser/node_modules/puppeteer-core"));

(async () => {
  const args = process.argv.slice(2);
  const scrub = args.includes("--scrub");
  const [file, chromium] = args.filter((a) => a !== "--scrub");
  const page = path.resolve(file);
  const browser = await puppeteer.launch({
    executablePath: chromium || "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu"],
  });
  const tab = await browser.newPage();
  await tab.setViewport({ width: 1400, height: 1000 });
  await tab.goto("file://" + page, { waitUntil: "load", timeout: 120000 });
  const ms = await tab.evaluate(() => {
    const [navigation] = performance.getEntriesByType("navigation");
    return navigation.loadEventEnd - navigation.startTime;
  });
  const out = [fs.statSync(page).size, Math.round(ms)];
  if (scrub) {
    const steps = await tab.evaluate(async () => {
      const report = window.quillonReport;
      const last = report.frameAt(1e12);
      report.selectFrame(Math.floor(last / 2));
      const times = [];
      for (let i = 0; i < 60; ++i) {
        await new Promise((done) => requestAnimationFrame(() => done()));
        const start = performance.now();
        report.selectFrame(report.frame() + 1);
        document.body.getBoundingClientRect(); // the layout the change asks for
        times.push(performance.now() - start);
      }
      return times.sort((a, b) => a - b);
    });
    out.push(steps[steps.length >> 1].toFixed(1), steps[steps.length - 1].toFixed(1));
  }
  await browser.close();
  console.log(out.join(" "));
})().catch((e) => { console.error(e.message); process.exit(1); });

// bench/page_load.js - how long a report page takes to load in Debian's chromium, by the
// browser's own navigation timing (the page's script runs inline, before the load event ends).
// node bench/page_load.js PAGE.html [CHROMIUM] -> "BYTES MILLISECONDS"
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const puppeteer = require(path.join(__dirname, "../tests/browser/node_modules/puppeteer-core"));

(async () => {
  const page = path.resolve(process.argv[2]);
  const browser = await puppeteer.launch({
    executablePath: process.argv[3] || "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu"],
  });
  const tab = await browser.newPage();
  await tab.setViewport({ width: 1400, height: 1000 });
  await tab.goto("file://" + page, { waitUntil: "load", timeout: 120000 });
  const ms = await tab.evaluate(() => {
    const [navigation] = performance.getEntriesByType("navigation");
    return navigation.loadEventEnd - navigation.startTime;
  });
  await browser.close();
  console.log(fs.statSync(page).size, Math.round(ms));
})().catch((e) => { console.error(e.message); process.exit(1); });

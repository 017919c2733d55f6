// bench/play_live.js - how live quillon-sim play is, seen from its page in Debian's chromium: how
// long from a key press to the first frame the page gets that saw it, and how many frames reach
// the page a second (of those the drive ran) over a drive SECONDS long.
// node bench/play_live.js SECONDS COMMAND... (COMMAND: quillon-sim, or wine64 quillon-sim.exe)
//   -> "MEDIAN_MS MAX_MS FRAMES_A_SECOND DELIVERED RUN"
"use strict";
const { spawn } = require("node:child_process");
const path = require("node:path");
const puppeteer = require(path.join(__dirname, "../tests/browser/node_modules/puppeteer-core"));

(async () => {
  const seconds = Number(process.argv[2]);
  const [program, ...args] = process.argv.slice(3);
  const drive = spawn(program, [...args, "play", "--no-open"], { stdio: ["ignore", "pipe", "inherit"] });
  const address = await new Promise((resolve, reject) => {
    let output = "";
    drive.stdout.on("data", (data) => {
      output += data;
      if (output.includes("\n")) resolve(output.split("\n")[0].slice("play: ".length));
    });
    drive.on("exit", () => reject(new Error("play ended: " + output)));
  });
  const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
                                           args: ["--no-sandbox", "--disable-gpu", "--disable-background-timer-throttling",
                                                  "--disable-renderer-backgrounding"] });
  const page = await browser.newPage();
  await page.goto(address, { waitUntil: "load" });
  await page.waitForFunction(() => window.quillonPlay.status() === "driving", { timeout: 60000 });
  await page.waitForFunction(() => window.quillonPlay.latest() !== null);
  const [first, framesBefore] = await page.evaluate(() =>
    [window.quillonPlay.latest().frame, window.quillonPlay.stats().frames]);
  // A key the plug-in hears but ignores, four times a second.
  const end = Date.now() + seconds * 1000;
  while (Date.now() < end) {
    await page.keyboard.down("KeyA");
    await new Promise((r) => setTimeout(r, 125));
    await page.keyboard.up("KeyA");
    await new Promise((r) => setTimeout(r, 125));
  }
  const { stats, last } = await page.evaluate(() =>
    ({ stats: window.quillonPlay.stats(), last: window.quillonPlay.latest().frame }));
  await page.keyboard.press("Escape");
  await new Promise((resolve) => drive.on("exit", resolve));
  await browser.close();
  const sorted = stats.latencies.sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)], max = sorted[sorted.length - 1];
  console.log(median.toFixed(1), max.toFixed(1), (stats.frames / stats.seconds).toFixed(1),
              stats.frames - framesBefore, last - first);
})().catch((e) => { console.error(e.message); process.exit(1); });

// The demo's report page in Debian's chromium: it loads without a console error, the keys and
// links move the frame shown, and its HUD canvas draws what --snapshot draws.
// QUILLON_SIM=path/to/quillon-sim node --test report_page.test.js
"use strict";
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { test, before, after } = require("node:test");
const puppeteer = require("puppeteer-core");
const { timelineRows, timelineLink } = require("./timeline_rows.js");

const sim = process.env.QUILLON_SIM;
const work = fs.mkdtempSync(path.join(os.tmpdir(), "quillon-report-"));
const snapshots = { 1.0: "hud-missing-file.png", 3.0: "hud-banner.png", 4.4: "hud-boost.png" };
let browser, page;
const problems = [];

before(async () => {
  const args = ["run", "--quiet", "--report", "demo.html"];
  // absolute: a relative picture path lands in the run's own directory (a known fault)
  for (const [time, file] of Object.entries(snapshots))
    args.push("--snapshot", time + "=" + path.join(work, file));
  execFileSync(sim, args, { cwd: work });
  browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--font-render-hinting=none"],
  });
  page = await browser.newPage();
  page.on("console", (m) => m.type() === "error" && problems.push(m.text()));
  page.on("pageerror", (e) => problems.push(e.message));
  page.on("requestfailed", (r) => problems.push("fetched " + r.url()));
  await page.setViewport({ width: 1400, height: 1600 });
  await page.goto("file://" + path.join(work, "demo.html"), { waitUntil: "load" });
});

after(async () => {
  await browser?.close();
  fs.rmSync(work, { recursive: true, force: true });
});

const shown = () => page.evaluate(() => [window.quillonReport.frame(),
  Number(document.getElementById("scrubber").value)]);

test("the page loads offline without a console error", async () => {
  assert.deepEqual(problems, []);
  assert.match(await page.$eval("#outcome", (e) => e.textContent), /^ok, 12 of 12 expectations held/);
});

test("keys move the frame: arrows one, Page Up/Down a second, Home and End the ends", async () => {
  await page.evaluate(() => document.activeElement.blur());
  const steps = [["Home", 0], ["ArrowRight", 1], ["ArrowRight", 2], ["ArrowLeft", 1],
    ["PageUp", 61], ["PageDown", 1], ["ArrowLeft", 0], ["ArrowLeft", 0], ["End", 1199],
    ["ArrowRight", 1199], ["PageDown", 1139]];
  for (const [key, frame] of steps) {
    await page.keyboard.press(key);
    assert.deepEqual(await shown(), [frame, frame], key);
  }
  await page.focus("#scrubber"); // the slider's own keys must not add a second step
  await page.keyboard.press("ArrowRight");
  assert.deepEqual(await shown(), [1140, 1140]);
});

test("an expectation or a timeline line, clicked, selects its frame", async () => {
  const cases = [
    ["#expectations a", "line 153, at 4.950 s", 297], // at = 4.95
    ["#expectations a", "line 173, from 12.100 to 13.900 s", 726], // from = 12.1
    ["#timeline a", "key F5 tapped", 150],
    ["#timeline a", "switches to dinghy", 720],
  ];
  for (const [selector, text, frame] of cases) {
    const link = selector === "#timeline a" ? await timelineLink(page, text) : (await page.evaluateHandle((s, t) =>
      [...document.querySelectorAll(s)].find((a) => a.textContent.includes(t)), selector, text)).asElement();
    assert.ok(link, text);
    await link.click();
    assert.deepEqual(await shown(), [frame, frame], text);
    assert.match(await page.$eval("#frame-label", (e) => e.textContent), new RegExp("^" + frame + " of 1200"));
  }
});

test("lane labels are written whole, apart and inside the lanes at every zoom; hover gives the whole text", async () => {
  for (const [min, max] of [[0, 20], [0, 13], [2, 4], [4.3, 4.6], [19, 20]]) {
    const drawn = await page.evaluate((min, max) => {
      window.quillonReport.zoom(min, max);
      return window.quillonReport.laneLabels();
    }, min, max);
    const at = " at " + min + "-" + max + " s: " + JSON.stringify(drawn);
    assert.ok(drawn.names.length >= 6);
    for (const [left] of drawn.names) assert.ok(left >= 0, "a lane name is cut" + at);
    assert.ok(drawn.labels.length > 0, "some label is written" + at);
    for (const [lane, left, right, mark, barEnd] of drawn.labels) {
      assert.ok(left >= drawn.plot[0] && right <= drawn.plot[1], `lane ${lane}: a label past the lane's ends` + at);
      assert.ok(barEnd === null || right <= barEnd, `lane ${lane}: a label past its bar` + at);
      for (const [other, l, r] of drawn.labels)
        if (other === lane && l !== left) assert.ok(right <= l || left >= r, `lane ${lane}: labels overlap` + at);
      for (const [other, l] of drawn.marks)
        if (other === lane && l > mark) assert.ok(right <= l, `lane ${lane}: a label runs into the next labelled mark` + at);
    }
  }
  // the status text's lane (the second) at 1 s: the missing file's message, shown from 0.02 s
  const point = await page.evaluate(() => {
    window.quillonReport.zoom(0, 20);
    document.getElementById("lanes").scrollIntoView({ block: "nearest" }); // where the mouse can reach
    const box = document.getElementById("lanes").getBoundingClientRect();
    const [left, right] = window.quillonReport.laneLabels().plot;
    return [box.left + left + (1.0 / 20) * (right - left), box.top + 18 * 1.5];
  });
  await page.mouse.move(...point);
  const hover = await page.$eval("#lanes", (e) => e.title);
  assert.match(hover, /^status text, 0\.017 s: -= File quillon\.ini not found\. Using F5 as default key\. =-$/);
});

test("the vehicle lane shows what the timeline's actions did to the vehicle", async () => {
  const lane = await page.evaluate(() => window.quillonReport.laneNames().indexOf("vehicle"));
  assert.ok(lane >= 0);
  const lines = (await timelineRows(page)).map((row) => row.text);
  assert.ok(lines.some((l) => / 10\.000 s  sedan: in the air, not on all wheels/.test(l)) &&
            lines.some((l) => / 10\.800 s  sedan: on the ground, on all wheels/.test(l)) &&
            lines.some((l) => / 14\.000 s  gets out/.test(l)) && lines.some((l) => / 14\.500 s  gets into sedan/.test(l)),
            lines.join("\n"));
  const cases = [[10.4, /^vehicle, 10\.000 s: vehicle: in the air, not on all wheels$/], [9.5, /^$/],
                 [11.5, /^$/], [14.25, /^vehicle, 14\.000 s: vehicle: on foot$/], [16, /^$/]];
  for (const [time, want] of cases) {
    const point = await page.evaluate((time, lane) => {
      window.quillonReport.zoom(0, 20);
      document.getElementById("lanes").scrollIntoView({ block: "nearest" });
      const box = document.getElementById("lanes").getBoundingClientRect();
      const [left, right] = window.quillonReport.laneLabels().plot;
      return [box.left + left + (time / 20) * (right - left), box.top + 18 * lane + 9];
    }, time, lane);
    await page.mouse.move(...point);
    assert.match(await page.$eval("#lanes", (e) => e.title), want, String(time));
  }
});

test("what the page says is true: legend off the chart, key names, one precision, no repeated times", async () => {
  await page.mouse.move(2, 2); // off the chart: no value, not "on foot"
  const legend = await page.$$eval(".u-legend .u-series", (all) => all.map((e) => e.textContent));
  for (const row of legend.slice(1)) assert.match(row, /-$/, legend.join(" / "));
  const settings = await page.$eval("#settings", (e) => e.textContent);
  assert.match(settings, /activationKey = F5\n/);
  for (const frame of [0, 297]) { // 22 m/s exactly, and a speed with many digits
    await page.evaluate((f) => window.quillonReport.selectFrame(f), frame);
    const speed = await page.$$eval("#state tr", (rows) => rows.find((r) => r.cells[0].textContent === "speed").cells[1].textContent);
    assert.match(speed, /^\d+\.\d km\/h \(\d+\.\d\d m\/s\)$/, speed);
  }
  const texts = await page.$$eval("#expectations a", (all) => all.map((a) => a.textContent));
  for (const text of texts) assert.match(text, /^line \d+, (at [\d.]+ s|from [\d.]+ to [\d.]+ s): (?!.*\d s: (at|from) )/, text);
});

// The HUD canvas against --snapshot's PNG of the same frame (its HUD part, above the caption).
// Rectangles must match exactly inside, away from their antialiased edges. Text is drawn by
// cairo in one and by Skia in the other: the same fonts, sizes and places, rasterised a little
// differently at glyph edges. So text is compared by where its ink is: each block of ink (pixels
// far from both the backdrop and the feed's box, found by rows, then by runs of columns) must
// have the same count of blocks, each block's edges within 3 px and its ink's mean height within
// 1 px of the other's (the two stroke a text's outline differently by up to 3 px at a line's
// ends; the mean over a line's ink moves less than a pixel). A line
// moved by a tenth of its height, or a size off by a tenth, moves an edge or the mean further.
// Elsewhere at most 1% of the pixels may differ by more than 64 in a channel.
async function compareHud(time, png) {
  return page.evaluate(async (time, png) => {
    const report = window.quillonReport;
    report.selectFrame(report.frameAt(time));
    const hud = document.getElementById("hud");
    const image = new Image();
    image.src = png;
    await image.decode();
    const w = hud.width, h = hud.height;
    const canvasOf = (draw) => {
      const c = document.createElement("canvas");
      c.width = w;
      c.height = h;
      draw(c);
      return c.getContext("2d").getImageData(0, 0, w, h).data;
    };
    const a = hud.getContext("2d").getImageData(0, 0, w, h).data;
    const b = canvasOf((c) => c.getContext("2d").drawImage(image, 0, 0));
    const backdrop = canvasOf((c) => drawHud(c, null, { width: w, height: h }));
    const most = (x, y, k) => Math.max(Math.abs(x[k] - y[k]), Math.abs(x[k + 1] - y[k + 1]),
                                       Math.abs(x[k + 2] - y[k + 2]));
    // 1: inside a rectangle; 2: on or beside one's edge, where each rasteriser antialiases.
    const inRect = new Uint8Array(w * h);
    const boxes = report.detail().hud.rects.map(([x, y, rw, rh]) =>
      [(x - rw / 2) * w, (y - rh / 2) * h, (x + rw / 2) * w, (y + rh / 2) * h]);
    for (const [x0, y0, x1, y1] of boxes)
      for (let j = Math.max(0, Math.floor(y0) - 1); j < Math.min(h, Math.ceil(y1) + 1); ++j)
        for (let i = Math.max(0, Math.floor(x0) - 1); i < Math.min(w, Math.ceil(x1) + 1); ++i) {
          const inside = i >= Math.ceil(x0) + 1 && i < Math.floor(x1) - 1 &&
                         j >= Math.ceil(y0) + 1 && j < Math.floor(y1) - 1;
          inRect[j * w + i] = inside && inRect[j * w + i] !== 2 ? 1 : 2;
        }
    let rectPixels = 0, rectWrong = 0, edgeWrong = 0, wrong = 0;
    for (let p = 0; p < w * h; ++p) {
      const k = p * 4;
      if (inRect[p] === 1) ++rectPixels, rectWrong += most(a, b, k) > 0;
      else if (inRect[p] === 2) edgeWrong += most(a, b, k) > 32; // a shifted edge differs far more
      else wrong += most(a, b, k) > 64;
    }
    // Blocks of ink off the rectangles: bands of rows holding ink, each cut where 24 columns
    // in a row hold none (more than a word's space at these sizes).
    function blocks(x) {
      const ink = (i, j) => {
        const k = (j * w + i) * 4;
        if (inRect[j * w + i] || most(x, backdrop, k) <= 48) return false;
        let far = false; // from the feed's box too: the backdrop under 72% black
        for (let c = 0; c < 3; ++c) far ||= Math.abs(x[k + c] - 0.28 * backdrop[k + c]) > 48;
        return far;
      };
      const found = [];
      let j = 0;
      while (j < h) {
        let top = j;
        while (top < h && ![...Array(w).keys()].some((i) => ink(i, top))) ++top;
        if (top >= h) break;
        let bottom = top;
        while (bottom + 1 < h && [...Array(w).keys()].some((i) => ink(i, bottom + 1))) ++bottom;
        let i = 0;
        while (i < w) {
          const column = (c) => { for (let r = top; r <= bottom; ++r) if (ink(c, r)) return true; return false; };
          while (i < w && !column(i)) ++i;
          if (i >= w) break;
          let right = i, gap = 0, c = i + 1;
          for (; c < w && gap < 24; ++c) { if (column(c)) { right = c; gap = 0; } else ++gap; }
          let sumX = 0, sumY = 0, count = 0, t = bottom + 1, bot = top - 1;
          for (let r = top; r <= bottom; ++r)
            for (let q = i; q <= right; ++q)
              if (ink(q, r)) { sumX += q; sumY += r; ++count; t = Math.min(t, r); bot = Math.max(bot, r); }
          found.push({ left: i, right, top: t, bottom: bot, cx: sumX / count, cy: sumY / count });
          i = right + 1;
        }
        j = bottom + 1;
      }
      return found;
    }
    return { size: [w, h, image.height], rectPixels, rectWrong, edgeWrong, wrongShare: wrong / (w * h),
             page: blocks(a), png: blocks(b) };
  }, Number(time), png);
}

function checkText(result) {
  const shown = JSON.stringify({ page: result.page, png: result.png });
  assert.equal(result.page.length, result.png.length, "blocks of text: " + shown);
  result.page.forEach((p, i) => {
    const q = result.png[i];
    for (const edge of ["left", "right", "top", "bottom"])
      assert.ok(Math.abs(p[edge] - q[edge]) <= 3, "block " + i + " " + edge + ": " + shown);
    assert.ok(Math.abs(p.cy - q.cy) <= 1, "block " + i + " ink's height: " + shown);
  });
}

for (const [time, file] of Object.entries(snapshots)) {
  test("the HUD at " + time + " s is drawn as --snapshot draws it", async () => {
    const png = "data:image/png;base64," + fs.readFileSync(path.join(work, file)).toString("base64");
    const result = await compareHud(time, png);
    if (process.env.QUILLON_SHOW_BLOCKS) console.log(time, JSON.stringify({ page: result.page, png: result.png }));
    assert.deepEqual(result.size.slice(0, 2), [1280, 720]);
    assert.equal(result.rectWrong, 0, JSON.stringify(result));
    assert.equal(result.edgeWrong, 0, JSON.stringify(result));
    assert.ok(result.wrongShare < 0.01, JSON.stringify(result));
    assert.ok(result.page.length > 0, "some text is drawn");
    checkText(result);
    if (time === "4.4") assert.ok(result.rectPixels > 500, "the gauge is drawn: " + JSON.stringify(result));
  });
}

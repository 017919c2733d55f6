// Texts from a scenario, its quillon.ini and its run, as hostile to HTML as they come, in every
// field that reaches the report page (the scenario's file name, name and description, a
// vehicle's name, quillon.ini's keys and values, expectations' texts): the page renders whole,
// shows each text as it was written, runs none of it and fetches nothing. And a failed
// expectation's link leads to the frame it first failed in, its span still marked.
// QUILLON_SIM=path/to/quillon-sim node --test report_hostile.test.js
"use strict";
const assert = require("node:assert/strict");
const { spawnSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { test, before, after } = require("node:test");
const puppeteer = require("puppeteer-core");
const { timelineRows } = require("./timeline_rows.js");

const sim = process.env.QUILLON_SIM;
const work = fs.mkdtempSync(path.join(os.tmpdir(), "quillon-hostile-"));
let browser;

const hostile = [
  "<!--<script>",
  "</script><script>window.ran = 'script'</script>",
  "<img src=x onerror=\"window.ran = 'img'\">",
  "line\u2028and\u2029paragraph separators",
  "]]> <![CDATA[ x ]]>",
  "\"double\" 'single' `back` ${window.ran = 'template'}",
  "<svg/onload=window.ran='svg'><iframe src=\"http://example.invalid/\">",
  "\\u003c and &lt; stay as typed &amp;",
  "<link rel=stylesheet href=http://example.invalid/x.css><meta http-equiv=refresh content=\"0;url=http://example.invalid/\">",
  "<style>*{display:none}</style><base href=\"http://example.invalid/\">",
  "<!-- <script>window.ran = 'comment'</script> -->",
];

// A TOML basic string: JSON's escapes are TOML's.
const toml = (text) => JSON.stringify(text);
// An ini key cannot hold '=' (the value starts there) nor start a section.
const iniKey = (text) => text.replaceAll("=", ":").replace(/^\[/, "(");

// Every field that reaches the page holds the text; the plug-in is switched on at 1 s and off at
// 4.2 s, so the expectation from 4 to 5 s first fails there, not at its start.
function scenarioText(text) {
  return [
    "name = " + toml(text),
    "description = " + toml(text),
    "duration = 6",
    "ini = '''", // literal: the ini's text as written, no escapes
    "[CONFIGURATION]",
    "activateKeyScript=" + text,
    "maxVel=300",
    iniKey(text) + "=" + text,
    "'''",
    "[[vehicle]]",
    "name = " + toml(text),
    "speed = 20",
    "[[vehicle]]",
    'name = "other"',
    "[player]",
    "vehicle = " + toml(text),
    "[[event]]",
    "at = 1",
    'keyTap = "F5"',
    "[[event]]",
    "at = 2",
    'switchTo = "other"',
    "[[event]]",
    "at = 3",
    "switchTo = " + toml(text),
    "[[event]]",
    "at = 4.2",
    'keyTap = "F5"',
    "[[expect]]",
    "from = 1.5",
    "to = 3.5",
    "status = " + toml(text),
    "[[expect]]",
    "from = 4",
    "to = 5",
    "modActive = true",
    "[[expect]]",
    "at = 5.5",
    "banner = " + toml(text),
    "",
  ].join("\n");
}

before(async () => {
  browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu"],
  });
});

after(async () => {
  await browser?.close();
  fs.rmSync(work, { recursive: true, force: true });
});

// Runs the scenario to a page and opens it with every request but the page's own refused.
async function openPage(text, index) {
  const folder = path.join(work, String(index));
  fs.mkdirSync(folder);
  const scenario = path.join(folder, text.replaceAll("/", "_") + ".toml");
  fs.writeFileSync(scenario, scenarioText(text));
  const run = spawnSync(sim, ["run", "--quiet", "--events", "events.jsonl", "--report", "page.html", scenario],
                        { cwd: folder, encoding: "utf8" });
  assert.equal(run.status, 1, run.stdout + run.stderr); // the status and banner are never shown
  const lines = fs.readFileSync(path.join(folder, "events.jsonl"), "utf8").trim().split("\n").map((l) => JSON.parse(l));
  const page = await browser.newPage();
  const problems = [], requests = [];
  const url = "file://" + path.join(folder, "page.html");
  page.on("console", (m) => m.type() === "error" && problems.push(m.text()));
  page.on("pageerror", (e) => problems.push(e.message));
  page.on("dialog", (d) => { problems.push("dialog " + d.message()); d.dismiss(); });
  await page.setRequestInterception(true);
  page.on("request", (r) => {
    if (r.url() === url) return r.continue();
    requests.push(r.url());
    r.abort();
  });
  await page.setViewport({ width: 1400, height: 1600 });
  await page.goto(url, { waitUntil: "load" });
  // what the HTML parser could take for markup, or an old script for a line's end, is escaped
  const html = fs.readFileSync(path.join(folder, "page.html"), "utf8");
  const start = html.indexOf('<script id="data" type="application/json">') + 42;
  const data = html.slice(start, html.indexOf("</script>", start));
  assert.ok(!/[<\u2028\u2029]/.test(data), "a '<', U+2028 or U+2029 in the page's data");
  return { page, problems, requests, lines, scenario };
}

for (const [index, text] of hostile.entries()) {
  test("the page shows " + JSON.stringify(text) + " as text, whole, running and fetching nothing", async () => {
    const { page, problems, requests, lines, scenario } = await openPage(text, index);
    try {
      assert.deepEqual(problems, []);
      assert.deepEqual(requests, []);
      const seen = await page.evaluate(() => ({
        ran: window.ran,
        title: document.title,
        heading: document.getElementById("title").textContent,
        headingShown: document.getElementById("title").getBoundingClientRect().height > 0,
        chart: document.querySelectorAll("#chart .uplot canvas").length,
        chartWidth: document.getElementById("chart").getBoundingClientRect().width,
        expectations: [...document.querySelectorAll("#expectations a")].map((e) => e.textContent),
        scenario: [...document.querySelectorAll("#scenario tr")].map((r) => [...r.cells].map((c) => c.textContent)),
        frame: document.getElementById("frame-label").textContent,
        vehicle: [...document.querySelectorAll("#state tr")].map((r) => [...r.cells].map((c) => c.textContent))
          .find(([name]) => name === "vehicle"),
        foreign: document.querySelectorAll("img, iframe, base, link, object, embed, svg, meta[http-equiv]").length,
        scripts: document.scripts.length,
        styles: document.querySelectorAll("style").length,
      }));
      seen.timeline = (await timelineRows(page)).map((row) => row.text);
      assert.equal(seen.ran, undefined);
      assert.equal(seen.foreign, 0);
      assert.equal(seen.scripts, 5); // the data, a compared run's data, uPlot, the HUD, the page
      assert.equal(seen.styles, 2);
      // whole: the heading, the chart, every timeline line, the expectations and the frame
      assert.equal(seen.title, text + " - quillon-sim report");
      assert.equal(seen.heading, text + ": " + text);
      assert.ok(seen.headingShown);
      assert.ok(seen.chart > 0 && seen.chartWidth > 300, JSON.stringify(seen));
      assert.equal(seen.timeline.length, lines.filter((l) => typeof l.time === "number").length);
      assert.equal(seen.expectations.length, 3);
      assert.match(seen.frame, /^0 of 360, 0\.000 s$/);
      // verbatim, wherever each field is shown
      assert.deepEqual(seen.vehicle, ["vehicle", text + " (car)"]);
      assert.ok(seen.scenario.some(([name, value]) => name === "name" && value === text));
      assert.ok(seen.scenario.some(([name, value]) => name === "file" && value === scenario));
      // every line of the run as the events file has it, the texts the plug-in read among them
      const said = lines.filter((l) => typeof l.time === "number").map((l) => (l.time.toFixed(3) + " s").padStart(10) + "  " + l.text);
      assert.deepEqual(seen.timeline, said);
      const timeline = seen.timeline.join("\n");
      for (const part of ["start: in " + text + " (car)", "switches to " + text + " (car)",
                          "unknown key \"" + iniKey(text) + "\" is ignored",
                          "activateKeyScript = \"" + text.slice(0, 20)])
        assert.ok(timeline.includes(part), part + " not in\n" + timeline);
      assert.ok(seen.expectations[0].includes('status "' + text + '"'), seen.expectations[0]);
      assert.ok(seen.expectations[2].includes('banner "' + text + '"'), seen.expectations[2]);
    } finally {
      await page.close();
    }
  });
}

test("a failed expectation leads to the frame it first failed in; its span stays marked", async () => {
  const { page, problems, lines } = await openPage("plain", hostile.length);
  try {
    assert.deepEqual(problems, []);
    const failed = lines.find((l) => l.kind === "expect" && l.from === 4);
    assert.equal(failed.held, false);
    assert.match(failed.message, new RegExp("first at 4\\.200 s \\(frame " + failed.failFrame + "\\)"));
    assert.equal(failed.failFrame, 252); // the frame F5 switches it off in
    const select = async (from) => {
      const line = lines.find((l) => l.kind === "expect" && l.from === from).line;
      const link = await page.evaluateHandle((n) =>
        [...document.querySelectorAll("#expectations a")].find((a) => a.textContent.startsWith("line " + n + ",")), line);
      await link.asElement().click();
      return page.evaluate(() => window.quillonReport.frame());
    };
    assert.equal(await select(4), 252); // not its span's start, 240
    assert.equal(await select(1.5), 90); // a failure of the whole span: its start
    // the expectations' lane still marks the failed one's whole span, 4 to 5 s
    const marks = await page.evaluate(() => {
      window.quillonReport.zoom(0, 6);
      return window.quillonReport.laneLabels();
    });
    const [left, right] = marks.plot;
    const x = (t) => left + (t / 6) * (right - left);
    const lane6 = 6; // after the vehicle's lane
    assert.ok(marks.marks.some(([lane, a, b]) => lane === lane6 && Math.abs(a - x(4)) < 1 && Math.abs(b - x(5)) < 1),
              JSON.stringify(marks));
  } finally {
    await page.close();
  }
});

test("an interrupted run's page counts what it did not decide as not reached, of all the file's", async () => {
  const folder = path.join(work, "interrupted");
  fs.mkdirSync(folder);
  fs.writeFileSync(path.join(folder, "plain.toml"), scenarioText("plain"));
  const run = spawnSync(sim, ["run", "--quiet", "--events", "events.jsonl", "plain.toml"], { cwd: folder, encoding: "utf8" });
  assert.equal(run.status, 1, run.stdout + run.stderr);
  // the events as a run stopped by Ctrl+C at 4.5 s would leave them: the last two undecided
  const lines = fs.readFileSync(path.join(folder, "events.jsonl"), "utf8").trim().split("\n").map((l) => JSON.parse(l));
  const cut = lines.map((l) => {
    if (l.kind === "expect" && l.from >= 4) return { kind: l.kind, line: l.line, from: l.from, to: l.to, text: l.text, held: false, reached: false };
    return l.kind === "end" ? { ...l, exit: 130 } : l;
  });
  fs.writeFileSync(path.join(folder, "cut.jsonl"), cut.map((l) => JSON.stringify(l)).join("\n") + "\n");
  const report = spawnSync(sim, ["report", "cut.jsonl", "-o", "page.html"], { cwd: folder, encoding: "utf8" });
  assert.equal(report.status, 0, report.stdout + report.stderr);
  const page = await browser.newPage();
  try {
    await page.goto("file://" + path.join(folder, "page.html"), { waitUntil: "load" });
    assert.match(await page.$eval("#outcome", (e) => e.textContent), /^FAILED, 0 of 3 expectations held, 2 not reached \(/);
    const verdicts = await page.$$eval("#expectations a", (links) => links.map((a) => a.textContent.replace(/^.* - /, "")));
    assert.deepEqual(verdicts.map((v) => v.split(":")[0]), ["FAILED", "not reached", "not reached"]);
    const labels = await page.evaluate(() => { window.quillonReport.zoom(0, 6); return window.quillonReport.laneLabels(); });
    assert.ok(labels.marks.filter(([lane]) => lane === 6).length === 3, JSON.stringify(labels));
  } finally {
    await page.close();
  }
});

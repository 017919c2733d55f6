// quillon-sim report on events files that are not whole: file:line: message, exit 2, and no page
// written, not even half of one; a page already there is left as it was.
// QUILLON_SIM=path/to/quillon-sim node --test report_cli.test.js
"use strict";
const assert = require("node:assert/strict");
const { execFileSync, spawnSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { test } = require("node:test");

const sim = process.env.QUILLON_SIM;
const work = fs.mkdtempSync(path.join(os.tmpdir(), "quillon-report-cli-"));
execFileSync(sim, ["run", "--quiet", "--events", path.join(work, "demo.jsonl")]);
const whole = fs.readFileSync(path.join(work, "demo.jsonl"), "utf8");
const lines = whole.split("\n").slice(0, -1);

test("a whole events file makes a page", () => {
  const out = execFileSync(sim, ["report", "demo.jsonl", "-o", "page.html"], { cwd: work, encoding: "utf8" });
  assert.equal(out, "report: page.html\n");
  assert.match(fs.readFileSync(path.join(work, "page.html"), "utf8"), /^<!DOCTYPE html>/);
});

const cases = [
  ["cut inside a line", whole.slice(0, whole.length - 40), lines.length, /the line is cut short/],
  ["cut at a line's end", lines.slice(0, 500).join("\n") + "\n", 500, /ends before the run's closing line/],
  ["an older events file, the timeline only", lines.filter((l) => l.startsWith('{"time"')).join("\n") + "\n",
    1, /not a quillon-sim events file/],
  ["a trace given instead", '{"frame":0,"tick":1,"native":"X","hash":"0x1","args":[],"result":null}\n', 1, /with a "kind"/],
  ["not JSON", lines[0] + "\nframe 1: boost\n", 2, /not JSON/],
  ["a line after the end", whole + lines[1] + "\n", lines.length + 1, /after the run's closing line/],
  ["an empty file", "", 0, /empty/],
];
for (const [name, text, line, message] of cases)
  test("refused: " + name, () => {
    fs.writeFileSync(path.join(work, "bad.jsonl"), text);
    fs.writeFileSync(path.join(work, "kept.html"), "the page before");
    const run = spawnSync(sim, ["report", "bad.jsonl", "-o", "kept.html"], { cwd: work, encoding: "utf8" });
    assert.equal(run.status, 2);
    assert.equal(run.stdout, "");
    assert.match(run.stderr, new RegExp("^bad\\.jsonl:" + line + ": "));
    assert.match(run.stderr, message);
    assert.equal(fs.readFileSync(path.join(work, "kept.html"), "utf8"), "the page before");
    assert.deepEqual(fs.readdirSync(work).filter((f) => f.endsWith(".tmp")), []);
  });

// A second run to compare with is read as strictly as the first; no page is ever written over
// either events file; run's --compare goes with --report.
test("compared: a bad second file, a page over an input, --compare without --report are refused", () => {
  fs.writeFileSync(path.join(work, "bad.jsonl"), lines.slice(0, 500).join("\n") + "\n");
  const cases = [
    [["report", "demo.jsonl", "bad.jsonl", "-o", "two.html"], /^bad\.jsonl:500: .*ends before the run's closing line/],
    [["report", "demo.jsonl", "-o", "demo.jsonl"], /^quillon-sim: -o demo\.jsonl is the events file demo\.jsonl: an output never replaces a file the run reads/],
    [["report", "bad.jsonl", "demo.jsonl", "-o", "./demo.jsonl"], /^quillon-sim: -o \.\/demo\.jsonl is the events file demo\.jsonl/],
    [["run", "--quiet", "--compare", "demo.jsonl"], /^quillon-sim: --compare demo\.jsonl: .*add --report FILE\.html/],
    [["run", "--quiet", "--report", "demo.jsonl", "--compare", "demo.jsonl"], /^quillon-sim: --report demo\.jsonl is the compared run's events demo\.jsonl: an output never replaces a file the run reads/],
    [["run", "--quiet", "--events", "demo.jsonl", "--report", "r.html", "--compare", "demo.jsonl"], /^quillon-sim: --events demo\.jsonl is the compared run's events demo\.jsonl/],
    [["run", "--quiet", "--report", "r.html", "--compare", "./demo.jsonl", "--csv", "demo.jsonl"], /^quillon-sim: --csv demo\.jsonl is the compared run's events \.\/demo\.jsonl/],
  ];
  for (const [args, message] of cases) {
    const run = spawnSync(sim, args, { cwd: work, encoding: "utf8" });
    assert.equal(run.status, 2, args.join(" ") + ": " + run.stderr);
    assert.match(run.stderr, message, args.join(" "));
    assert.equal(fs.readFileSync(path.join(work, "demo.jsonl"), "utf8"), whole, args.join(" "));
    assert.ok(!fs.existsSync(path.join(work, "two.html")) && !fs.existsSync(path.join(work, "r.html")));
  }
});

test.after(() => fs.rmSync(work, { recursive: true, force: true }));

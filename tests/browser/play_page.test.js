// quillon-sim play's page in Debian's chromium: the drive it serves on 127.0.0.1 refuses every
// request without its token, takes keys (repeats too) and an emulated pad from the page, shows
// what the plug-in drew, and every way of ending it writes the recording and trace whole; the
// recording replays (Linux quillon-sim run) to the same trace, its expectations held.
// QUILLON_SIM=path/to/quillon-sim node --test play_page.test.js
// With QUILLON_SIM_EXE=path/to/quillon-sim.exe and WINE=path/to/wine64, the drives run through
// the DLL under Wine, and the Linux quillon-sim replays them.
"use strict";
const assert = require("node:assert/strict");
const { spawn, execFileSync, spawnSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { test, before, after } = require("node:test");
const puppeteer = require("puppeteer-core");

const sim = process.env.QUILLON_SIM;
const exe = process.env.QUILLON_SIM_EXE, wine = process.env.WINE;
const work = fs.mkdtempSync(path.join(os.tmpdir(), "quillon-play-page-"));
const patience = 60000; // a loaded machine is slow, never this slow
const limit = { timeout: 5 * patience }; // a drive that never ends fails its test
let browser;
const drives = []; // each drive started, ended by the test or at the end

// A car at cruising speed, quillon.ini there from the start, and a bike to switch to.
fs.writeFileSync(path.join(work, "world.toml"), `name = "page test"
resolution = [1280, 720]
ini = """
[CONFIGURATION]
activateKeyScript=F5
maxVel=300
screenEffect=1
soundEffect=1
useWKey=1
"""

[[vehicle]]
name = "sedan"
speed = 20.0
cruiseSpeed = 20.0

[[vehicle]]
name = "bike"
kind = "bike"
speed = 10.0

[player]
vehicle = "sedan"
`);

before(async () => {
  browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    // A page the browser counts as in the background gets its timers slowed to one a minute,
    // the test's waits among them.
    args: ["--no-sandbox", "--disable-gpu", "--font-render-hinting=none",
           "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
           "--disable-backgrounding-occluded-windows"],
  });
});

after(async () => {
  for (const drive of drives) if (drive.child.exitCode === null && drive.child.signalCode === null) drive.child.kill("SIGKILL");
  await browser?.close();
  fs.rmSync(work, { recursive: true, force: true });
});

// quillon-sim play started in the test's folder; `address` once it has printed its first line.
function startDrive(args) {
  const command = exe ? [wine, exe, "play", "--no-open", "--port", "0", ...args]
                      : [sim, "play", "--no-open", "--port", "0", ...args];
  const child = spawn(command[0], command.slice(1), { cwd: work });
  const drive = { child, output: "", errors: "" };
  drives.push(drive);
  drive.address = new Promise((resolve, reject) => {
    child.stdout.on("data", (data) => {
      drive.output += data;
      const first = drive.output.split("\n");
      if (first.length > 1) resolve(first[0]);
    });
    child.on("exit", () => reject(new Error("play ended before its address: " + drive.output + drive.errors)));
  });
  child.stderr.on("data", (data) => (drive.errors += data));
  drive.exit = new Promise((resolve) => child.on("exit", (code, signal) => resolve(signal ? signal : code)));
  drive.address.catch(() => {});
  return drive;
}

// A page on the drive's address; `pad` emulates a game pad through navigator.getGamepads.
async function openPage(drive, { pad = false } = {}) {
  const line = await drive.address;
  assert.match(line, /^play: http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32}$/);
  const page = await browser.newPage();
  page.problems = [];
  page.on("console", (m) => m.type() === "error" && page.problems.push(m.text()));
  page.on("pageerror", (e) => page.problems.push(e.message));
  if (pad)
    await page.evaluateOnNewDocument(() => {
      const buttons = Array.from({ length: 17 }, () => ({ pressed: false, value: 0 }));
      window.testPad = { id: "Test Pad (STANDARD GAMEPAD)", index: 0, connected: true, mapping: "standard",
                         buttons, axes: [0, 0, 0, 0], timestamp: 0 };
      window.testPadPlugged = true;
      navigator.getGamepads = () => [window.testPadPlugged ? window.testPad : null, null, null, null];
    });
  await page.setViewport({ width: 1300, height: 1100 });
  await page.goto(line.slice("play: ".length), { waitUntil: "load" });
  await page.bringToFront();
  // Driving, and its first frame shown: the tests' looks at latest() may then not throw.
  await page.waitForFunction(() => window.quillonPlay && window.quillonPlay.status() === "driving" &&
                             window.quillonPlay.latest() !== null, { timeout: patience });
  return page;
}

// Waits for the page to show what `test` looks for; on a timeout, says what the page shows.
// `test` must not throw on its first look: puppeteer then never looks again, and the wait runs
// out however soon the page shows it.
async function until(page, test, ...args) {
  try {
    await page.waitForFunction(test, { timeout: patience, polling: 20 }, ...args);
  } catch (error) {
    const shows = await page.evaluate(() => JSON.stringify({
      status: window.quillonPlay.status(), stats: { ...window.quillonPlay.stats(), latencies: undefined },
      frame: window.quillonPlay.latest() && window.quillonPlay.latest().frame,
      state: window.quillonPlay.latest() && window.quillonPlay.latest().state })).catch(() => "(page gone)");
    throw new Error(error.message + " waiting for " + test + "; the page shows " + shows);
  }
}
const latest = (page) => page.evaluate(() => window.quillonPlay.latest());
const read = (file) => fs.readFileSync(path.join(work, file), "utf8");

// The Linux quillon-sim replays a recording: its exit code and the trace it writes.
function replay(recording, ...more) {
  const run = spawnSync(sim, ["run", "-q", recording, "--trace", recording + ".replay.jsonl", ...more],
                        { cwd: work, encoding: "utf8" });
  return { status: run.status, output: run.stdout + run.stderr, trace: read(recording + ".replay.jsonl") };
}

async function ended(drive) {
  const code = await drive.exit;
  return { code, output: drive.output, errors: drive.errors };
}

test("a request without the drive's token is refused; the page's socket only with it, one page at a time", limit, async () => {
  const drive = startDrive(["world.toml"]);
  const address = (await drive.address).slice("play: ".length);
  const port = new URL(address).port;
  // Listening on the loopback address alone: 127.0.0.1 in the kernel's table of sockets.
  const listening = fs.readFileSync("/proc/net/tcp", "utf8").split("\n")
    .filter((l) => l.split(/\s+/)[4] === "0A" && l.split(/\s+/)[2].endsWith(":" + Number(port).toString(16).toUpperCase().padStart(4, "0")));
  assert.deepEqual(listening.map((l) => l.split(/\s+/)[2].split(":")[0]), ["0100007F"]);
  for (const url of ["http://127.0.0.1:" + port + "/", "http://127.0.0.1:" + port + "/?token=",
                     "http://127.0.0.1:" + port + "/?token=" + "0".repeat(32),
                     "http://127.0.0.1:" + port + "/ws", address.replace("?token=", "?x=")]) {
    const answer = await fetch(url);
    assert.equal(answer.status, 403, url);
  }
  const page = await openPage(drive);
  // Another page: a socket without the token is refused, and with it, while a page drives.
  const other = await browser.newPage();
  await other.goto("http://127.0.0.1:" + port + "/?token=" + "0".repeat(32)); // a refusal page
  const sockets = await other.evaluate(async (port, token) => {
    const attempt = (url) => new Promise((resolve) => {
      const socket = new WebSocket(url);
      socket.onopen = () => resolve("open");
      socket.onclose = () => resolve("refused");
    });
    return [await attempt("ws://127.0.0.1:" + port + "/ws"),
            await attempt("ws://127.0.0.1:" + port + "/ws?token=" + "f".repeat(32)),
            await attempt("ws://127.0.0.1:" + port + "/ws?token=" + token)];
  }, port, new URL(address).searchParams.get("token"));
  assert.deepEqual(sockets, ["refused", "refused", "refused"]);
  await other.close();
  assert.equal((await latest(page)).state.on, false); // no key from elsewhere reached it
  await page.click("#end");
  const end = await ended(drive);
  assert.equal(end.code, 0, end.output + end.errors);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test("a typed drive shows what the plug-in drew, and its recording replays to the same trace", limit, async () => {
  const drive = startDrive(["world.toml", "--record", "typed.toml", "--expect-end", "--trace", "typed.jsonl"]);
  const page = await openPage(drive);
  // Held until a frame has seen it, and a tenth of a second more: a loaded machine's frames
  // can come late, and a key let go within one frame is no press to the plug-in.
  const seen = await page.evaluate(() => window.quillonPlay.stats().latencies.length);
  await page.keyboard.down("F5");
  await until(page, (n) => window.quillonPlay.stats().latencies.length > n, seen);
  await new Promise((r) => setTimeout(r, 100));
  await page.keyboard.up("F5");
  await until(page, () => window.quillonPlay.latest().state.on);
  await page.keyboard.press("KeyV"); // into the bike, and back into the car
  await until(page, () => window.quillonPlay.latest().state.vehicle === "bike");
  await page.keyboard.press("KeyV");
  await until(page, () => window.quillonPlay.latest().state.vehicle === "sedan");
  // Boost with Shift+W held (and a repeat of W), then pause while the HUD shows it.
  await page.keyboard.down("Shift");
  await page.keyboard.down("KeyW");
  await page.keyboard.down("KeyW"); // held: a system repeat
  // The title says so while the car boosts; the pause may come after the car has reached maxVel,
  // on a frame with no step, so only what boosting does not change is asked of it then.
  await until(page, () => document.title === "quillon-sim play: page test · Quillon ON · boosting");
  await page.keyboard.press("KeyP");
  await until(page, () => document.title.endsWith("· paused"));
  assert.match(await page.title(), /^quillon-sim play: page test · Quillon ON( · boosting)? · paused$/);
  await until(page, () => window.quillonPlay.shown() === window.quillonPlay.latest());
  const shown = await page.evaluate(() => {
    const frame = window.quillonPlay.shown();
    const canvas = document.getElementById("hud");
    // The gauge: the last rectangle drawn that wholly covers the pixel at its middle, sampled there.
    // Its fill has no width once the reserve is drained (on a slow page, before the pause).
    const [x, y, , , r, g, b] = frame.hud.rects.findLast(([, , w, h]) => w * canvas.width >= 3 && h * canvas.height >= 3);
    const pixel = [...canvas.getContext("2d").getImageData(Math.round(x * canvas.width), Math.round(y * canvas.height), 1, 1).data];
    return { frame: frame.frame, hud: frame.hud, size: [canvas.width, canvas.height], pixel, colour: [r, g, b],
             panel: [...document.querySelectorAll("#readings span:not(.label)")].map((e) => e.textContent),
             help: document.getElementById("help").textContent };
  });
  assert.deepEqual(shown.size, [1280, 720]);
  assert.ok(shown.hud.rects.length > 0, "the gauge is drawn");
  assert.deepEqual(shown.pixel.slice(0, 3), shown.colour, "the HUD canvas shows the frame's gauge");
  assert.match(shown.panel[0], /^sedan \(car\)/);
  assert.equal(shown.panel[3], "ON");
  assert.equal(shown.panel[4], "quillon.ini read");
  assert.match(shown.help, /Shift\+W boost · F5 on\/off/);
  await page.keyboard.up("KeyW");
  await page.keyboard.up("Shift");
  await page.keyboard.press("Escape");
  const end = await ended(drive);
  assert.equal(end.code, 0, end.output + end.errors);
  assert.match(end.output, /\ndrive: \d+ frames, [\d.]+ s\nrecorded: typed\.toml \(replay: quillon-sim run typed\.toml\)\n$/);
  await until(page, () => window.quillonPlay.ended());
  assert.match(await page.evaluate(() => window.quillonPlay.status()), /^ended: drive: \d+ frames/);
  // The timeline as it happened, closed when the drive ended (a line waits for its end).
  const timeline = await page.$eval("#timeline", (e) => e.textContent);
  for (const line of ["key F5 down", "switched ON", "switches to bike", "boosting"])
    assert.ok(timeline.includes(line), line + " in " + timeline);
  assert.deepEqual(page.problems, []);
  await page.close();

  const recorded = read("typed.toml");
  for (const line of ['keyDown = "F5"', 'keyDown = "SHIFT"', 'keyDown = "W"', "throttle = true",
                      'switchTo = "bike"', 'switchTo = "sedan"', "[[expect]]"])
    assert.ok(recorded.includes(line), line + " in\n" + recorded);
  const again = replay("typed.toml", "--events", "typed.events.jsonl");
  assert.equal(again.status, 0, again.output + recorded);
  const live = read("typed.jsonl");
  assert.ok(live.includes("QUILLON ACTIVATED"), "the key reached the plug-in");
  assert.ok(live === again.trace, "the replay's trace differs from the drive's");
  // The HUD the page showed is the replayed frame's, as the report page has it.
  const frames = read("typed.events.jsonl").split("\n").filter((l) => l.startsWith('{"kind":"frame"')).map(JSON.parse);
  const same = frames.find((f) => f.frame <= shown.frame && shown.frame < f.frame + f.repeat);
  assert.ok(same, "the replay kept frame " + shown.frame);
  assert.deepEqual(same.hud, shown.hud);
});

// Each ending names its files another way from the folder play runs in: bare, in a subfolder,
// and through the parent (back into the same folder).
const endings = [
  ["the page's button", (page) => page.click("#end"), ""],
  ["Esc", (page) => page.keyboard.press("Escape"), "sub/"],
  ["closing the tab", (page) => page.close(), "../" + path.basename(work) + "/"],
  ["Ctrl+C", (page, drive) => drive.child.kill("SIGINT"), "sub/"],
];
if (!exe) endings.push(["SIGTERM", (page, drive) => drive.child.kill("SIGTERM"), ""]);
fs.mkdirSync(path.join(work, "sub"));
for (const [how, end, folder] of endings)
  test("ended by " + how + ", the recording and the trace are written whole", limit, async () => {
    const name = how.replace(/[^A-Za-z]+/g, "-");
    const recording = folder + name + ".toml", trace = folder + name + ".jsonl";
    const drive = startDrive(["world.toml", "--record", recording, "--expect-end", "--trace", trace]);
    const page = await openPage(drive);
    await page.keyboard.press("KeyI"); // the settings file goes
    await until(page, () => window.quillonPlay.latest().settings === "quillon.ini gone (read before)");
    await end(page, drive);
    const result = await ended(drive);
    assert.equal(result.code, 0, result.output + result.errors);
    assert.ok(result.output.includes("recorded: " + recording + " "), result.output);
    const again = replay(recording);
    assert.equal(again.status, 0, again.output + read(recording));
    assert.ok(read(trace) === again.trace, "the replay's trace differs from the drive's");
    if (!page.isClosed()) await page.close();
  });

test("without a scenario file the shipped quillon.ini is in place: F5 switches on", limit, async () => {
  const drive = startDrive([]);
  const page = await openPage(drive);
  await until(page, () => window.quillonPlay.latest().settings === "quillon.ini read");
  await page.keyboard.press("F5");
  await until(page, () => window.quillonPlay.latest().state.on);
  await page.keyboard.press("Escape");
  assert.equal((await ended(drive)).code, 0);
  await page.close();
});

test("a pad the page sees drives: D-pad right + A switches on, A boosts, and unplugged it lets go", limit, async () => {
  const drive = startDrive(["world.toml", "--record", "pad.toml", "--expect-end", "--trace", "pad.jsonl"]);
  const page = await openPage(drive, { pad: true });
  // The throttle keeps the car at its cruising speed: only a moving car boosts, and on a busy
  // machine a coasting one can stop before A is pressed.
  await page.keyboard.down("KeyW");
  await until(page, () => window.quillonPlay.padShown() === "pad: Test Pad (STANDARD GAMEPAD)");
  await until(page, () => document.getElementById("help").textContent.includes("(Test Pad (STANDARD GAMEPAD))"));
  const press = (button, down) => page.evaluate((b, d) => { window.testPad.buttons[b].pressed = d; }, button, down);
  await press(15, true);
  await until(page, () => window.quillonPlay.latest().state.controls.includes(190));
  await press(0, true);
  // Let go in the page as soon as the drive is on: held past the switch's one-second banner, the
  // combo switches it off again, and a busy machine can take that long to look from here.
  await until(page, () => {
    if (!window.quillonPlay.latest().state.on) return false;
    window.testPad.buttons[0].pressed = window.testPad.buttons[15].pressed = false;
    return true;
  });
  await until(page, () => window.quillonPlay.latest().state.controls.length === 0);
  await press(0, true); // A alone boosts
  await until(page, () => window.quillonPlay.latest().state.boostSteps > 0);
  await page.evaluate(() => { window.testPadPlugged = false; }); // unplugged while A is held
  await until(page, () => window.quillonPlay.padShown().startsWith("no pad"));
  await until(page, () => window.quillonPlay.latest().state.controls.length === 0);
  await page.keyboard.up("KeyW");
  await page.keyboard.press("Escape");
  const end = await ended(drive);
  assert.equal(end.code, 0, end.output + end.errors);
  assert.deepEqual(page.problems, []);
  await page.close();
  const recorded = read("pad.toml");
  for (const line of ["controlDown = 190", "controlDown = 191", "controlUp = 191"])
    assert.ok(recorded.includes(line), line + " in\n" + recorded);
  const again = replay("pad.toml");
  assert.equal(again.status, 0, again.output + recorded);
  assert.ok(read("pad.jsonl") === again.trace, "the replay's trace differs from the drive's");
});

test("--watch: a rebuilt plug-in is loaded into the same drive, and one that cannot be loaded pauses it with the reason", limit, async () => {
  const extension = exe ? ".asi" : ".so";
  const built = path.join(path.dirname(exe || sim), "quillon" + extension);
  const plugin = "watched" + extension;
  let installs = 0;
  // What a build does: the file written again (the symbol file too, on Windows), here within the
  // second of the last, as a quick rebuild may, and at the same size.
  const install = () => {
    fs.copyFileSync(built, path.join(work, plugin));
    const when = new Date(1700000000000 + 250 * installs++);
    fs.utimesSync(path.join(work, plugin), when, when);
    if (exe) fs.copyFileSync(built.replace(/\.asi$/, ".sym"), path.join(work, "watched.sym"));
  };
  install();
  const drive = startDrive(["world.toml", "--watch", "--plugin", plugin, "--record", "watch.toml"]);
  const page = await openPage(drive);
  await page.keyboard.press("F5");
  await until(page, () => window.quillonPlay.latest().state.on);
  install();
  await until(page, () => document.getElementById("timeline").textContent.includes("plug-in reloaded: " + "watched"));
  // The new build starts as loaded (switched off), in the same world, on the same clock.
  const reloaded = await latest(page);
  await until(page, (frame) => window.quillonPlay.latest().frame > frame + 10, reloaded.frame);
  assert.equal((await latest(page)).state.on, false);
  assert.equal((await latest(page)).state.vehicle, "sedan");
  fs.writeFileSync(path.join(work, plugin), "not a plug-in");
  await until(page, () => window.quillonPlay.status().startsWith("stopped: the new build of watched"));
  const held = (await latest(page)).frame;
  await new Promise((r) => setTimeout(r, 500));
  assert.equal((await latest(page)).frame, held, "no frame runs without a plug-in");
  install(); // the next build that loads drives on
  await until(page, () => window.quillonPlay.status() === "driving");
  await until(page, (frame) => window.quillonPlay.latest().frame > frame, held);
  await page.keyboard.press("Escape");
  const end = await ended(drive);
  assert.equal(end.code, 0, end.output + end.errors);
  assert.match(end.output, /\nreloaded: watched\.(so|asi) at [\d.]+ s \(frame \d+\)\n/);
  assert.match(end.output, /\nplay: the new build of watched\.(so|asi) could not be loaded: /);
  assert.equal(read("watch.toml").match(/plug-in reloaded: watched/g).length, 2, read("watch.toml"));
  assert.deepEqual(page.problems, []);
  await page.close();
  const again = replay("watch.toml");
  assert.equal(again.status, 0, again.output);
});

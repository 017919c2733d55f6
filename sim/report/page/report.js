// The report page: reads the run's lines inlined above and shows the chart, the lanes, the
// timeline, the expectations and one frame at a time. Nothing is fetched.
"use strict";
(function () {
  const pageKinds = new Set(["scenario", "frame", "series", "expect", "end", "vehicle"]);
  // One run's lines, sorted by kind.
  function runOf(data) {
    const lines = data.lines;
    return { data, file: data.file, head: lines[0], end: lines[lines.length - 1],
             timeline: lines.filter((l) => !pageKinds.has(l.kind)),
             frames: lines.filter((l) => l.kind === "frame").sort((a, b) => a.frame - b.frame),
             series: lines.filter((l) => l.kind === "series"),
             vehicle: lines.filter((l) => l.kind === "vehicle"),
             expects: lines.filter((l) => l.kind === "expect") };
  }
  // A run of identical frames the page kept. Its state, HUD and calls (most of a long run's
  // bytes) are parsed when the page first asks for them.
  class KeptFrame {
    constructor(frame, repeat, text) { Object.assign(this, { kind: "frame", frame, repeat, text, parsed: null }); }
    get detail() { return (this.parsed ||= JSON.parse(this.text)); }
    get state() { return this.detail.state; }
    get hud() { return this.detail.hud; }
    get calls() { return this.detail.calls; }
  }
  const keptFrameStart = /^\{"kind":"frame","frame":(\d+),"repeat":(\d+),/;
  // A run's data as page.cpp writes it: '{"lines":[', then an events line a line, each but the
  // last followed by a comma, then '],"timelineLeftOut":...}'. Each line is read by itself; a
  // frame line, as the simulator writes it, only as far as its frame and repeat.
  function readData(id) {
    const text = document.getElementById(id).textContent;
    if (!text.startsWith('{"lines":[\n')) return JSON.parse(text); // null: no run to compare
    const pieces = text.split("\n");
    const data = JSON.parse('{"lines":[' + pieces[pieces.length - 1]);
    for (let i = 1; i < pieces.length - 1; ++i) {
      const line = pieces[i].endsWith(",") ? pieces[i].slice(0, -1) : pieces[i];
      const kept = keptFrameStart.exec(line);
      data.lines.push(kept ? new KeptFrame(Number(kept[1]), Number(kept[2]), line) : JSON.parse(line));
    }
    return data;
  }
  const a = runOf(readData("data"));
  const otherData = readData("compare");
  const b = otherData && runOf(otherData); // the run compared with, if any
  const { data, head, end, frames, series, expects } = a;
  const timeline = a.timeline;
  const frameCount = Math.max(1, end.frames, b ? b.end.frames : 0);
  const timeOf = (frame) => (frame * head.frameMs) / 1000;
  const frameAt = (t) => clampFrame(Math.ceil((t * 1000) / head.frameMs - 1e-9));
  const framesPerSecond = Math.max(1, Math.round(1000 / head.frameMs));
  function clampFrame(f) { return Math.min(frameCount - 1, Math.max(0, f)); }
  const el = (id) => document.getElementById(id);
  function add(parent, tag, text, className) {
    const node = document.createElement(tag);
    if (text !== undefined) node.textContent = text;
    if (className) node.className = className;
    parent.appendChild(node);
    return node;
  }

  // The time axis's labels in the unit of the span shown: hours, minutes, or within three
  // minutes seconds, written as a clock once the span shown reaches past a minute.
  function timeText(t, span, last) {
    if (span > 7200) return (t / 3600).toFixed(span > 36000 ? 1 : 2) + " h";
    if (span > 180) return (t / 60).toFixed(span > 1800 ? 0 : 1) + " min";
    const digits = span > 20 ? 1 : span > 2 ? 2 : 3;
    return last < 60 ? t.toFixed(digits) + " s" : clockText(t, digits);
  }
  // A time as people read it: "4.950 s" under a minute, "21:10.500" past one, "1:02:03.250" past an hour.
  function clockText(t, digits = 3) {
    if (t < 60 && digits === 3) return t.toFixed(3) + " s";
    const ms = Math.round(t * 1000), h = Math.floor(ms / 3600000), m = Math.floor(ms / 60000) % 60;
    const sec = ((ms % 60000) / 1000).toFixed(digits).padStart(digits + 3, "0");
    return (h ? h + ":" + String(m).padStart(2, "0") : String(m)) + ":" + sec;
  }
  const plainText = (s) => s.replace(/~n~|\n/g, " | ").replace(/~[a-z]~/g, "");

  // --- heading -----------------------------------------------------------------------------
  document.title = head.name + " - quillon-sim report";
  el("title").textContent = head.name + (head.description ? ": " + head.description : "");
  const reached = (e) => e.reached !== false; // an interrupted run never came to the rest
  const failed = expects.filter((e) => reached(e) && !e.held).length;
  const held = expects.filter((e) => reached(e) && e.held).length;
  const unreached = expects.length - failed - held;
  const outcome = el("outcome");
  outcome.textContent = (failed || end.pluginError ? "FAILED" : end.exit > 128 ? "interrupted" : "ok") + ", " +
    (expects.length ? held + " of " + expects.length + " expectations held" : "no expectations") +
    (unreached ? ", " + unreached + " not reached" : "") +
    " (" + timeOf(end.frames).toFixed(2) + " s in " + end.frames + " frames)" +
    (end.pluginError ? "; plug-in error " + end.pluginError : "");
  outcome.className = failed || end.pluginError ? "failed" : "ok";
  // Each failed or not-reached expectation at its first failing frame (the span's start when the
  // run did not say), in the order they happen.
  const failFrameOf = (e) => reached(e) && typeof e.failFrame === "number" ? clampFrame(e.failFrame) : frameAt(e.from);
  const failures = expects.filter((e) => !reached(e) || !e.held)
    .map((e) => ({ e, frame: failFrameOf(e) })).sort((a, b) => a.frame - b.frame || a.e.line - b.e.line);
  el("failures").hidden = !failures.length;
  for (const { e, frame } of failures) {
    const link = add(add(el("failure-list"), "li"), "a",
                     (reached(e) ? "FAILED" : "not reached") + " at " + clockText(timeOf(frame)) + " (frame " + frame +
                     "), line " + e.line + ": " + e.text + (reached(e) ? e.message ? " - " + e.message : "" : " - the run was interrupted before it"),
                     reached(e) ? "failed" : "unreached");
    link.href = "#frame-" + frame;
    link.dataset.frame = frame;
  }
  const said = ["Speed and reserve: the lowest and highest of each of " + series.length +
                " time slices."];
  if (end.detailEvery > 1)
    said.push("Frame detail (HUD, state and calls) is kept for " + end.detailFrames + " of " + end.frames +
              " frames, within the page's " + head.detailBudget / 1e6 + " MB budget: every frame a timeline line names," +
              " and elsewhere one frame in every " + end.detailEvery + ".");
  if (data.framesLeftOut) said.push(data.framesLeftOut + " runs of frames past the page's budget left out.");
  if (data.timelineLeftOut) said.push(data.timelineLeftOut + " timeline lines past the page's budget left out.");
  said.push("Identical frames in a row are kept once, with how many there were.");
  el("summarised").textContent = said.join(" ");

  // --- a second run: its panel beside the first, and the first frame where they differ ------
  // What of two kept frames differs: state (which of its values), calls, HUD.
  function differingParts(x, y) {
    const keys = [...new Set([...Object.keys(x.state), ...Object.keys(y.state)])];
    const state = keys.filter((k) => JSON.stringify(x.state[k]) !== JSON.stringify(y.state[k]));
    return [...(state.length ? ["state (" + state.join(", ") + ")"] : []),
            ...(JSON.stringify(x.calls) !== JSON.stringify(y.calls) ? ["calls"] : []),
            ...(JSON.stringify(x.hud) !== JSON.stringify(y.hud) ? ["HUD"] : [])];
  }
  // Walks both runs' kept frames together: the first frame both keep where they differ.
  function firstDifference() {
    for (let i = 0, j = 0; i < frames.length && j < b.frames.length;) {
      const x = frames[i], y = b.frames[j];
      const from = Math.max(x.frame, y.frame);
      if (from < Math.min(x.frame + x.repeat, y.frame + y.repeat)) {
        const parts = differingParts(x, y);
        if (parts.length) return { frame: from, parts };
      }
      if (x.frame + x.repeat <= y.frame + y.repeat) ++i; else ++j;
    }
    return null;
  }
  const difference = b && firstDifference();
  if (b) {
    const note = el("compare-note");
    note.hidden = false;
    add(note, "span", "A: " + a.file + " (" + head.name + ", " + end.frames + " frames), against B: " + b.file +
        " (" + b.head.name + ", " + b.end.frames + " frames). ");
    if (difference) {
      const link = add(note, "a", "They first differ at frame " + difference.frame + ", " + clockText(timeOf(difference.frame)) +
                       ": " + difference.parts.join(", ") + ".");
      link.href = "#frame-" + difference.frame;
      link.dataset.frame = difference.frame;
      link.id = "first-difference";
    } else {
      add(note, "span", end.frames === b.end.frames ? "Their frames are the same wherever both kept them."
                        : "Their frames are the same wherever both kept them; their lengths differ.");
    }
    if (end.detailEvery > 1 || b.end.detailEvery > 1)
      add(note, "span", " (Frame detail is kept for some frames only: the difference may begin earlier, after the frame before it both keep.)");
    // The panel again for B, beside A's.
    const view = el("frame-view");
    view.classList.add("compare");
    const [hudBox, detailBox] = view.children;
    const copies = [hudBox.cloneNode(true), detailBox.cloneNode(true)];
    for (const copy of copies)
      for (const node of [copy, ...copy.querySelectorAll("[id]")]) if (node.id) node.id += "-b";
    view.insertBefore(copies[0], detailBox);
    view.appendChild(copies[1]);
    add(hudBox, "p", "A: " + a.file, "run-name one-line");
    add(copies[0], "p", "B: " + b.file, "run-name one-line");
    for (const box of [hudBox, copies[0]]) box.prepend(box.lastChild);
  }

  // --- the frame shown -----------------------------------------------------------------------
  let current = 0;
  const listeners = [];
  function selectFrame(frame) {
    current = clampFrame(frame);
    el("scrubber").value = current;
    for (const listen of listeners) listen(current);
  }
  window.quillonReport = { selectFrame, frame: () => current, timeOf, frameAt,
                           detail: () => detailOf(current), laneLabels: () => laneLabels, laneNames: () => laneNames,
                           view: () => ({ frame: current, zoom: visible(), search: query.raw, mark: measureFrom,
                                          matches: matchTimes.length, measure: el("measure").textContent }),
                           search: (raw) => search(raw), measureFrom: (frame) => setMeasure(frame),
                           timeLabels: () => timeLabels,
                           // drawn before it returns (uPlot would otherwise draw on a microtask), so what
                           // laneLabels and timeLabels say next is this zoom's
                           zoom: (min, max) => plot.batch(() => plot.setScale("x", { min, max })) };

  // --- chart -------------------------------------------------------------------------------
  const xs = series.map((s) => (s.from + s.to) / 2);
  const kmh = (v) => (v === null || v === undefined ? null : v * 3.6);
  const speedHigh = series.map((s) => (s.speed ? kmh(s.speed[1]) : null));
  const speedLow = series.map((s) => (s.speed ? kmh(s.speed[0]) : null));
  const reserveHigh = series.map((s) => s.reserve[1]);
  const reserveLow = series.map((s) => s.reserve[0]);
  const fullSpan = Math.max(timeOf(frameCount), 1e-3);
  // With a run to compare, its highest speed and reserve on the same time axis, dashed.
  const chartData = !b ? [xs, speedHigh, speedLow, reserveHigh, reserveLow] : uPlot.join([
    [xs, speedHigh, speedLow, reserveHigh, reserveLow],
    [b.series.map((s) => (s.from + s.to) / 2), b.series.map((s) => (s.speed ? kmh(s.speed[1]) : null)),
     b.series.map((s) => s.reserve[1])]]);
  const chartXs = chartData[0];
  const chartEl = el("chart");
  const lanes = el("lanes");
  let plot = null;
  let timeLabels = []; // the time axis's labels as last drawn, for the tests

  function visible() {
    const x = plot.scales.x;
    return [x.min, x.max];
  }

  function wheelZoom(u) {
    u.over.addEventListener("wheel", (e) => {
      e.preventDefault();
      const [min, max] = visible();
      const span = max - min;
      if (e.shiftKey) {
        const shift = (span * Math.sign(e.deltaY || e.deltaX)) / 10;
        u.setScale("x", { min: min + shift, max: max + shift });
        return;
      }
      const at = u.posToVal(e.offsetX, "x");
      const factor = e.deltaY < 0 ? 0.8 : 1.25;
      const next = Math.min(fullSpan, Math.max(span * factor, head.frameMs / 1000 * 4));
      const left = at - ((at - min) / span) * next;
      u.setScale("x", { min: Math.max(0, left), max: Math.min(fullSpan, Math.max(0, left) + next) });
    }, { passive: false });
    let down = null;
    u.over.addEventListener("mousedown", (e) => { down = [e.clientX, e.clientY]; });
    u.over.addEventListener("click", (e) => {
      if (!down || Math.abs(e.clientX - down[0]) > 3) return; // a drag zooms instead
      const frame = frameAt(u.posToVal(e.offsetX, "x"));
      if (e.shiftKey) setMeasure(frame); else selectFrame(frame);
    });
  }

  // The search's matches, as ticks along the chart's top.
  function drawMatches(u) {
    const ctx = u.ctx;
    ctx.save();
    ctx.fillStyle = "#8a2be2";
    const [lo, hi] = visible();
    for (const t of matchTimes) {
      if (t < lo || t > hi) continue;
      ctx.fillRect(Math.round(u.valToPos(t, "x", true)) - 1, u.bbox.top, 2, 8 * (window.devicePixelRatio || 1));
    }
    ctx.restore();
  }

  // The frame shown, and the measured span, as elements over the chart and the lanes: moving
  // them redraws neither (a step of the scrubber must stay within a 60 Hz frame).
  const cursorEl = add(el("chart-section"), "div", undefined, "frame-cursor");
  const measureEl = add(el("chart-section"), "div", undefined, "measure-band");
  let overLeft = 0;
  function placeCursor() { // when the chart's size or scale changes
    if (!plot) return;
    const section = el("chart-section").getBoundingClientRect();
    const over = plot.over.getBoundingClientRect(), under = lanes.getBoundingClientRect();
    overLeft = over.left - section.left;
    for (const node of [cursorEl, measureEl]) {
      node.style.top = over.top - section.top + "px";
      node.style.height = under.bottom - over.top + "px";
    }
    moveCursor();
  }
  function moveCursor() {
    if (!plot) return;
    const [lo, hi] = visible();
    const xOf = (t) => overLeft + Math.min(plot.bbox.width / (window.devicePixelRatio || 1), Math.max(0, plot.valToPos(t, "x")));
    const t = timeOf(current);
    cursorEl.style.display = t < lo || t > hi ? "none" : "";
    cursorEl.style.transform = "translateX(" + (xOf(t) - 1) + "px)";
    measureEl.style.display = measureFrom === null ? "none" : "";
    if (measureFrom === null) return;
    const m = xOf(timeOf(measureFrom)), x = xOf(t);
    measureEl.style.transform = "translateX(" + Math.min(m, x) + "px)";
    measureEl.style.width = Math.abs(x - m) + "px";
  }

  // The cursor off the chart has no value to show (idx is null then): not "on foot".
  const speedValue = (u, v, si, idx) => idx == null || v === undefined ? "-" : v === null ? "on foot" : v.toFixed(0) + " km/h";
  const reserveValue = (u, v, si, idx) => idx == null || v == null ? "-" : v.toFixed(1);

  function makeChart() {
    const width = Math.max(320, chartEl.clientWidth || 900);
    plot = new uPlot({
      width, height: 300,
      // The whole run when uPlot ranges on its data (at first, and on a double-click); what a
      // zoom asks for otherwise, kept within the run.
      scales: { x: { time: false, range: (u, min, max) =>
                       min === chartXs[0] && max === chartXs[chartXs.length - 1] ? [0, fullSpan]
                                                                  : [Math.max(0, min), Math.min(fullSpan, max)] }, kmh: { range: (u, lo, hi) => [0, Math.max(50, hi * 1.05)] },
                pct: { range: [0, 105] } },
      axes: [
        { values: (u, splits) => { const [lo, hi] = visible(); return (timeLabels = splits.map((t) => timeText(t, hi - lo, hi))); } },
        { scale: "kmh", label: "speed (km/h)", size: laneNameRoom },
        { scale: "pct", side: 1, label: "reserve", grid: { show: false } },
      ],
      series: [
        { label: "time", value: (u, t) => (t == null ? "-" : clockText(t)) },
        { label: "speed, highest", scale: "kmh", stroke: "#2060c0", width: 1.5, value: speedValue },
        { label: "speed, lowest", scale: "kmh", stroke: "#7fa3dc", width: 1, value: speedValue },
        { label: "reserve, highest", scale: "pct", stroke: "#1e9e4a", width: 1.5, value: reserveValue },
        { label: "reserve, lowest", scale: "pct", stroke: "#86cf9d", width: 1, value: reserveValue },
        ...(b ? [
          { label: "B: speed, highest", scale: "kmh", stroke: "#c02060", width: 1.5, dash: [6, 4], spanGaps: true, value: speedValue },
          { label: "B: reserve, highest", scale: "pct", stroke: "#a07000", width: 1.5, dash: [6, 4], spanGaps: true, value: reserveValue },
        ] : []),
      ],
      bands: [{ series: [1, 2], fill: "rgba(32,96,192,0.15)" }, { series: [3, 4], fill: "rgba(30,158,74,0.15)" }],
      cursor: { drag: { x: true, y: false } },
      hooks: { draw: [drawMatches], setScale: [() => { drawLanes(); drawMinimap(); placeCursor(); keepView(); }],
               ready: [wheelZoom] },
    }, chartData, chartEl);
  }

  // --- lanes under the chart: settings file, status, banners, switch, actions, expectations --
  // Expectations that overlap in time get rows of their own: each goes in the first row free by its start.
  const expectRows = [];
  const expectRow = new Map();
  for (const e of [...expects].sort((a, b) => a.from - b.from || a.line - b.line)) {
    let row = expectRows.findIndex((rowEnd) => rowEnd < e.from);
    if (row < 0) row = expectRows.push(0) - 1;
    expectRows[row] = e.to;
    expectRow.set(e, row);
  }
  const laneNames = ["quillon.ini", "status text", "banners", "on / boost", "actions", "vehicle",
                     ...expectRows.map((_, i) => "expectations" + (i ? " " + (i + 1) : ""))];
  const laneHeight = 18;
  const laneFont = "11px 'DejaVu Sans', sans-serif";
  // The chart's left axis is as wide as the longest lane name needs, so no name is cut.
  const laneNameRoom = (function () {
    const ctx = document.createElement("canvas").getContext("2d");
    ctx.font = laneFont;
    return Math.max(50, Math.ceil(Math.max(...laneNames.map((n) => ctx.measureText(n).width))) + 12 - 30);
  })();
  // What drawLanes drew, for the tests: names [left, right], labelled marks [lane, left, right], labels
  // [lane, left, right, its mark's left], and the plot's [left, right].
  let laneLabels = {};
  const spans = laneNames.map(() => []); // [from, to, colour, label, frame, tooltip]
  const expectLane = laneNames.indexOf("expectations");
  (function collectLanes() {
    let iniFrom = 0, iniColour = null, iniLabel = "";
    for (const l of timeline) {
      const t = l.time;
      const seconds = typeof l.seconds === "number" ? l.seconds : 0;
      if (l.kind === "ini") {
        if (iniColour) spans[0].push([iniFrom, t, iniColour, iniLabel, l.frame]);
        iniFrom = t;
        iniColour = l.file === "missing" || l.file === "gone" ? "#d04040" : "#40a050";
        iniLabel = l.file;
        if (l.file === "read") spans[0].push([t, t, "#106020", "read", l.frame]);
      } else if (l.kind === "status") {
        spans[1].push([t, t + seconds, "#c08020", plainText(l.message || l.text), l.frame]);
      } else if (l.kind === "banner" || (l.kind === "switch" && l.message)) {
        spans[2].push([t, t + seconds, "#8050c0", plainText(l.message), l.frame]);
      }
      if (l.kind === "switch") spans[3].push([t, t, l.on ? "#1e7b34" : "#b3261e", l.on ? "on" : "off", l.frame]);
      if (l.kind === "action") spans[4].push([t, t, "#1d4f91", l.text.replace(/^[^:]*: /, ""), l.frame]);
    }
    if (iniColour) spans[0].push([iniFrom, fullSpan, iniColour, iniLabel, frameAt(iniFrom)]);
    for (const s of series) {
      if (s.boosting) spans[3].push([s.from, s.to, "rgba(208,128,0,0.6)", "", frameAt(s.from), "boosting"]);
      else if (s.on) spans[3].push([s.from, s.to, "rgba(30,123,52,0.25)", "", frameAt(s.from), "on"]);
    }
    const vehicleColours = { "dead": "#333", "on foot": "#8a8a8a", "in the air": "#3a8fd0", "not on all wheels": "#d07030" };
    for (const v of a.vehicle)
      spans[5].push([v.from, v.to, vehicleColours[v.state] || "#6a5acd", v.state, frameAt(v.from), "vehicle: " + v.state]);
    for (const e of expects) {
      const verdict = !reached(e) ? " not reached" : e.held ? " held" : " failed";
      spans[expectLane + expectRow.get(e)].push([e.from, e.to, !reached(e) ? "#9a9a9a" : e.held ? "#1e7b34" : "#b3261e",
        "line " + e.line + verdict, e.held ? frameAt(e.from) : failFrameOf(e),
        "line " + e.line + verdict + ": " + e.text + (e.message ? " - " + e.message : "")]);
    }
  })();

  const labelWidths = new Map(); // a lane label's width in laneFont: the same few labels recur all day
  function labelWidth(ctx, label) {
    let width = labelWidths.get(label);
    if (width === undefined) labelWidths.set(label, (width = ctx.measureText(label).width));
    return width;
  }
  function drawLanes() {
    if (!plot) return;
    const ratio = window.devicePixelRatio || 1;
    const cssWidth = chartEl.clientWidth || plot.width;
    lanes.style.height = laneHeight * spans.length + "px";
    lanes.width = Math.round(cssWidth * ratio);
    lanes.height = Math.round(laneHeight * spans.length * ratio);
    const ctx = lanes.getContext("2d");
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.clearRect(0, 0, cssWidth, laneHeight * spans.length);
    const left = plot.bbox.left / ratio, width = plot.bbox.width / ratio;
    const [min, max] = visible();
    const xOf = (t) => left + ((t - min) / (max - min)) * width;
    ctx.font = laneFont;
    ctx.textBaseline = "middle";
    laneLabels = { names: [], marks: [], all: [], labels: [], plot: [left, left + width] };
    spans.forEach((lane, i) => {
      const y = i * laneHeight;
      ctx.fillStyle = i % 2 ? "#f0f0ee" : "#e6e6e3";
      ctx.fillRect(left, y, width, laneHeight);
      ctx.fillStyle = "#444";
      ctx.textAlign = "right";
      ctx.fillText(laneNames[i], left - 6, y + laneHeight / 2);
      laneLabels.names.push([left - 6 - ctx.measureText(laneNames[i]).width, left - 6]);
      ctx.textAlign = "left";
      ctx.save();
      ctx.beginPath();
      ctx.rect(left, y, width, laneHeight);
      ctx.clip();
      const shown = [];
      for (const [from, to, colour, label] of lane) {
        const a = xOf(from), b = Math.max(xOf(to), a + 3);
        if (b < left || a > left + width) continue;
        ctx.fillStyle = colour;
        ctx.fillRect(a, y + 3, b - a, laneHeight - 6);
        laneLabels.all.push([i, a, b]);
        // a span's label stays on its bar; an instant's runs on to the next mark
        if (label) shown.push([a, label, to > from ? b : Infinity]), laneLabels.marks.push([i, a, b]);
      }
      // A label is written whole or not at all: where it fits before the next labelled mark and
      // the lane's end (over unlabelled bands, such as boosting's); the rest are read on hover.
      shown.sort((p, q) => p[0] - q[0]);
      let free = left;
      shown.forEach(([a, label, barEnd], k) => {
        let start = Math.max(a + 4, left + 2);
        const stop = Math.min(k + 1 < shown.length ? shown[k + 1][0] - 2 : Infinity, left + width - 2, barEnd - 2);
        // Over a day most marks lie a pixel apart: no label fits between them, measured or not.
        if (k + 1 < shown.length && (start < free || stop <= start)) return;
        const textWidth = labelWidth(ctx, label);
        // At the lane's end (a failure on the last frame), before the mark if it fits there.
        if (start + textWidth > stop && k + 1 === shown.length && a - 4 - textWidth >= Math.max(free, left + 2))
          start = a - 4 - textWidth;
        else if (start < free || start + textWidth > stop) return;
        ctx.fillStyle = "#222";
        ctx.fillText(label, start, y + laneHeight / 2);
        laneLabels.labels.push([i, start, start + textWidth, a, barEnd]);
        free = start + textWidth + 4;
      });
      ctx.restore();
    });
  }
  // The mark under the pointer: [lane index, its span], or null.
  function laneHit(e) {
    const ratio = window.devicePixelRatio || 1;
    const [min, max] = visible();
    const t = min + ((e.offsetX - plot.bbox.left / ratio) / (plot.bbox.width / ratio)) * (max - min);
    const index = Math.floor(e.offsetY / laneHeight);
    const lane = spans[index] || [];
    const near = (max - min) / 200 + 3 * (max - min) / (plot.bbox.width / ratio); // a mark is 3 px at least
    const hit = lane.find(([from, to]) => t >= from - near && t <= to + near);
    return { t, index, hit };
  }
  lanes.addEventListener("mousemove", (e) => {
    if (!plot) return;
    const { index, hit } = laneHit(e);
    lanes.title = hit ? laneNames[index] + ", " + clockText(hit[0]) + ": " + (hit[5] || hit[3]) : "";
  });
  lanes.addEventListener("click", (e) => {
    if (!plot) return;
    const { t, hit } = laneHit(e);
    const frame = hit ? hit[4] : frameAt(t);
    if (e.shiftKey) setMeasure(frame); else selectFrame(frame);
  });

  // --- a minimap of the whole run while zoomed: the window shown, a click to move it ----------
  const minimap = el("minimap");
  function drawMinimap() {
    if (!plot) return;
    const [lo, hi] = visible();
    const zoomed = lo > 1e-9 || hi < fullSpan - 1e-9;
    minimap.classList.toggle("zoomed", zoomed);
    if (!zoomed) return;
    const ratio = window.devicePixelRatio || 1, cssWidth = chartEl.clientWidth || plot.width, cssHeight = 32;
    minimap.width = Math.round(cssWidth * ratio);
    minimap.height = Math.round(cssHeight * ratio);
    const ctx = minimap.getContext("2d");
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    const left = plot.bbox.left / ratio, width = plot.bbox.width / ratio;
    const xOf = (t) => left + (t / fullSpan) * width;
    ctx.fillStyle = "#fff";
    ctx.fillRect(left, 0, width, cssHeight);
    const top = Math.max(50, ...speedHigh.filter((v) => v !== null));
    ctx.strokeStyle = "#2060c0";
    ctx.beginPath();
    series.forEach((s, i) => speedHigh[i] !== null && ctx.lineTo(xOf(xs[i]), cssHeight - 2 - (speedHigh[i] / top) * (cssHeight - 4)));
    ctx.stroke();
    ctx.fillStyle = "rgba(208,128,0,0.25)";
    ctx.strokeStyle = "#d08000";
    ctx.fillRect(xOf(lo), 0, Math.max(2, xOf(hi) - xOf(lo)), cssHeight);
    ctx.strokeRect(xOf(lo) + 0.5, 0.5, Math.max(2, xOf(hi) - xOf(lo)) - 1, cssHeight - 1);
  }
  minimap.addEventListener("click", (e) => {
    if (!plot) return;
    const ratio = window.devicePixelRatio || 1;
    const t = ((e.offsetX - plot.bbox.left / ratio) / (plot.bbox.width / ratio)) * fullSpan;
    const [lo, hi] = visible(), half = (hi - lo) / 2;
    const from = Math.min(Math.max(0, t - half), fullSpan - 2 * half);
    plot.setScale("x", { min: from, max: from + 2 * half });
  });

  // --- timeline and expectations, each line a link to its frame -----------------------------
  // Compared, both runs' lines in one list: a line in both once, the others marked A or B.
  const keyOf = (l) => l.frame + "|" + l.text;
  const inA = b && new Set(timeline.map(keyOf)), inB = b && new Set(b.timeline.map(keyOf));
  const shownTimeline = !b ? timeline.map((l) => [l, ""]) :
    [...timeline.map((l) => [l, inB.has(keyOf(l)) ? "  " : "A "]),
     ...b.timeline.filter((l) => !inA.has(keyOf(l))).map((l) => [l, "B "])]
      .sort((p, q) => p[0].time - q[0].time);
  // A day holds tens of thousands of lines: the list holds the rows in view and a screenful
  // either side, one line tall each, between two spacers that keep its whole scroll height.
  const list = el("timeline");
  const rowHeight = 18; // #timeline li's height
  const spacerAbove = add(list, "li", undefined, "spacer"), spacerBelow = add(list, "li", undefined, "spacer");
  for (const spacer of [spacerAbove, spacerBelow]) spacer.setAttribute("aria-hidden", "true");
  let listed = shownTimeline.map((_, i) => i); // the lines the search keeps, as indexes into shownTimeline
  let rowsFrom = 0; // listed[rowsFrom ..] are the rows built, in order after spacerAbove
  const builtRows = []; // their <li>s
  function timelineRow(i) {
    const [l, mark] = shownTimeline[listed[i]];
    const item = document.createElement("li");
    item.dataset.row = i;
    const link = add(item, "a", mark + clockText(l.time).padStart(10) + "  " + l.text,
                     (l.kind === "action" ? "action" : "") + (mark.trim() ? " run-" + mark.trim().toLowerCase() : ""));
    link.href = "#frame-" + l.frame;
    link.dataset.frame = l.frame;
    if (l.frame === current) link.classList.add("here");
    return item;
  }
  // Builds the rows the list shows now and lets go of the others; the rows still in view are
  // kept as they are (one of them may hold the focus).
  function showRows(top = list.scrollTop) {
    // (before the rows are built the list is as short as its spacers: at least its CSS max-height)
    const height = Math.max(list.clientHeight, 480);
    const margin = Math.ceil(height / rowHeight);
    const from = Math.max(0, Math.min(listed.length, Math.floor(top / rowHeight) - margin));
    const to = Math.max(from, Math.min(listed.length, Math.ceil((top + height) / rowHeight) + margin));
    if (from >= rowsFrom + builtRows.length || to <= rowsFrom) {
      for (const row of builtRows.splice(0)) row.remove();
      rowsFrom = from;
    }
    while (rowsFrom < from && builtRows.length) builtRows.shift().remove(), ++rowsFrom;
    while (rowsFrom + builtRows.length > to) builtRows.pop().remove();
    const above = [];
    for (let i = from; i < rowsFrom; ++i) above.push(timelineRow(i));
    spacerAbove.after(...above);
    builtRows.unshift(...above);
    rowsFrom = from;
    const below = [];
    for (let i = rowsFrom + builtRows.length; i < to; ++i) below.push(timelineRow(i));
    spacerBelow.before(...below);
    builtRows.push(...below);
    spacerAbove.style.height = from * rowHeight + "px";
    spacerBelow.style.height = (listed.length - to) * rowHeight + "px";
  }
  function markHere() { // the rows of the frame shown
    for (const row of builtRows) row.firstChild.classList.toggle("here", Number(row.firstChild.dataset.frame) === current);
  }
  list.addEventListener("scroll", () => showRows(), { passive: true });
  // Tab moves the focus a row on before the list's scroll is seen (a frame later, or more on a
  // busy machine): the rows around the focused one are built at once, so Tab never runs out.
  list.addEventListener("focusin", (e) => {
    const row = e.target.closest("li[data-row]");
    if (row) showRows(Math.max(0, (Number(row.dataset.row) + 0.5) * rowHeight - Math.max(list.clientHeight, 480) / 2));
  });
  if (data.timelineLeftOut) add(el("timeline-section"), "p", "... " + data.timelineLeftOut + " more lines not kept", "left-out");
  el("expectations-section").hidden = !expects.length;
  for (const e of expects) {
    const item = add(el("expectations"), "li");
    const verdict = !reached(e) ? "not reached: the run was interrupted before it"
                  : e.held ? "held" : "FAILED: " + (e.message || "");
    // The text says when ("at 1.000 s: ...", "from 2.5 to 3.5 s: ...").
    const link = add(item, "a", "line " + e.line + ", " + e.text + " - " + verdict,
                     !reached(e) ? "unreached" : e.held ? "held" : "failed");
    const frame = e.held ? frameAt(e.from) : failFrameOf(e);
    link.href = "#frame-" + frame;
    link.dataset.frame = frame;
  }
  document.addEventListener("click", (e) => {
    const link = e.target.closest("a[data-frame]");
    if (!link) return;
    e.preventDefault();
    selectFrame(Number(link.dataset.frame));
  });

  // --- scenario and settings ---------------------------------------------------------------
  const rows = [["name", head.name], ["file", head.source], ["duration", head.duration + " s"],
    ["frame", head.frameMs.toFixed(3) + " ms (" + frameCount + " frames run)"],
    ["resolution", head.width + " x " + head.height], ["start tick", head.startTick],
    ["quillon.ini at the start", head.ini !== null ? "given" : head.iniFile !== null ? "a copy of " + head.iniFile : "none"]];
  for (const [name, value] of rows) {
    const row = add(el("scenario"), "tr");
    add(row, "td", name);
    add(row, "td", String(value));
  }
  const reads = timeline.filter((l) => l.kind === "ini" && l.settings);
  if (!reads.length) add(el("settings"), "p", "quillon.ini was never read.");
  for (const l of reads) {
    const link = add(add(el("settings"), "p"), "a", "at " + l.time.toFixed(3) + " s, frame " + l.frame + ":");
    link.href = "#frame-" + l.frame;
    link.dataset.frame = l.frame;
    add(el("settings"), "pre", Object.entries(l.settings).map(([k, v]) =>
      k + " = " + (k === "activationKey" && end.keyNames && end.keyNames[v] ? end.keyNames[v] : v)).join("\n"), "settings");
  }

  // --- search and filter: words of a line's or call's text, kind:KIND (a timeline line's),
  // native:NAME (a call's); the timeline and the frame's calls keep what matches, and the chart
  // marks where: the lines' times and the kept frames with a matching call --------------------
  const callText = ([name, args, result, outs]) => name + "(" + args.map((v) => JSON.stringify(v)).join(", ") + ")" +
    (result === null ? "" : " -> " + JSON.stringify(result)) + (outs ? " out " + outs.join(", ") : "");
  function parseQuery(raw) {
    const q = { raw, words: [], kinds: [], natives: [] };
    for (const word of raw.toLowerCase().split(/\s+/).filter(Boolean)) {
      if (word.startsWith("kind:")) q.kinds.push(word.slice(5));
      else if (word.startsWith("native:")) q.natives.push(word.slice(7));
      else q.words.push(word);
    }
    q.any = q.words.length + q.kinds.length + q.natives.length > 0;
    return q;
  }
  const lineMatches = (l, q) => !q.natives.length && q.kinds.every((k) => l.kind.toLowerCase() === k) &&
    q.words.every((w) => l.text.toLowerCase().includes(w));
  const callMatches = (c, q) => !q.kinds.length && q.natives.every((n) => c[0].toLowerCase().includes(n)) &&
    (!q.words.length || q.words.every((w) => callText(c).toLowerCase().includes(w)));
  let query = parseQuery("");
  let matchTimes = [];
  function search(raw) {
    query = parseQuery(raw);
    let lines = 0, inFrames = 0;
    const times = [];
    listed = [];
    shownTimeline.forEach(([l], i) => {
      const hit = !query.any || lineMatches(l, query);
      if (hit) listed.push(i);
      if (hit && query.any) ++lines, times.push(l.time);
    });
    for (const row of builtRows.splice(0)) row.remove(); // rebuilt from the new list, from its top
    list.scrollTop = 0;
    showRows();
    if (query.natives.length || query.words.length)
      for (const f of frames)
        if (f.calls.some((c) => callMatches(c, query))) ++inFrames, times.push(timeOf(f.frame));
    matchTimes = query.any ? times.sort((x, y) => x - y) : [];
    el("search-note").textContent = !query.any ? "" : lines + " timeline line" + (lines === 1 ? "" : "s") + ", " +
      inFrames + " kept frame" + (inFrames === 1 ? "" : "s") + " with a matching call";
    if (el("search").value !== raw) el("search").value = raw;
    keepView();
    if (plot) plot.redraw(false, false);
    selectFrame(current);
  }
  let searchTimer = null;
  el("search").addEventListener("input", () => {
    clearTimeout(searchTimer);
    searchTimer = setTimeout(() => search(el("search").value), 120);
  });

  // --- measure: from a marked frame to the frame shown -----------------------------------------
  let measureFrom = null;
  function setMeasure(frame) {
    measureFrom = frame === null ? null : clampFrame(frame);
    showMeasure();
    keepView();
    moveCursor();
  }
  function showMeasure() {
    const out = el("measure");
    out.classList.toggle("set", measureFrom !== null);
    if (measureFrom === null) {
      out.textContent = "Shift+click the chart or the lanes, or press m, to measure from there to the frame shown";
      return;
    }
    const x = Math.min(measureFrom, current), y = Math.max(measureFrom, current);
    let steps = 0;
    for (const f of frames) { // boost steps in frames x+1 .. y, of those kept
      const overlap = Math.min(f.frame + f.repeat, y + 1) - Math.max(f.frame, x + 1);
      if (overlap > 0) steps += f.state.boostSteps * overlap;
    }
    const dx = detailOf(x), dy = detailOf(y);
    const signed = (v, digits) => (v >= 0 ? "+" : "−") + Math.abs(v).toFixed(digits);
    const speedOf = (d) => (d && d.state.speed !== null ? d.state.speed * 3.6 : null);
    const dSpeed = speedOf(dx) !== null && speedOf(dy) !== null ? signed(speedOf(dy) - speedOf(dx), 1) + " km/h" : "not known";
    const dReserve = dx && dy ? signed(dy.state.reserve - dx.state.reserve, 1) : "not known";
    out.textContent = "from " + clockText(timeOf(x)) + " to " + clockText(timeOf(y)) + ": Δt " +
      (timeOf(y) - timeOf(x)).toFixed(3) + " s, " + (y - x) + " frames, " + steps + " boost steps" +
      (end.detailEvery > 1 ? " (in the frames kept)" : "") + ", Δspeed " + dSpeed + ", Δreserve " + dReserve +
      " (m again: from here; Esc: none)";
  }

  // --- deep links: the fragment keeps the frame, the zoom, the search and the measure's mark ---
  function viewHash() {
    const parts = ["frame=" + current];
    if (plot) {
      const [lo, hi] = visible();
      if (lo > 1e-9 || hi < fullSpan - 1e-9) parts.push("zoom=" + Number(lo.toPrecision(10)) + "_" + Number(hi.toPrecision(10)));
    }
    if (query.any) parts.push("q=" + encodeURIComponent(query.raw));
    if (measureFrom !== null) parts.push("mark=" + measureFrom);
    return "#" + parts.join("&");
  }
  let hashTimer = null;
  function keepView() {
    clearTimeout(hashTimer);
    hashTimer = setTimeout(() => history.replaceState(null, "", viewHash()), 100);
  }
  // "#frame-N" (the page's own links) or "#frame=N&zoom=A_B&q=TEXT&mark=M".
  function readHash(hash) {
    const old = hash.match(/^#frame-(\d+)$/);
    if (old) return { frame: Number(old[1]) };
    const view = {};
    for (const part of hash.replace(/^#/, "").split("&")) {
      const [key, value = ""] = part.split("=");
      if (key === "frame" || key === "mark") view[key] = Number(value);
      else if (key === "zoom") view.zoom = value.split("_").map(Number);
      else if (key === "q") view.q = decodeURIComponent(value);
    }
    return view;
  }

  // --- one frame: its state, its calls, its HUD --------------------------------------------
  function detailOf(frame, kept = frames) {
    let lo = 0, hi = kept.length - 1, found = null;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      if (kept[mid].frame <= frame) { found = kept[mid]; lo = mid + 1; } else hi = mid - 1;
    }
    return found && frame < found.frame + found.repeat ? found : null;
  }

  // "frames 1024 and 1280 are": the kept frames either side of one that is not.
  function nearestKept(frame) {
    const before = frames.filter((f) => f.frame + f.repeat - 1 < frame).pop();
    const after = frames.find((f) => f.frame > frame);
    const names = [before && before.frame + before.repeat - 1, after && after.frame].filter((f) => f !== undefined);
    return names.length ? "frame" + (names.length > 1 ? "s " : " ") + names.join(" and ") + (names.length > 1 ? " are" : " is")
                        : "none is";
  }

  function showState(detail, frame, table, runEnd) {
    table.textContent = "";
    const rowsOf = detail ? [
      ["vehicle", detail.state.vehicle === null ? (detail.state.dead ? "dead" : "on foot") :
        detail.state.vehicle + " (" + detail.state.vehicleKind + (detail.state.inAir ? ", in the air" : "") +
        (detail.state.onAllWheels === false ? ", not on all wheels" : "") + (detail.state.dead ? ", dead" : "") + ")"],
      ["speed", detail.state.speed === null ? "-" : (detail.state.speed * 3.6).toFixed(1) + " km/h (" + detail.state.speed.toFixed(2) + " m/s)"],
      ["reserve", detail.state.reserve], ["plug-in", detail.state.on ? "on" : "off"],
      ["boost steps", detail.state.boostSteps], ["gauge fill", detail.state.gauge === null ? "not drawn" : detail.state.gauge + " px"],
      ["status text", detail.state.status ? plainText(detail.state.status) : "-"],
      ["quillon.ini", (detail.state.iniFound ? "present" : "missing") + (detail.state.iniRead ? ", read" : "")],
      ["pedals", (detail.state.throttle ? "throttle " : "") + (detail.state.brake ? "brake" : "") || "-"],
      ["pad controls held", detail.state.controls.join(", ") || "-"],
      ["same frames", detail.repeat > 1 ? detail.frame + " to " + (detail.frame + detail.repeat - 1) : "this one only"],
    ] : [["detail", runEnd.detailEvery > 1 ? "not kept: one frame in every " + runEnd.detailEvery +
          " is, here (" + nearestKept(frame) + ")" : "none kept"]];
    for (const [name, value] of rowsOf) {
      const row = add(table, "tr");
      add(row, "td", name);
      add(row, "td", String(value)).title = String(value); // cut to its cell: the whole on hover
    }
  }

  function showCalls(detail, list, note) {
    list.textContent = "";
    note.textContent = detail ? "(" + detail.calls.length + ", in order)" : "";
    if (!detail) return;
    for (const call of detail.calls)
      add(list, "li", callText(call), query.any && !callMatches(call, query) ? "filtered" : undefined);
  }

  listeners.push((frame) => {
    el("frame-label").textContent = frame + " of " + frameCount + ", " + timeOf(frame).toFixed(3) + " s";
    const detail = detailOf(frame);
    showState(detail, frame, el("state"), end);
    showCalls(detail, el("calls"), el("calls-note"));
    drawHud(el("hud"), detail, head);
    el("hud-note").textContent = detail ? "" : "no frame detail: the HUD is not known";
    if (b) {
      const other = detailOf(frame, b.frames);
      showState(other, frame, el("state-b"), b.end);
      showCalls(other, el("calls-b"), el("calls-note-b"));
      drawHud(el("hud-b"), other, b.head);
      el("hud-note-b").textContent = other ? "" : "no frame detail: the HUD is not known";
      // The rows that differ between the two, marked on both sides.
      const rowsA = el("state").rows, rowsB = el("state-b").rows;
      for (let i = 0; i < Math.max(rowsA.length, rowsB.length); ++i) {
        const differs = !rowsA[i] || !rowsB[i] || rowsA[i].cells[1].textContent !== rowsB[i].cells[1].textContent;
        rowsA[i]?.classList.toggle("differs", differs);
        rowsB[i]?.classList.toggle("differs", differs);
      }
    }
    markHere();
    if (measureFrom !== null) showMeasure();
    moveCursor();
    keepView();
  });

  const scrubber = el("scrubber");
  scrubber.max = frameCount - 1;
  scrubber.addEventListener("input", () => selectFrame(Number(scrubber.value)));
  const typing = (e) => e.target instanceof HTMLInputElement && (e.target.type === "text" || e.target.type === "search");
  window.addEventListener("keydown", (e) => {
    if (e.altKey || e.ctrlKey || e.metaKey || typing(e)) return;
    const step = { ArrowLeft: -1, ArrowRight: 1, ArrowDown: -1, ArrowUp: 1,
                   PageUp: framesPerSecond, PageDown: -framesPerSecond }[e.key];
    if (step !== undefined) selectFrame(current + step);
    else if (e.key === "Home") selectFrame(0);
    else if ((e.key === "n" || e.key === "p") && failures.length && !typing(e)) {
      const next = e.key === "n" ? failures.find((f) => f.frame > current)
                                 : [...failures].reverse().find((f) => f.frame < current);
      if (next) selectFrame(next.frame);
    }
    else if (e.key === "End") selectFrame(frameCount - 1);
    else if (e.key === "m") setMeasure(current);
    else if (e.key === "Escape" && measureFrom !== null) setMeasure(null);
    else return;
    e.preventDefault();
  }, true);

  makeChart();
  drawLanes();
  showRows();
  placeCursor();
  // The section's own layout settles later (a scrollbar appears, a heading wraps): follow it.
  new ResizeObserver(() => placeCursor()).observe(el("chart-section"));
  window.addEventListener("resize", () => {
    plot.setSize({ width: Math.max(320, chartEl.clientWidth), height: 300 });
    drawLanes();
    drawMinimap();
    placeCursor();
  });
  const asked = readHash(location.hash);
  if (asked.zoom && asked.zoom.length === 2 && asked.zoom.every(Number.isFinite))
    plot.setScale("x", { min: asked.zoom[0], max: asked.zoom[1] });
  if (Number.isFinite(asked.mark)) measureFrom = clampFrame(asked.mark);
  current = Number.isFinite(asked.frame) ? clampFrame(asked.frame) : difference ? difference.frame : 0;
  if (Number.isFinite(asked.mark)) showMeasure();
  if (asked.q) search(asked.q); else selectFrame(current);
})();

// The report page: reads the run's lines inlined above and shows the chart, the lanes, the
// timeline, the expectations and one frame at a time. Nothing is fetched.
"use strict";
(function () {
  const data = JSON.parse(document.getElementById("data").textContent);
  const pageKinds = new Set(["scenario", "frame", "series", "expect", "end"]);
  const head = data.lines[0];
  const end = data.lines[data.lines.length - 1];
  const timeline = data.lines.filter((l) => !pageKinds.has(l.kind));
  const frames = data.lines.filter((l) => l.kind === "frame").sort((a, b) => a.frame - b.frame);
  const series = data.lines.filter((l) => l.kind === "series");
  const expects = data.lines.filter((l) => l.kind === "expect");
  const frameCount = Math.max(1, end.frames);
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

  // Seconds, minutes or hours, as the span shown suits.
  function timeText(t, span) {
    if (span > 7200) return (t / 3600).toFixed(span > 36000 ? 1 : 2) + " h";
    if (span > 180) return (t / 60).toFixed(span > 1800 ? 0 : 1) + " min";
    return (span > 20 ? t.toFixed(1) : t.toFixed(2)) + " s";
  }
  // Where an expectation leads: a failed one to the first frame that failed, else its span's start.
  const expectFrame = (e) => (typeof e.failFrame === "number" ? clampFrame(e.failFrame) : frameAt(e.from));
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

  // --- the frame shown -----------------------------------------------------------------------
  let current = 0;
  const listeners = [];
  function selectFrame(frame) {
    current = clampFrame(frame);
    el("scrubber").value = current;
    for (const listen of listeners) listen(current);
  }
  window.quillonReport = { selectFrame, frame: () => current, timeOf, frameAt,
                           detail: () => detailOf(current), laneLabels: () => laneLabels,
                           timeLabels: () => timeLabels,
                           zoom: (min, max) => plot.setScale("x", { min, max }) };

  // --- chart -------------------------------------------------------------------------------
  const xs = series.map((s) => (s.from + s.to) / 2);
  const kmh = (v) => (v === null || v === undefined ? null : v * 3.6);
  const speedHigh = series.map((s) => (s.speed ? kmh(s.speed[1]) : null));
  const speedLow = series.map((s) => (s.speed ? kmh(s.speed[0]) : null));
  const reserveHigh = series.map((s) => s.reserve[1]);
  const reserveLow = series.map((s) => s.reserve[0]);
  const fullSpan = Math.max(timeOf(frameCount), 1e-3);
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
      selectFrame(frameAt(u.posToVal(e.offsetX, "x")));
    });
  }

  function drawCursor(u) {
    const x = Math.round(u.valToPos(timeOf(current), "x", true));
    const ctx = u.ctx;
    ctx.save();
    ctx.strokeStyle = "#d08000";
    ctx.lineWidth = 2;
    ctx.beginPath();
    ctx.moveTo(x, u.bbox.top);
    ctx.lineTo(x, u.bbox.top + u.bbox.height);
    ctx.stroke();
    ctx.restore();
  }

  function makeChart() {
    const width = Math.max(320, chartEl.clientWidth || 900);
    plot = new uPlot({
      width, height: 300,
      // The whole run when uPlot ranges on its data (at first, and on a double-click); what a
      // zoom asks for otherwise, kept within the run.
      scales: { x: { time: false, range: (u, min, max) =>
                       min === xs[0] && max === xs[xs.length - 1] ? [0, fullSpan]
                                                                  : [Math.max(0, min), Math.min(fullSpan, max)] }, kmh: { range: (u, lo, hi) => [0, Math.max(50, hi * 1.05)] },
                pct: { range: [0, 105] } },
      axes: [
        { values: (u, splits) => { const [a, b] = visible(); return (timeLabels = splits.map((t) => timeText(t, b - a))); } },
        { scale: "kmh", label: "speed (km/h)", size: laneNameRoom },
        { scale: "pct", side: 1, label: "reserve", grid: { show: false } },
      ],
      series: [
        { label: "time", value: (u, t) => (t === null ? "-" : timeText(t, fullSpan)) },
        { label: "speed, highest", scale: "kmh", stroke: "#2060c0", width: 1.5, value: (u, v) => (v === null ? "on foot" : v.toFixed(0) + " km/h") },
        { label: "speed, lowest", scale: "kmh", stroke: "#7fa3dc", width: 1, value: (u, v) => (v === null ? "on foot" : v.toFixed(0) + " km/h") },
        { label: "reserve, highest", scale: "pct", stroke: "#1e9e4a", width: 1.5, value: (u, v) => (v === null ? "-" : v.toFixed(1)) },
        { label: "reserve, lowest", scale: "pct", stroke: "#86cf9d", width: 1, value: (u, v) => (v === null ? "-" : v.toFixed(1)) },
      ],
      bands: [{ series: [1, 2], fill: "rgba(32,96,192,0.15)" }, { series: [3, 4], fill: "rgba(30,158,74,0.15)" }],
      cursor: { drag: { x: true, y: false } },
      hooks: { draw: [drawCursor], setScale: [() => drawLanes()], ready: [wheelZoom] },
    }, [xs, speedHigh, speedLow, reserveHigh, reserveLow], chartEl);
  }

  // --- lanes under the chart: settings file, status, banners, switch, actions, expectations --
  const laneNames = ["quillon.ini", "status text", "banners", "on / boost", "actions", "expectations"];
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
  const spans = [[], [], [], [], [], []]; // [lane, from, to, colour, label, frame]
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
      if (s.boosting) spans[3].push([s.from, s.to, "rgba(208,128,0,0.6)", "", frameAt(s.from)]);
      else if (s.on) spans[3].push([s.from, s.to, "rgba(30,123,52,0.25)", "", frameAt(s.from)]);
    }
    for (const e of expects)
      spans[5].push([e.from, e.to, !reached(e) ? "#9a9a9a" : e.held ? "#1e7b34" : "#b3261e",
                     "line " + e.line + (!reached(e) ? " not reached" : e.held ? " held" : " failed"), expectFrame(e)]);
  })();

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
    laneLabels = { names: [], marks: [], labels: [], plot: [left, left + width] };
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
        if (label) shown.push([a, label]), laneLabels.marks.push([i, a, b]);
      }
      // A label is written whole or not at all: where it fits before the next labelled mark and
      // the lane's end (over unlabelled bands, such as boosting's); the rest are read on hover.
      shown.sort((p, q) => p[0] - q[0]);
      let free = left;
      shown.forEach(([a, label], k) => {
        const start = Math.max(a + 4, left + 2);
        const stop = Math.min(k + 1 < shown.length ? shown[k + 1][0] - 2 : Infinity, left + width - 2);
        const textWidth = ctx.measureText(label).width;
        if (start < free || start + textWidth > stop) return;
        ctx.fillStyle = "#222";
        ctx.fillText(label, start, y + laneHeight / 2);
        laneLabels.labels.push([i, start, start + textWidth, a]);
        free = start + textWidth + 4;
      });
      const x = xOf(timeOf(current));
      ctx.fillStyle = "#d08000";
      ctx.fillRect(x - 1, y, 2, laneHeight);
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
    const hit = lane.find(([from, to]) => t >= from - (max - min) / 200 && t <= to + (max - min) / 200);
    return { t, index, hit };
  }
  lanes.addEventListener("mousemove", (e) => {
    if (!plot) return;
    const { index, hit } = laneHit(e);
    lanes.title = hit && hit[3] ? laneNames[index] + ", " + timeText(hit[0], fullSpan) + ": " + hit[3] : "";
  });
  lanes.addEventListener("click", (e) => {
    if (!plot) return;
    const { t, hit } = laneHit(e);
    selectFrame(hit ? hit[4] : frameAt(t));
  });

  // --- timeline and expectations, each line a link to its frame -----------------------------
  const timelineLinks = [];
  for (const l of timeline) {
    const item = add(el("timeline"), "li");
    const link = add(item, "a", l.time.toFixed(3).padStart(9) + "  " + l.text, l.kind === "action" ? "action" : "");
    link.href = "#frame-" + l.frame;
    link.dataset.frame = l.frame;
    timelineLinks.push(link);
  }
  if (data.timelineLeftOut) add(el("timeline"), "li", "... " + data.timelineLeftOut + " more lines not kept");
  for (const e of expects) {
    const item = add(el("expectations"), "li");
    const when = e.from === e.to ? e.from.toFixed(3) + " s" : e.from.toFixed(3) + "-" + e.to.toFixed(3) + " s";
    const verdict = !reached(e) ? "not reached: the run stopped before it was decided"
                  : e.held ? "held" : "FAILED: " + (e.message || "");
    const link = add(item, "a", "line " + e.line + ", " + when + ": " + e.text + " - " + verdict,
                     !reached(e) ? "unreached" : e.held ? "held" : "failed");
    link.href = "#frame-" + expectFrame(e);
    link.dataset.frame = expectFrame(e);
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
    add(el("settings"), "pre", Object.entries(l.settings).map(([k, v]) => k + " = " + v).join("\n"), "settings");
  }

  // --- one frame: its state, its calls, its HUD --------------------------------------------
  function detailOf(frame) {
    let lo = 0, hi = frames.length - 1, found = null;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      if (frames[mid].frame <= frame) { found = frames[mid]; lo = mid + 1; } else hi = mid - 1;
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

  function showState(detail, frame) {
    const table = el("state");
    table.textContent = "";
    const rowsOf = detail ? [
      ["vehicle", detail.state.vehicle === null ? (detail.state.dead ? "dead" : "on foot") :
        detail.state.vehicle + " (" + detail.state.vehicleKind + (detail.state.inAir ? ", in the air" : "") + ")"],
      ["speed", detail.state.speed === null ? "-" : (detail.state.speed * 3.6).toFixed(1) + " km/h (" + detail.state.speed + " m/s)"],
      ["reserve", detail.state.reserve], ["plug-in", detail.state.on ? "on" : "off"],
      ["boost steps", detail.state.boostSteps], ["gauge fill", detail.state.gauge === null ? "not drawn" : detail.state.gauge + " px"],
      ["status text", detail.state.status ? plainText(detail.state.status) : "-"],
      ["quillon.ini", (detail.state.iniFound ? "present" : "missing") + (detail.state.iniRead ? ", read" : "")],
      ["pedals", (detail.state.throttle ? "throttle " : "") + (detail.state.brake ? "brake" : "") || "-"],
      ["pad controls held", detail.state.controls.join(", ") || "-"],
      ["same frames", detail.repeat > 1 ? detail.frame + " to " + (detail.frame + detail.repeat - 1) : "this one only"],
    ] : [["detail", end.detailEvery > 1 ? "not kept: one frame in every " + end.detailEvery +
          " is, here (" + nearestKept(frame) + ")" : "none kept"]];
    for (const [name, value] of rowsOf) {
      const row = add(table, "tr");
      add(row, "td", name);
      add(row, "td", String(value));
    }
  }

  function showCalls(detail) {
    const list = el("calls");
    list.textContent = "";
    el("calls-note").textContent = detail ? "(" + detail.calls.length + ", in order)" : "";
    if (!detail) return;
    for (const [name, args, result, outs] of detail.calls)
      add(list, "li", name + "(" + args.map((a) => JSON.stringify(a)).join(", ") + ")" +
          (result === null ? "" : " -> " + JSON.stringify(result)) + (outs ? " out " + outs.join(", ") : ""));
  }

  listeners.push((frame) => {
    el("frame-label").textContent = frame + " of " + frameCount + ", " + timeOf(frame).toFixed(3) + " s";
    const detail = detailOf(frame);
    showState(detail, frame);
    showCalls(detail);
    drawHud(el("hud"), detail, head);
    el("hud-note").textContent = detail ? "" : "no frame detail: the HUD is not known";
    for (const link of timelineLinks) link.classList.toggle("here", Number(link.dataset.frame) === frame);
    if (plot) { plot.redraw(false, false); drawLanes(); }
  });

  const scrubber = el("scrubber");
  scrubber.max = frameCount - 1;
  scrubber.addEventListener("input", () => selectFrame(Number(scrubber.value)));
  window.addEventListener("keydown", (e) => {
    if (e.altKey || e.ctrlKey || e.metaKey) return;
    const step = { ArrowLeft: -1, ArrowRight: 1, ArrowDown: -1, ArrowUp: 1,
                   PageUp: framesPerSecond, PageDown: -framesPerSecond }[e.key];
    if (step !== undefined) selectFrame(current + step);
    else if (e.key === "Home") selectFrame(0);
    else if (e.key === "End") selectFrame(frameCount - 1);
    else return;
    e.preventDefault();
  }, true);

  makeChart();
  window.addEventListener("resize", () => { plot.setSize({ width: Math.max(320, chartEl.clientWidth), height: 300 }); drawLanes(); });
  selectFrame(Number((location.hash.match(/^#frame-(\d+)$/) || [])[1] || 0));
})();

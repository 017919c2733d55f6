// The play page: frames from quillon-sim play drawn as they come (the HUD with the report page's
// renderer, the panel from the frame's state), and the keyboard and the pad sent back to it.
"use strict";
(function () {
  const el = (id) => document.getElementById(id);
  const token = new URLSearchParams(location.search).get("token") || "";
  const socket = new WebSocket("ws://" + location.host + "/ws?token=" + encodeURIComponent(token));
  let head = null, latest = null, drawnFrame = null, state = { paused: false, stopped: "" };
  let ended = false, seq = 0, padIndex = null, padName = "", padButtons = [];
  const held = new Map(); // code -> key, for the keys down now
  // For the bench: when each input message went, and how long until a frame had seen it.
  const stats = { frames: 0, firstFrameAt: 0, lastFrameAt: 0, latencies: [], sent: new Map() };

  const send = (message) => socket.readyState === WebSocket.OPEN && socket.send(JSON.stringify(message));
  function input(message) {
    message.seq = ++seq;
    stats.sent.set(message.seq, performance.now());
    send(message);
  }

  function showStatus() {
    const status = el("status");
    status.className = ended ? "ended" : state.stopped ? "stopped" : state.paused ? "paused" : "";
    if (ended) return;
    status.textContent = state.stopped ? "stopped: " + state.stopped
      : !head ? "connecting…" : state.paused ? "paused (P goes on)" : "driving";
  }

  function showPanel(frame) {
    const s = frame.state;
    let vehicle = s.dead ? "dead" : "";
    if (s.vehicle === null) vehicle = vehicle ? vehicle + ", on foot" : "on foot";
    else vehicle = (vehicle ? vehicle + ", " : "") + s.vehicle + " (" + s.vehicleKind + ")" + (s.inAir ? ", in the air" : "");
    if (s.throttle) vehicle += " · throttle";
    if (s.brake) vehicle += " · brake";
    el("vehicle").textContent = vehicle;
    el("speed").textContent = s.speed === null ? "-" : (s.speed * 3.6).toFixed(0) + " km/h";
    el("reserve").textContent = s.reserve.toFixed(1);
    el("reserve-bar").value = s.reserve;
    el("switch").textContent = s.on ? "ON" : "off";
    el("switch").className = s.on ? "on" : "";
    el("settings").textContent = frame.settings;
    el("clock").textContent = frame.time.toFixed(2) + " s, frame " + frame.frame;
    document.title = "quillon-sim play: " + (head ? head.name : "") + " · Quillon " + (s.on ? "ON" : "off") +
      (s.boostSteps > 0 ? " · boosting" : "") + (state.paused ? " · paused" : "");
  }

  function draw() {
    if (latest && latest !== drawnFrame) {
      drawHud(el("hud"), latest, head);
      showPanel(latest);
      drawnFrame = latest;
    }
  }

  function addLine(line) {
    const item = document.createElement("li");
    item.textContent = line.time.toFixed(2) + " s  " + line.text;
    if (line.type === "reload") item.className = "reload";
    const list = el("timeline");
    const atEnd = list.scrollTop + list.clientHeight >= list.scrollHeight - 4;
    list.appendChild(item);
    while (list.children.length > 500) list.removeChild(list.firstChild);
    if (atEnd) list.scrollTop = list.scrollHeight;
  }

  const handlers = {
    start(m) {
      head = m;
      el("recording").textContent = m.recording ? "recording to " + m.recording : "";
      showStatus();
    },
    frame(m) {
      const now = performance.now();
      if (!stats.frames) stats.firstFrameAt = now;
      stats.lastFrameAt = now;
      ++stats.frames;
      for (const [n, at] of stats.sent)
        if (n <= m.seen) { stats.latencies.push(now - at); stats.sent.delete(n); }
      latest = m;
    },
    line: addLine,
    help(m) {
      el("help").replaceChildren(...m.lines.map((text) => {
        const p = document.createElement("p");
        p.textContent = text;
        return p;
      }));
    },
    state(m) {
      state = m;
      showStatus();
      if (latest) showPanel(latest);
    },
    end(m) {
      ended = true;
      el("status").textContent = "ended: " + m.text;
      showStatus();
    },
  };
  // What the pad did before the socket was open.
  socket.onopen = () => {
    if (padName) send({ kind: "padName", name: padName });
    padButtons.forEach((down, button) => down && input({ kind: "pad", button, down }));
  };
  socket.onmessage = (event) => {
    const message = JSON.parse(event.data);
    if (handlers[message.kind]) handlers[message.kind](message);
  };
  socket.onclose = () => {
    if (!ended) {
      ended = true;
      el("status").textContent = head ? "the drive is over (quillon-sim ended)"
        : "refused: this page's address is not the one quillon-sim play printed, or another page drives";
    }
    showStatus();
    el("end").disabled = true;
  };

  // Keys go to the drive as they are (repeats too); the browser keeps its own shortcuts with
  // Ctrl, Alt or Meta held.
  function key(event, down) {
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    event.preventDefault();
    if (down) held.set(event.code, event.key);
    else held.delete(event.code);
    input({ kind: "key", code: event.code, key: event.key, down, repeat: down && event.repeat });
  }
  window.addEventListener("keydown", (event) => key(event, true));
  window.addEventListener("keyup", (event) => key(event, false));
  // A key let go while another window has the keyboard is never heard: let it go on leaving.
  window.addEventListener("blur", () => {
    for (const [code, name] of held) input({ kind: "key", code, key: name, down: false, repeat: false });
    held.clear();
  });
  el("end").addEventListener("click", () => send({ kind: "end" }));

  // The first pad the browser sees is the player's: its buttons as they change (the drive
  // knows which mean something), and when it goes, the buttons it held are let go.
  function pollPad() {
    const pads = [...(navigator.getGamepads ? navigator.getGamepads() : [])].filter((p) => p && p.connected);
    const pad = pads.find((p) => p.index === padIndex) || pads[0] || null;
    if ((pad ? pad.index : null) !== padIndex) {
      padButtons.forEach((down, button) => down && input({ kind: "pad", button, down: false }));
      padButtons = [];
      padIndex = pad ? pad.index : null;
      el("pad").textContent = pad ? "pad: " + pad.id + (pad.mapping === "standard" ? "" : " (not the standard layout: A and D-pad right may be other buttons)")
        : "no pad seen (press a button on it)";
      padName = pad ? pad.id : "";
      send({ kind: "padName", name: padName });
    }
    if (!pad) return;
    pad.buttons.forEach((button, index) => {
      const down = button.pressed;
      if (down !== Boolean(padButtons[index])) {
        padButtons[index] = down;
        input({ kind: "pad", button: index, down });
      }
    });
  }

  function tick() {
    pollPad();
    draw();
    requestAnimationFrame(tick);
  }
  requestAnimationFrame(tick);
  el("hud").focus();

  window.quillonPlay = {
    latest: () => latest,
    shown: () => drawnFrame,
    status: () => el("status").textContent,
    padShown: () => el("pad").textContent,
    stats: () => ({ frames: stats.frames, seconds: (stats.lastFrameAt - stats.firstFrameAt) / 1000,
                    latencies: stats.latencies.slice() }),
    ended: () => ended,
  };
})();

// The HUD of one frame, drawn from the plug-in's draw calls; one renderer for every page that shows it.
// The HUD of one frame as --snapshot draws it (sim/pics/snapshot.cpp): the same backdrop,
// rectangles, fonts, colour codes, wrapping, outlines and feed area.
const hudFontProbes = new Map(); // a face's ascent and height at 100 px
function drawHud(canvas, detail, head) {
  const width = detail ? detail.state.width : head.width;
  const height = detail ? detail.state.height : head.height;
  if (canvas.width !== width || canvas.height !== height) { canvas.width = width; canvas.height = height; }
  const ctx = canvas.getContext("2d");
  const sky = ctx.createLinearGradient(0, 0, 0, height);
  const rgb = (r, g, b) => "rgb(" + r * 255 + "," + g * 255 + "," + b * 255 + ")";
  sky.addColorStop(0.0, rgb(0.27, 0.36, 0.48));
  sky.addColorStop(0.55, rgb(0.55, 0.60, 0.64));
  sky.addColorStop(0.56, rgb(0.42, 0.43, 0.45)); // the road
  sky.addColorStop(1.0, rgb(0.30, 0.30, 0.32));
  ctx.fillStyle = sky;
  ctx.fillRect(0, 0, width, height);
  if (!detail) return;
  const unit = (v) => Math.min(255, Math.max(0, v)) / 255;
  const rgba = (r, g, b, a) => ({ r: unit(r), g: unit(g), b: unit(b), a: unit(a) });
  const css = (c) => "rgba(" + c.r * 255 + "," + c.g * 255 + "," + c.b * 255 + "," + c.a + ")";
  for (const [x, y, w, h, r, g, b, a] of detail.hud.rects) {
    ctx.fillStyle = css(rgba(r, g, b, a));
    ctx.fillRect((x - w / 2) * width, (y - h / 2) * height, w * width, h * height);
  }
  const codes = { r: [224, 50, 50], g: [114, 204, 114], b: [93, 182, 229], y: [240, 200, 80],
    o: [255, 133, 85], p: [132, 102, 226], c: [139, 139, 139], m: [99, 99, 99], u: [0, 0, 0],
    w: [240, 240, 240] };
  // Lines of runs of one colour, split at "\n" and "~n~".
  function styledLines(text, base) {
    const lines = [[]];
    let colour = base, run = "";
    const flush = () => { if (run) lines[lines.length - 1].push({ text: run, colour }); run = ""; };
    for (let i = 0; i < text.length; ++i) {
      if (text[i] === "~" && i + 2 < text.length && text[i + 2] === "~") {
        const code = text[i + 1];
        if (code === "n") { flush(); lines.push([]); i += 2; continue; }
        if (code === "s" || codes[code]) {
          flush();
          colour = code === "s" ? base : Object.assign(rgba(...codes[code], 255), { a: base.a });
          i += 2;
          continue;
        }
      }
      if (text[i] === "\n") { flush(); lines.push([]); continue; }
      run += text[i];
    }
    flush();
    return lines;
  }
  const fonts = { 1: "italic {} 'DejaVu Serif'", 2: "{} 'DejaVu Sans Mono'", 4: "{} 'DejaVu Sans Condensed'",
    6: "{} 'DejaVu Sans Condensed'", 7: "bold {} 'DejaVu Serif'" };
  // A font whose line is lineHeight tall, as cairo's extents make it; its ascent.
  function selectFont(font, lineHeight) {
    const face = fonts[font] || "{} 'DejaVu Sans'";
    let probe = hudFontProbes.get(face); // measured once a page: a probe costs more than the text
    if (!probe) {
      ctx.font = face.replace("{}", "100px");
      const metrics = ctx.measureText("Hg");
      probe = { ascent: metrics.fontBoundingBoxAscent, height: metrics.fontBoundingBoxAscent + metrics.fontBoundingBoxDescent };
      hudFontProbes.set(face, probe);
    }
    ctx.font = face.replace("{}", (100 * lineHeight) / probe.height + "px");
    return (probe.ascent * lineHeight) / probe.height;
  }
  const lineWidth = (line) => line.reduce((w, run) => w + ctx.measureText(run.text).width, 0);
  function wrapLines(lines, maxWidth) {
    const wrapped = [];
    for (const line of lines) {
      let current = [];
      for (const run of line) {
        let start = 0;
        while (start < run.text.length) {
          let stop = run.text.indexOf(" ", start + 1);
          if (stop < 0) stop = run.text.length;
          const candidate = current.concat([{ text: run.text.slice(start, stop), colour: run.colour }]);
          if (current.length && lineWidth(candidate) > maxWidth) {
            wrapped.push(current);
            const skip = run.text[start] === " " ? 1 : 0;
            current = [{ text: run.text.slice(start + skip, stop), colour: run.colour }];
          } else current = candidate;
          start = stop;
        }
      }
      wrapped.push(current);
    }
    return wrapped;
  }
  function drawLines(lines, x, top, lineHeight, ascent, centre, style) {
    lines.forEach((line, i) => {
      let pen = centre ? x - lineWidth(line) / 2 : x;
      const baseline = top + i * lineHeight + ascent;
      for (const run of line) {
        if (style && style.shadow[0] > 0) {
          ctx.fillStyle = css(rgba(...style.shadow.slice(1)));
          ctx.fillText(run.text, pen + style.shadow[0], baseline + style.shadow[0]);
        }
        if (style && style.edge[0] > 0) {
          ctx.strokeStyle = css(rgba(...style.edge.slice(1)));
          ctx.lineWidth = 2 * style.edge[0];
          ctx.strokeText(run.text, pen, baseline);
        }
        ctx.fillStyle = css(run.colour);
        ctx.fillText(run.text, pen, baseline);
        pen += ctx.measureText(run.text).width;
      }
    });
  }
  ctx.textBaseline = "alphabetic";
  ctx.textAlign = "left";
  ctx.fontKerning = "none"; // cairo's text calls place glyphs without kerning
  const characterHeightPerScale = 0.066;
  for (const text of detail.hud.texts) {
    const lineHeight = Math.max(1, text.scale[1] * characterHeightPerScale * height);
    const ascent = selectFont(text.font, lineHeight);
    const base = rgba(...text.colour);
    const wrapWidth = Math.max(1, (text.wrap[1] - text.wrap[0]) * width);
    drawLines(wrapLines(styledLines(text.text, base), wrapWidth), text.x * width, text.y * height,
              lineHeight, ascent, text.centre, text);
  }
  // The feed at the lower left, above the map; newest at the bottom.
  const left = 0.012 * width, boxWidth = 0.2 * width, padding = 0.008 * height;
  const lineHeight = 0.024 * height;
  let bottom = 0.74 * height;
  for (const post of detail.hud.feed.slice().reverse()) {
    const ascent = selectFont(0, lineHeight);
    const lines = wrapLines(styledLines(post, rgba(240, 240, 240, 255)), boxWidth - 2 * padding);
    const boxHeight = lines.length * lineHeight + 2 * padding;
    const top = bottom - boxHeight;
    ctx.fillStyle = "rgba(0,0,0,0.72)";
    ctx.fillRect(left, top, boxWidth, boxHeight);
    drawLines(lines, left + padding, top + padding, lineHeight, ascent, false, null);
    bottom = top - padding;
  }
}

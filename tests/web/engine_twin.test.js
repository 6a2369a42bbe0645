// The page's voice engine against the processor's, through the enginedump
// tool: the same phrase from the same table and snapshot gives the same sound.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { loadModel, run } = require("./model.js");

const { core, shapes } = loadModel();
const TOL = 1e-6;

// Snapshot: material, decay, exciter, hard, inc, iContact, iBuzz, iMount,
// iGlide, iCouple, iSymp, iSlice, mono, glide, ring, vary.
const SNAPSHOT = [2, 0.5, 0, 0.6, 1, 0.5, 0.4, 0.6, 0.5, 0.4, 0.5, 0.5, 0, 0, 0, 0.3];

const PHRASES = {
  // Mallet, pluck and bow notes, one bowed softly and one below C3, where the
  // bow's pressure follows the pitch (the mallet run sets off knock trains),
  // the pedal held over a release, a bend.
  polyphonic: [[0, "on", 60, 0.9], [300, "on", 48, 1], [600, "on", 52, 1], [900, "on", 55, 1], [1500, "param", 2, 1], [1500, "on", 64, 0.7], [3000, "sustain", 1],
    [3500, "off", 60, 0.5], [4100, "param", 2, 2], [4100, "on", 67, 0.8], [4200, "on", 38, 0.9], [4300, "on", 71, 0.3], [6000, "bend", 1.5],
    [8000, "off", 67, 0.3], [9000, "sustain", 0], [10000, "off", 64, 0.9], [10500, "param", 2, 0],
    [10500, "on", 72, 0.6]],
  // Legato with portamento: the second note moves the voice, the release falls back.
  legato: [[0, "param", 12, 2], [0, "param", 13, 0.3], [0, "on", 55, 0.8], [2000, "on", 62, 0.8],
    [5000, "bend", -2], [6000, "off", 62, 0.5], [9000, "off", 55, 0.5]],
  // Mono retrigger with ring-out; a new table morphs in and the material and decay change.
  retrigger: [[0, "param", 12, 1], [0, "param", 14, 1], [0, "on", 50, 0.9], [1000, "on", 57, 0.6],
    [2500, "table"], [3000, "off", 57, 0.5], [4000, "param", 0, 7], [6000, "param", 1, 0.2],
    [7000, "off", 50, 0.5]],
  // Eighteen quick notes: the last two steal the quietest voices; then panic and a new note.
  stealing: Array.from({ length: 18 }, (_, i) => [200 * i, "on", 40 + 3 * i, 0.3 + 0.035 * i])
    .concat([[4000, "off", 43, 0.5], [5000, "on", 100, 1], [8000, "panic"], [9000, "on", 60, 0.7]]),
  // At 96 kHz in slices of 48: the per-slice steps scaled to the slice's length
  // in time, the sympathy bus read 2.67 ms back; a chord, a morph, a knock train.
  shortSlices: [[0, "on", 48, 1], [0, "on", 55, 0.9], [500, "on", 64, 0.8], [3000, "table"],
    [7000, "off", 55, 0.5], [12000, "on", 67, 1]]
};

// Rate and longest slice per phrase: 48 kHz and 128 unless given.
const OPTIONS = { shortSlices: { rate: 96000, slice: 48 } };

const TABLE = { shape: 1, geo: 0.4, pos: 0.3, tune: true, imperf: 0.15, rho: 0.228, bright: 0.2, grain: 4 };
const NEW_TABLE = { shape: 3, geo: 0.7, pos: 0.6, tune: false, imperf: 0.3, rho: 0.12, bright: 0.35, grain: 12 };

function tableText(table) {
  const line = (a) => Array.from(a, String).join(" ");
  return [String(table.strange), line(table.ratio), line(table.gi), line(table.gl), line(table.gr)].join("\n");
}

function phraseText(table, newTable, events, { rate, slice }) {
  const event = (e) => `at ${e.join(" ")}` + (e[1] === "table" ? ` ${tableText(newTable)}` : "");
  return [`rate ${rate}`, `p ${SNAPSHOT.join(" ")}`, `table ${tableText(table)}`, `length ${rate / 4}`,
    `slice ${slice}`, ...events.map(event)].join("\n") + "\n";
}

// The same driver as the tool: slices of at most `slice` samples, split at events.
function renderPage(table, newTable, events, { rate, slice }) {
  const LENGTH = rate / 4;
  const engine = new core.Engine();
  engine.p.set(SNAPSHOT);
  engine.reset(rate);
  engine.setTable(table);
  const left = new Float64Array(LENGTH), right = new Float64Array(LENGTH);
  const l = new Float64Array(slice), r = new Float64Array(slice);
  let pos = 0;
  const renderTo = (to) => {
    while (pos < to) {
      const n = Math.min(slice, to - pos);
      engine.process(l, r, n);
      left.set(l.subarray(0, n), pos);
      right.set(r.subarray(0, n), pos);
      pos += n;
    }
  };
  for (const [at, kind, a, b] of events) {
    renderTo(at);
    if (kind === "on") engine.noteOn(a, b);
    else if (kind === "off") engine.noteOff(a, b);
    else if (kind === "sustain") engine.sustain(a !== 0);
    else if (kind === "bend") engine.bend(a);
    else if (kind === "table") engine.setTable(newTable);
    else if (kind === "panic") engine.panic();
    else engine.p[a] = b;
  }
  renderTo(LENGTH);
  return { left, right, engine };
}

for (const [name, events] of Object.entries(PHRASES)) {
  test(`${name} phrase: the page's engine renders the processor's samples`, (t) => {
    const options = { rate: 48000, slice: 128, ...OPTIONS[name] };
    const table = shapes.build(TABLE), newTable = shapes.build(NEW_TABLE);
    const lines = run("QOR_ENGINEDUMP", [], phraseText(table, newTable, events, options)).trim().split("\n");
    const snapshot = lines.pop().split(" ");
    assert.equal(lines.length, options.rate / 4);
    assert.equal(snapshot.shift(), "snapshot");
    const page = renderPage(table, newTable, events, options);
    let worst = 0, at = 0, peak = 0;
    lines.forEach((line, i) => {
      const [l, r] = line.split(" ").map(Number);
      const d = Math.max(Math.abs(page.left[i] - l), Math.abs(page.right[i] - r));
      peak = Math.max(peak, Math.abs(l), Math.abs(r));
      if (!(d <= worst)) {
        worst = d;
        at = i;
      }
    });
    const [l, r] = lines[at].split(" ").map(Number);
    assert.ok(worst <= TOL, `largest difference ${worst} at sample ${at} (slice ${Math.floor(at / options.slice)}): ` +
      `page ${page.left[at]} ${page.right[at]}, engine ${l} ${r}`);
    assert.ok(peak > 0.01, `the phrase is audible (peak ${peak})`);

    // The display snapshot after the last slice, as floats.
    const ours = page.engine.snapshot(0, new Float32Array(snapshot.length));
    assert.equal(ours.length, core.VIZ_HEAD + core.NV * (2 + core.L));
    assert.ok(ours[1] > 0, "voices still sound at the end");
    ours.forEach((v, i) => {
      const e = Math.fround(Number(snapshot[i]));
      assert.ok(Math.abs(v - e) <= 1e-6 * Math.max(1, Math.abs(e)), `snapshot[${i}]: page ${v}, engine ${e}`);
    });
    t.diagnostic(`largest difference ${worst} at sample ${at}; peak ${peak}`);
  });
}

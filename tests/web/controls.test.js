// The page's control rules (controls.js) in node: value texts, typed values,
// steps, drags, stored settings and learn messages, and the page's texts
// against the processor's own value texts through paramdump --texts.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const { loadModel, run } = require("./model.js");

const quorlithControls = require(path.join(__dirname, "..", "..", "web", "js", "controls.js"));
const { core, shapes } = loadModel();
const R = quorlithControls(core, shapes);

// Page values with the given object, material and exciter.
const ctx = (shape = 0, material = 2, exciter = 0) => ({ shape, material, exciter });
const KOCH = ctx(5), BOW = ctx(0, 2, 2), PLUCK = ctx(0, 2, 1);

// What a typed text finally sets, as the value editor does it: nothing (null)
// unless finite, then clamped and mapped.
function typed(id, text, P = ctx()) {
  const v = R.parse(id, text, P);
  if (typeof v !== "number" || !isFinite(v)) return null;
  return R.snap(id, R.clampTo(id, v), P);
}

test("value texts of every kind of control", () => {
  const cases = [
    ["decay", 0.5, ctx(), "8.0 s"], ["decay", 1, ctx(0, 11), "160.0 s"], ["decay", 0, ctx(0, 10), "0.1 s"],
    ["micClose", 0.707, ctx(), "0.0"], ["micClose", 0.5, ctx(), "-6.0"], ["micAmb", 1, ctx(), "6.0"],
    ["mic2m", 0.0199, ctx(), "off"], ["micAud", 0, ctx(), "off"], ["micAud", 0.02, ctx(), "-61.9"],
    ["hall", 0, ctx(), "0.30 s"], ["hall", 1, ctx(), "12.00 s"], ["hall", 0.575, ctx(), "2.50 s"],
    ["dark", 0.5, ctx(), "0.50"],
    ["vol", 0.125, ctx(), "12%"], ["vol", 0.375, ctx(), "38%"], ["vol", 0.7, ctx(), "70%"],
    ["width", 0.0099, ctx(), "mono"], ["width", 0.0625, ctx(), "12%"], ["width", 1, ctx(), "200%"],
    ["pan", 0, ctx(), "L 100"], ["pan", 0.25, ctx(), "L 50"], ["pan", 0.5, ctx(), "C"],
    ["pan", 0.75, ctx(), "R 50"], ["pan", 1, ctx(), "R 100"],
    ["geo", 0.125, ctx(), "2.12"], ["geo", 0.111, ctx(), "2.00"], ["geo", 0.5, ctx(1), "4.50"],
    ["geo", 0.5, ctx(4), "7.00"], ["geo", 0.5, KOCH, "2"], ["geo", 1, KOCH, "3"], ["geo", 0.5, ctx(6), "0.50"],
    ["geo", 0.5, ctx(7), "0.75"],
    ["pos", 0.3, ctx(), "30%"], ["imperf", 0.15, ctx(), "15%"], ["vary", 0.15, ctx(), "15%"],
    ["bodyMix", 0.3, ctx(), "30%"],
    ["hard", 0.2, ctx(), "soft"], ["hard", 0.33, ctx(), "medium"], ["hard", 0.66, ctx(), "hard"],
    ["hard", 0.2, PLUCK, "finger"], ["hard", 0.5, PLUCK, "nail"], ["hard", 0.9, PLUCK, "pick"],
    ["hard", 0.6, BOW, "60%"],
    ["inc", 1, ctx(), "100"], ["iSlice", 0.125, ctx(), "12"], ["iContact", 0.5, ctx(), "50"],
    ["glide", 1, ctx(), "2.00 s"], ["glide", 0, ctx(), "0.00 s"],
    ["velCurve", 0.3, ctx(), "soft 30%"], ["velCurve", 0.4, ctx(), "linear"], ["velCurve", 0.6, ctx(), "linear"],
    ["velCurve", 0.61, ctx(), "hard 61%"],
    ["bendRange", 2, ctx(), "2 st"], ["bendRange", 24, ctx(), "24 st"],
  ];
  for (const [id, v, P, text] of cases) assert.equal(R.text(id, v, P), text, `${id} at ${v}`);
});

test("typed values: each control's rule, clamped and mapped; non-numbers change nothing", () => {
  const near = (a, b) => a !== null && Math.abs(a - b) < 1e-9;
  const cases = [
    ["vol", "50", 0.5], ["vol", "  50 %", 0.5], ["vol", "150", 1], ["vol", "abc", null], ["vol", "", null],
    ["vol", "Infinity", null], ["vol", "1e400", null],
    ["micClose", "off", 0], ["micClose", "OFF dB", 0], ["micClose", "-6", Math.sqrt(Math.pow(10, -0.3) / 2)],
    ["micClose", "60", 1],
    ["decay", "8", 0.5], ["decay", "8 s", 0.5], ["decay", "-1", null], ["decay", "0", null],
    ["hall", "0.3", 0], ["hall", "12", 1], ["dark", "0.3", 0.3],
    ["width", "mono", 0], ["width", "100", 0.5], ["width", "-5", 0],
    ["pan", "C", 0.5], ["pan", " c ", 0.5], ["pan", "L 50", 0.25], ["pan", "l50", 0.25], ["pan", "R 50", 0.75],
    ["pan", "-50", 0.25], ["pan", "+50", 0.75], ["pan", "R 300", 1], ["pan", "L -50", 0.25], ["pan", "left", null],
    ["geo", "2.125", 0.125], ["hard", "60", 0.6], ["inc", "25", 0.25], ["iBuzz", "7", 0.07],
    ["glide", "2", 1], ["glide", "-1", 0], ["velCurve", "70", 0.7],
    ["bendRange", "3.4", 3], ["bendRange", "0", 1], ["bendRange", "99", 24],
  ];
  for (const [id, text, want] of cases) {
    const got = typed(id, text);
    if (want === null) assert.equal(got, null, `${id} "${text}"`);
    else assert.ok(near(got, want), `${id} "${text}" gave ${got}, want ${want}`);
  }
  // Typing -6 into a microphone reads -6.0 afterwards.
  assert.equal(R.text("micAud", typed("micAud", "-6"), ctx()), "-6.0");
  // Koch geometry snaps to thirds; each object has its own inverse.
  assert.equal(typed("geo", "1.4", KOCH), 1 / 3);
  assert.equal(typed("geo", "2", KOCH), 2 / 3);
  const inverse = [["3.25", 0.25, 0], ["3.1", 0.3, 1], ["1.5", 0.25, 2], ["1.5", 0.25, 3], ["7", 0.5, 4],
    ["0.5", 0.5, 6], ["0.75", 0.5, 7]];
  for (const [text, want, shape] of inverse) assert.ok(near(typed("geo", text, ctx(shape)), want), `${shape}`);
});

test("labels follow the object and the exciter", () => {
  assert.deepEqual(shapes.SHAPES.map((s, i) => [R.geoLabel(ctx(i)), R.posLabel(ctx(i))]), [
    ["Dimensions", "Strike angle"], ["Dimensions", "Strike depth"], ["Aspect", "Strike point"],
    ["Aspect", "Seam distance"], ["Length", "Edge to middle"], ["Iterations", "Centre to tip"],
    ["Curvature term", "Centre to edge"], ["Dimension", "End to middle"],
  ]);
  assert.deepEqual([0, 1, 2].map((e) => R.hardLabel(ctx(0, 2, e))), ["Mallet hardness", "Pick hardness", "Bow pressure"]);
  assert.deepEqual([0, 1, 2, 3, 4, 5, 6, 7].map((s) => R.resetValue("geo", ctx(s))),
    [1 / 9, 2 / 7, 0.25, 0.25, 0.4, 1, 0, 0.6]);
  assert.equal(R.resetValue("vol", ctx()), 0.7);
  assert.equal(R.resetValue("bendRange", ctx()), 2);
});

test("keys and drags move by the control's steps", () => {
  // [id, P, key, shift, from, to]
  const cases = [
    ["vol", ctx(), "ArrowRight", false, 0.5, 0.51], ["vol", ctx(), "ArrowUp", true, 0.5, 0.501],
    ["vol", ctx(), "ArrowDown", false, 0.5, 0.49], ["vol", ctx(), "PageUp", false, 0.5, 0.6],
    ["vol", ctx(), "PageDown", true, 0.5, 0.49], ["vol", ctx(), "Home", false, 0.5, 0],
    ["vol", ctx(), "End", false, 0.5, 1], ["vol", ctx(), "ArrowRight", false, 1, 1],
    ["bendRange", ctx(), "ArrowRight", false, 2, 3], ["bendRange", ctx(), "ArrowRight", true, 2, 2],
    ["bendRange", ctx(), "PageDown", false, 12, 2], ["bendRange", ctx(), "Home", false, 12, 1],
    ["geo", KOCH, "ArrowRight", false, 1 / 3, 2 / 3], ["geo", KOCH, "ArrowRight", true, 1 / 3, 1 / 3],
    ["geo", ctx(), "ArrowLeft", false, 0.5, 0.49],
  ];
  for (const [id, P, key, shift, from, to] of cases) {
    const s = R.step(id, P) / (shift ? 10 : 1);
    const v = R.keyValue(key, from, s, R.range(id));
    const t = core.clamp(R.position(id, v), 0, 1);
    const r = R.range(id);
    const got = R.snap(id, r[0] + (r[1] - r[0]) * t, P);
    assert.ok(Math.abs(got - to) < 1e-12, `${id} ${key}${shift ? "+Shift" : ""} from ${from}: ${got}`);
  }
  assert.equal(R.keyValue("a", 0.5, 0.01, [0, 1]), null);
  assert.equal(R.keyValue("Enter", 0.5, 0.01, [0, 1]), null);
  // Half a track moves 0.5, a quarter of that with Shift; beyond the end stops there.
  assert.equal(R.dragPosition(0.3, 100, 200, false, [0, 1]), 0.8);
  assert.equal(R.dragPosition(0.3, 100, 200, true, [0, 1]), 0.425);
  assert.equal(R.dragPosition(2, 230, 460, false, [1, 24]), 0.5 + 1 / 23);
  assert.ok(R.dragPosition(0.3, 1000, 200, false, [0, 1]) > 1);
  // Track lengths in pointer pixels: Chromium draws the rect zoomed (185 px at
  // 1.5 -> 277.5), WebKitGTK reports it unzoomed (77.6 at 1.3, measured).
  const lengths = [[277.5, 185, 1.5, 277.5], [77.6, 77, 1.3, 100.88], [120, 120, 1, 120], [84, 120, 0.7, 84],
    [120.2, 120, 0.7, 84.14], [0, 0, 1.5, 0]];
  for (const [drawn, layout, scale, want] of lengths)
    assert.ok(Math.abs(R.pointerLength(drawn, layout, scale) - want) < 1e-9, `${drawn} ${layout} ${scale}`);
});

test("stored settings: parameters, zoom and sections read safely", () => {
  assert.deepEqual(R.storedParams('{"vol": 2, "geo": "x", "pan": 0.2, "nope": 1, "bendRange": -3}'),
    { pan: 0.2, vol: 1, bendRange: 1 });
  for (const bad of [null, "", "not json", "null", "[1, 2]", "7", '"text"']) assert.deepEqual(R.storedParams(bad), {});
  const scales = [[null, 1], ["", 1], ["0", 1], ["NaN", 1], ["abc", 1], ["Infinity", 1], ["-Infinity", 1],
    ["2", 1.6], ["0.5", 0.7], ["-1", 0.7], ["1.25", 1.25], ["1.3", 1.3]];
  for (const [text, want] of scales) assert.equal(R.storedScale(text), want, String(text));
  assert.equal(R.nextScale(1.6, 0.1), 1.6);
  assert.equal(R.nextScale(0.7, -0.1), 0.7);
  assert.equal(R.nextScale(1, 0.1), 1.1);
  assert.equal(R.nextScale(1.1, -0.1), 1);
  let s = 1;
  for (let i = 0; i < 9; i++) s = R.nextScale(s, 0.1);
  assert.equal(s, 1.6);
  assert.deepEqual(R.storedSections('{"room": false, "inc": true, "x": 1}'), { room: false, inc: true });
  for (const bad of [null, "[true]", "{", "true"]) assert.deepEqual(R.storedSections(bad), {});
});

test("a state message changes only known, numeric, different values, clamped", () => {
  const P = {};
  for (const id of Object.keys(core.PARAMS)) P[id] = core.PARAMS[id][2];
  const changes = R.stateChanges(P, {
    vol: 0.7000001, pan: 0.25, strange: 1, nope: 0.3, geo: "0.5", bendRange: 30, decay: NaN,
    constructor: 1, hall: 0.575,
  });
  assert.deepEqual(changes, [["pan", 0.25], ["bendRange", 24]]);
  for (const bad of [null, undefined, 7, "state"]) assert.deepEqual(R.stateChanges(P, bad), []);
});

test("MIDI learn: the controller of a parameter and the right-click message", () => {
  const map = { 7: "vol", 21: "decay", 30: "vol" };
  assert.equal(R.ccOf(map, "vol"), "7");
  assert.equal(R.ccOf(map, "pan"), null);
  assert.equal(R.ccOf(null, "pan"), null);
  const cases = [
    ["pan", null, {}, { t: "learn", id: "pan", clear: 0 }],
    ["vol", null, map, { t: "learn", id: "vol", clear: 1 }],
    ["vol", "vol", map, { t: "learn", id: "", clear: 0 }],
    ["decay", "vol", map, { t: "learn", id: "decay", clear: 1 }],
    ["pan", "pan", {}, { t: "learn", id: "", clear: 0 }],
  ];
  for (const [id, learning, m, want] of cases) assert.deepEqual(R.learnMessage(id, learning, m), want);
});

test("the layout holds every parameter but strange once, in the build order", () => {
  const rows = R.layout(["None"]).filter((r) => r[2] !== "redraw");
  const ids = rows.map((r) => r[0]);
  assert.deepEqual(ids, ["material", "decay", "micClose", "mic2m", "micAud", "micAmb", "hall", "dark", "vol",
    "width", "pan", "shape", "geo", "pos", "imperf", "tune", "exciter", "hard", "inc", "iContact", "iBuzz",
    "iMount", "iGlide", "iCouple", "iSymp", "iSlice", "body", "bodyMix", "mono", "glide", "ring", "vary",
    "velCurve", "bendRange"]);
  assert.deepEqual([...ids].sort(), Object.keys(core.PARAMS).filter((id) => id !== "strange").sort());
  assert.deepEqual(rows.filter((r) => r[2] === "fader").map((r) => r[3]),
    ["Close", "2 Meter", "Audience", "Ambience", "All", "Contact", "Buzz", "Mount", "Glide", "Coupling",
      "Sympathy", "Rift"]);
  assert.equal(R.tipPlace(100, 100, 50, 1000).left, 114);
  assert.deepEqual(R.tipPlace(990, 10, 50, 1000), { left: 944, top: 4 });
});

// ---- page texts against the processor's ----

// Values: edges, exact binary halves and a seeded spread.
function values() {
  const draw = core.mulberry(7);
  const out = [0, 0.0224, 0.0625, 0.1, 0.111, 0.125, 0.15, 0.25, 0.3, 0.3125, 0.375, 0.4975, 0.5, 0.5025,
    0.575, 0.625, 0.6875, 0.7, 0.707, 0.75, 0.875, 0.9375, 1];
  for (let i = 0; i < 150; i++) out.push(Math.fround(draw()));
  return out;
}

// The processor's text that the page's text stands for, or null where the page
// deliberately reads otherwise (its "off", "mono" and "linear" bands, the
// exciter's words, "0.0" for "-0.0").
function expected(id, v, P, page) {
  if (id.startsWith("mic")) return v < 0.0224 ? null : (page === "0.0" ? "-0.0 dB" : page + " dB");
  if (id === "geo") return `${R.geoLabel(P)} ${page}`;
  if (id === "width" && v < 0.01) return null;
  if (id === "inc" || /^i[A-Z]/.test(id)) return page + "%";
  if (id === "velCurve") return page === "linear" ? null : page.replace(/^(soft|hard) /, "");
  if (id === "hard" && R.exciterOf(P) !== 2) return null;
  return page;
}

test("the page's value texts read as the processor's for the same value", () => {
  const discrete = ["shape", "tune", "material", "exciter", "mono", "ring", "body", "bendRange", "strange"];
  const floats = Object.keys(core.PARAMS).filter((id) => !discrete.includes(id));
  const rows = [];
  for (const id of floats) {
    const contexts = id === "geo" ? shapes.SHAPES.map((s, i) => ctx(i))
      : id === "decay" ? core.MATERIALS.map((m, i) => ctx(0, i)) : id === "hard" ? [BOW] : [ctx()];
    for (const P of contexts) for (const v of values()) rows.push([id, v, P]);
  }
  const input = rows.map(([id, v, P]) => `${id} ${v.toPrecision(17)} ${P.shape} ${P.material}`).join("\n");
  const host = JSON.parse(run("QOR_PARAMDUMP", ["--texts"], input));
  assert.equal(host.length, rows.length);
  let compared = 0;
  rows.forEach(([id, v, P], i) => {
    const page = R.text(id, v, P);
    const want = expected(id, v, P, page);
    if (want === null) return;
    compared++;
    assert.equal(want, host[i], `${id} at ${v} (object ${P.shape}, material ${P.material}): page "${page}"`);
  });
  assert.ok(compared > 5000, `${compared} texts compared`);
});

// The pictures' geometry and motion (pictures.js) in node: point counts,
// shells, the zonal recurrence, the moving degrees, palettes, the Koch
// polygon, the partials view's limits and the pitch label.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const { loadModel } = require("./model.js");

const quorlithPictures = require(path.join(__dirname, "..", "..", "web", "js", "pictures.js"));
const { core, shapes } = loadModel();
const PIC = quorlithPictures(core, shapes);
const STRIDE = 2 + core.L, VIZ_SIZE = core.VIZ_HEAD + core.NV * STRIDE;

// A snapshot with the given voices: [frequency, [amplitude of degree 0, 1, ...]].
function snapshot(voices) {
  const viz = new Array(VIZ_SIZE).fill(0);
  voices.forEach(([f, amps], v) => {
    viz[core.VIZ_HEAD + STRIDE * v] = f;
    amps.forEach((a, d) => { viz[core.VIZ_HEAD + STRIDE * v + 2 + d] = a; });
  });
  return viz;
}

const table = (shape, geo) =>
  shapes.build({ shape, geo, pos: 0.3, tune: true, imperf: 0.15, rho: 0.228, bright: 0.2, grain: 4 });

// One object frame at time now (ms) on a 400 x 250 store.
function frame(id, geoEff, viz, { now = 1000, ov = new PIC.ObjectView(), shape } = {}) {
  ov.build(now, 400, 250, 1, id, geoEff, 0.3, table(shape, geoEff), viz);
  return ov;
}

test("every object's cloud has its number of points", () => {
  // [id, geometry, inside (surface) points, rim or edge points]
  const cases = [
    ["koch", 0, 703, 249], ["koch", 1 / 3, 937, 336], ["koch", 2 / 3, 1009, 432], ["koch", 1, 1081, 576],
    ["torus", 0.3, 2048, 0], ["klein", 0.6, 2100, 0], ["mobius", 0.9, 1800, 0], ["bolza", 0.5, 2560, 128],
    ["cantor", 0.2, 941, 0],
  ];
  for (const [id, g, inside, rim] of cases) {
    const c = PIC.makeCloud(id, g);
    const rims = Array.from(c.kind).filter((k) => k === 1).length;
    assert.deepEqual([c.n - rims, rims], [inside, rim], `${id} at ${g}`);
    for (let i = 0; i < c.n; i++) assert.equal(c.kind[i] === 1, c.u[i] === PIC.RIM_U, `${id} point ${i}`);
  }
  assert.equal(PIC.cloudKey("koch", 0.49), "koch:1");
  assert.equal(PIC.cloudKey("torus", 0.125), "torus:0.13");
});

test("a cloud is rebuilt only when its key changes", () => {
  const ov = new PIC.ObjectView();
  frame("koch", 0.2, null, { ov, shape: 5 });
  const first = ov.cloud;
  frame("koch", 0.45, null, { ov, shape: 5 });
  assert.equal(ov.cloud, first, "the same iteration keeps its cloud");
  frame("koch", 0.5, null, { ov, shape: 5 });
  assert.notEqual(ov.cloud, first);
  assert.equal(ov.cloudKey, "koch:2");
  frame("torus", 0.5, null, { ov, shape: 2 });
  assert.equal(ov.cloudKey, "torus:0.50");
  assert.equal(ov.frame.n, 2048);
});

test("the N-Sphere is a ring at dimension 1 and gains fainter inner shells above 2", () => {
  // Dimension 1: 2200 points on the projected equator, no inner shell.
  const ring = frame("sphere", 0, null, { shape: 0 });
  const v = ring.view, fr = ring.frame;
  assert.equal(fr.n, PIC.NP);
  for (let i = 0; i < fr.n; i++) {
    const ex = (fr.x[i] - v.cx) / v.R, ey = (fr.y[i] - v.cy) / (v.R * v.sx);
    assert.ok(Math.abs(ex * ex + ey * ey - 1) < 1e-5, `point ${i} off the equator`);
  }
  // [geometry, shells, their opacities]
  const cases = [[0, 0, []], [1 / 9, 0, []], [2.5 / 9, 2, [0.45, 0.225]], [1, 8, Array(8).fill(0.45)]];
  for (const [g, m, opacities] of cases) {
    const n = PIC.dimension(false, g).n;
    assert.equal(PIC.shellCount(false, n), m, `dimension ${n}`);
    const got = opacities.map((_, k) => PIC.shell(false, n, k + 1, 0, {}).opacity);
    got.forEach((o, k) => assert.ok(Math.abs(o - opacities[k]) < 1e-12, `dimension ${n} shell ${k + 1}: ${o}`));
  }
  assert.equal(frame("sphere", 1, null, { shape: 0 }).frame.n, 2200 + [1, 2, 3, 4, 5, 6, 7, 8]
    .map((k) => Math.ceil((2200 - (7 * k) % 3) / 3)).reduce((a, b) => a + b));
  // The ball always has five shells of 733, 550, 440, 366 and 315 points.
  assert.equal(frame("ball", 0.3, null, { shape: 1 }).frame.n, 2200 + 733 + 550 + 440 + 366 + 315);
});

test("the zonal recurrence gives the normalised zonal harmonics order by order", () => {
  for (const n of [1.5, 3.5, 10]) {
    const alpha = 0.5 * (n - 1), ref = core.gegenbauerNorm(n, 0.37, new Float64Array(65));
    for (const l of [0, 1, 2, 7, 63]) {
      const DL = new Float64Array(66);
      DL[l] = 1;
      const got = PIC.zonal(DL, Math.max(l, 1), alpha, 0.37);
      assert.ok(Math.abs(got - ref[l]) < 1e-9 * Math.max(1, Math.abs(ref[l])), `n ${n} order ${l}: ${got} ${ref[l]}`);
    }
  }
});

test("degrees move by their amplitudes; the strongest 14 move a cloud, ties to the lower degree", () => {
  const tbl = table(2, 0.5), m = new PIC.Motion();
  // 20 degrees above 3e-4: 0..9 at 0.01, 10..19 at 0.02 except 12 and 15 at 0.05; 30 at 2e-4 is too weak.
  const amps = Array.from({ length: 31 }, (_, d) => (d < 10 ? 0.01 : d < 20 ? 0.02 : 0));
  amps[12] = amps[15] = 0.05;
  amps[30] = 2e-4;
  m.step(16, snapshot([[220, amps]]), tbl);
  assert.deepEqual(Array.from(m.top.subarray(0, m.nTop)), [12, 15, 10, 11, 13, 14, 16, 17, 18, 19, 0, 1, 2, 3]);
  // Two voices add as energies; a voice of frequency 0 adds nothing.
  const loud = Array(64).fill(1);
  m.step(32, snapshot([[220, [0.3]], [110, [0.4]], [0, loud]]), tbl);
  assert.ok(Math.abs(m.amp[0] - 0.5) < 1e-12);
  assert.equal(m.amp[1], 0);
  assert.deepEqual(Array.from(m.top.subarray(0, m.nTop)), [0]);
  assert.ok(Math.abs(m.gain - 1.6 / 0.7) < 1e-12);
  const quiet = new PIC.Motion();
  quiet.step(32, snapshot([[0, loud]]), tbl);
  assert.equal(quiet.tot, 0);
  assert.equal(quiet.nTop, 0);
});

test("phases turn at half a cycle per second at the pitch and advance at most 0.05 s per frame", () => {
  // An ordinary string without detuning: its lowest partial, slot 0, is the pitch.
  const tbl = shapes.build({ shape: 7, geo: 1, pos: 0.3, tune: true, imperf: 0, rho: 0.228, bright: 0.2, grain: 0 });
  const m = new PIC.Motion();
  m.step(10, null, tbl); // first frame at 10 ms: 0.01 s
  const speed = (d) => Math.PI * Math.sqrt(tbl.ratio[4 * d] / tbl.pitch); // rad/s
  assert.ok(Math.abs(m.phase[0] - 0.01 * speed(0)) < 1e-12);
  m.step(1010, null, tbl); // a whole second later: capped
  assert.ok(Math.abs(m.phase[0] - 0.06 * speed(0)) < 1e-12);
  assert.ok(Math.abs(m.phase[3] - 0.06 * speed(3)) < 1e-12);
  assert.ok(Math.abs(speed(0) - Math.PI) < 1e-6, "the pitch turns at half a cycle per second");
  assert.equal(m.lastT, 1010);
});

test("the same frame is drawn without a snapshot and with only a voice of frequency 0", () => {
  const loud = Array(64).fill(0.5);
  for (const [id, shape] of [["sphere", 0], ["ball", 1], ["torus", 2], ["bolza", 6]]) {
    const a = frame(id, 0.5, null, { shape }).frame, b = frame(id, 0.5, snapshot([[0, loud]]), { shape }).frame;
    assert.equal(a.n, b.n);
    for (const k of ["x", "y", "side", "alpha", "colour"]) assert.deepEqual(b[k], a[k], `${id} ${k}`);
  }
  const bars = PIC.goldBars(snapshot([[0, loud]]), table(0, 0.5), 400, 200, 1, new PIC.Bars(PIC.MAX_GOLD));
  assert.equal(bars.n, 0);
});

test("while nothing sounds, no point moves faster than the frame's rest speed, nor much slower", () => {
  // [id, geometry, object, the least share of the rest speed that some point reaches] at times
  // around 0, where the fractal string sways fastest; the string's points move mostly in depth there.
  const cases = [["sphere", 1 / 9, 0, 0.9], ["sphere", 1, 0, 0.7], ["sphere", 3.5 / 9, 0, 0.7], ["ball", 0.5, 1, 0.9],
    ["torus", 0.5, 2, 0.9], ["klein", 0.5, 3, 0.9], ["mobius", 0, 4, 0.85], ["koch", 1, 5, 0.9], ["bolza", 0.5, 6, 0.9],
    ["cantor", 0.2, 7, 0.2]];
  const dt = 8;
  for (const [id, g, shape, least] of cases) {
    const a = frame(id, g, null, { now: 0, shape }).frame, b = frame(id, g, null, { now: dt, shape }).frame;
    let most = Math.hypot(b.marker.x - a.marker.x, b.marker.y - a.marker.y);
    for (let i = 0; i < a.n; i++) most = Math.max(most, Math.hypot(b.x[i] - a.x[i], b.y[i] - a.y[i]));
    const bound = a.restSpeed * dt; // the squares' positions are single floats: 1e-4 px
    assert.ok(most <= bound + 1e-4 && most > least * bound, `${id} at ${g}: moved ${most} px, bound ${bound} px`);
  }
});

test("the strike marker faces the viewer or is drawn behind", () => {
  // Position 0.5 strikes the sphere at y 0.25, mostly along z: towards the
  // viewer at spin 0, away from it half a turn later.
  const ov = new PIC.ObjectView();
  ov.setStrikeFromPos(0.5);
  ov.build(0, 400, 250, 1, "sphere", 1 / 9, 0.5, table(0, 1 / 9), null);
  assert.ok(ov.frame.marker.on && ov.frame.marker.z2 > 0);
  ov.build(Math.PI / 0.00013, 400, 250, 1, "sphere", 1 / 9, 0.5, table(0, 1 / 9), null);
  assert.ok(ov.frame.marker.z2 < 0);
  assert.equal(frame("ball", 0.5, null, { shape: 1 }).frame.marker.on, false);
});

test("palettes run from blue through the base colour to gold", () => {
  const cases = [
    [PIC.PAL, 0, "rgb(111,183,201)"], [PIC.PAL, 8, "rgb(131,167,173)"], [PIC.PAL, 16, "rgb(150,150,144)"],
    [PIC.PAL, 24, "rgb(195,168,120)"], [PIC.PAL, 32, "rgb(240,186,96)"],
    [PIC.PAL2, 0, "rgb(111,183,201)"], [PIC.PAL2, 16, "rgb(120,110,150)"], [PIC.PAL2, 31, "rgb(233,181,99)"],
  ];
  for (const [pal, j, text] of cases) assert.equal(pal[j], text, `entry ${j}`);
  assert.equal(PIC.PAL.length, 33);
  assert.deepEqual([-0.999, -0.5, 0, 0.5, 0.999].map(PIC.shade), [0, 8, 16, 24, 32]);
});

test("Koch polygons: the level 0 triangle, peaks outwards, inside-ness next to an edge", () => {
  const tri = PIC.kochPoly(0);
  assert.deepEqual(tri.map((v) => +v.toFixed(6)), [-0.5, -0.288675, 0.5, -0.288675, 0, 0.57735]);
  for (const level of [0, 1, 2, 3]) {
    const p = PIC.kochPoly(level), n = p.length / 2;
    assert.equal(n, 3 * Math.pow(4, level));
    // The midpoint of every edge, a hair inside and outside along its outward normal (dy, -dx).
    for (let i = 0; i < n; i += 7) {
      const ax = p[2 * i], ay = p[2 * i + 1], bx = p[(2 * i + 2) % p.length], by = p[(2 * i + 3) % p.length];
      const len = Math.hypot(bx - ax, by - ay), nx = (by - ay) / len, ny = -(bx - ax) / len;
      const mx = (ax + bx) / 2, my = (ay + by) / 2, e = 1e-7;
      assert.equal(PIC.inPoly(p, mx - e * nx, my - e * ny), true, `level ${level} edge ${i} inside`);
      assert.equal(PIC.inPoly(p, mx + e * nx, my + e * ny), false, `level ${level} edge ${i} outside`);
    }
  }
  // The first level's peak on the bottom edge points down, away from the centre.
  assert.ok(PIC.kochPoly(1)[5] < -0.288675);
});

test("the partials view keeps 30 Hz to 21 kHz and names the pitch", () => {
  // A table with partials at 29.9, 30, 1000, 21000 and 21001 Hz for f0 = 100 Hz.
  const tbl = { ratio: new Float32Array([0.299, 0.3, 10, 210, 210.01]), gi: new Float32Array([1, 1, 1, 1, 1]), pitch: 1 };
  const blue = PIC.blueBars(tbl, 100, 1000, 200, new PIC.Bars(256));
  assert.equal(blue.n, 3);
  assert.ok(Math.abs(blue.x[0]) < 1e-3 && Math.abs(blue.x[2] - 1000) < 1e-3, `${blue.x[0]} ${blue.x[2]}`);
  assert.ok(Math.abs(blue.h[0] - 0.3 * 200) < 1e-4, "0 dB is three tenths of the height");
  const quiet = { ratio: new Float32Array([1, 1]), gi: new Float32Array([1e-5, 0]), pitch: 1 };
  const floor = PIC.blueBars(quiet, 440, 1000, 200, new PIC.Bars(256));
  assert.equal(floor.n, 1, "a slot without strike gain is not drawn");
  assert.ok(Math.abs(floor.h[0] - 0.04 * 0.3 * 200) < 1e-4, "below -70 dB the bar keeps 4 % of its height");
  // Gold: the four slots of a degree at the voice's frequency; -6 dB reaches base - 4r.
  const gtbl = { ratio: new Float32Array(256).fill(1), gi: new Float32Array(256), pitch: 1 };
  gtbl.ratio.set([0.299, 0.3, 210, 210.01]);
  gtbl.gi.set([1, 1, 1, 1]);
  const amps = [Math.pow(10, -6 / 20), 5e-5];
  const gold = PIC.goldBars(snapshot([[100, amps]]), gtbl, 1000, 200, 2, new PIC.Bars(PIC.MAX_GOLD));
  assert.equal(gold.n, 2);
  assert.ok(Math.abs(gold.h[0] - (200 - 8)) < 1e-3);
  // Labels: [note, bend, pitch ratio, text]
  const labels = [
    [57, 0, 1, "pitch A3  220.0 Hz"], [57, 1, 1, "pitch A#3  233.1 Hz"],
    [60, 0, Math.pow(2, 12 / 1200), "pitch C4 +12c  263.4 Hz"], [60, 0, Math.pow(2, -5 / 1200), "pitch C4 -5c  260.9 Hz"],
    [0, 0, 1, "pitch C-1  8.2 Hz"], [69, -0.5, 1, "pitch A4 -50c  427.5 Hz"],
  ];
  for (const [note, bend, ratio, text] of labels) assert.equal(PIC.pitchLabel(PIC.noteHz(note, bend) * ratio), text);
  assert.deepEqual(PIC.MARKS.map(PIC.markText), ["50", "100", "200", "500", "1k", "2k", "5k", "10k"]);
});

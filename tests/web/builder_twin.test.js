// The page's builder against the engine's, through the modedump tool: the same
// inputs must give the same tables.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { loadModel, run } = require("./model.js");

const { core, tables, shapes } = loadModel();
const MATERIALS = core.MATERIALS;

function strikeWidth(exciter, hard) {
  return exciter === 0 ? 0.45 - 0.37 * hard : exciter === 1 ? 0.22 - 0.16 * hard : 0.25;
}

function gridInputs() {
  const rows = [];
  let i = 0;
  for (let shape = 0; shape < 8; shape++)
    for (const geo of [0, 0.111, 1 / 6, 0.5, 0.95, 1])
      for (const pos of [0, 0.37, 1])
        for (const tune of [false, true]) {
          const m = MATERIALS[i % 13];
          rows.push({ shape, geo, pos, tune, imperf: (i % 4) / 3, rho: strikeWidth(i % 3, (i % 5) / 4),
            bright: m.bright, grain: m.grain });
          i++;
        }
  return rows;
}

function randomInputs(count) {
  const u = core.mulberry(4711);
  const rows = [];
  for (let i = 0; i < count; i++) {
    const shape = Math.floor(8 * u());
    const edge = u();
    const geo = edge < 0.05 ? 0 : edge < 0.1 ? 1 : u();
    const m = MATERIALS[Math.floor(13 * u())];
    const row = { shape, geo, pos: u(), tune: u() < 0.5, imperf: u(), rho: strikeWidth(Math.floor(3 * u()), u()) };
    if (i % 20 !== 7) {
      row.bright = m.bright;
      row.grain = m.grain;
    }
    rows.push(row);
  }
  return rows;
}

function engineTables(inputs) {
  const text = run("QOR_MODEDUMP", [], inputs.map((o) => JSON.stringify(o)).join("\n") + "\n");
  return text.trim().split("\n").map((line) => JSON.parse(line));
}

const f32 = new Float32Array(1), i32 = new Int32Array(f32.buffer);
function floatBits(x) {
  f32[0] = x;
  return i32[0] < 0 ? -2147483648 - i32[0] : i32[0];
}
function ulps(a, b) {
  return Math.abs(floatBits(a) - floatBits(b));
}

// Multiplicity of degree d of the n-sphere or the n-ball, as the builders compute it.
function multiplicity(o, d) {
  const g = core.clamp(o.geo, 0, 1);
  if (o.shape === 0) return core.sphereMult(d + 1, 1 + 9 * g);
  const D = 1 + 7 * g, l = d >> 2;
  return l === 0 ? 1 : l === 1 ? D : core.sphereMult(l, D - 1);
}

// A sub-partial whose weight sqrt(mult - j) comes from rounding alone (an
// integer multiplicity such as the 1-sphere's 2): its gains are noise of the
// two maths libraries' last bits and must only be negligible on both sides.
function roundingSlot(o, k) {
  if (o.shape !== 0 && o.shape !== 1) return false;
  const j = k & 3;
  return j > 0 && Math.abs(multiplicity(o, k >> 2) - j) < 1e-12;
}

const RATIO_ULPS = 4, GAIN_TOL = 1e-6, NOISE_GAIN = 1e-5, REL_TOL = 1e-12;

// The page's intermediate values of slot k for input o (rebuilt, since W holds the last build).
function intermediates(o, k) {
  shapes.build(o);
  const W = shapes.W;
  const s = { nat: W.nat[k], lam: W.lam[k], ok: W.ok[k], giTilted: W.gi[k], gl: W.gl[k], gr: W.gr[k],
    ra: shapes.ra[k], rc: shapes.rc[k], rc2: shapes.rc2[k], det: shapes.det[k], gdet: shapes.gdet[k] };
  if (o.shape === 0 || o.shape === 1) s.mult = multiplicity(o, k >> 2);
  if (o.shape === 1) {
    const nu = (k >> 4) + (1 + 7 * core.clamp(o.geo, 0, 1)) / 2 - 1;
    const tab = shapes.besselTable(nu);
    Object.assign(s, { nu, tableNu: tab.nu, zeros: tab.zeros.slice(0, 4), dz: tab.dz.slice(0, 4) });
  }
  return JSON.stringify(s);
}

function compare(o, c) {
  const t = shapes.build(o);
  const problems = [];
  const report = (what, k, js, cpp) =>
    problems.push(`${JSON.stringify(o)}\n  ${what}${k === undefined ? "" : `[${k}] (degree ${k >> 2})`}: ` +
      `page ${js}, engine ${cpp}, difference ${js - cpp}` + (k === undefined ? "" : `\n  page slot ${intermediates(o, k)}`));
  const fields = [["ratio", "ratio"], ["gi", "strikeGain"], ["gl", "leftGain"], ["gr", "rightGain"]];
  for (let k = 0; k < core.M; k++) {
    for (const [js, cpp] of fields) {
      const a = t[js][k], b = Math.fround(c[cpp][k]);
      if (js === "ratio" ? ulps(a, b) > RATIO_ULPS
        : roundingSlot(o, k) ? Math.max(Math.abs(a), Math.abs(b)) > NOISE_GAIN
          : !(Math.abs(a - b) <= GAIN_TOL))
        report(js, k, a, b);
    }
  }
  for (const key of ["pitch", "strange"])
    if (!(Math.abs(t[key] - c[key]) <= REL_TOL * Math.abs(c[key]))) report(key, undefined, t[key], c[key]);
  return problems;
}

// Largest differences over a run, for the record in the test output.
function spread(inputs, engine) {
  let r = 0, g = 0, p = 0, noise = 0;
  inputs.forEach((o, i) => {
    const t = shapes.build(o), c = engine[i];
    for (let k = 0; k < core.M; k++) {
      r = Math.max(r, ulps(t.ratio[k], Math.fround(c.ratio[k])));
      const gains = [t.gi[k], t.gl[k], t.gr[k], c.strikeGain[k], c.leftGain[k], c.rightGain[k]].map(Math.abs);
      if (roundingSlot(o, k)) noise = Math.max(noise, ...gains);
      else
        g = Math.max(g, Math.abs(t.gi[k] - Math.fround(c.strikeGain[k])),
          Math.abs(t.gl[k] - Math.fround(c.leftGain[k])), Math.abs(t.gr[k] - Math.fround(c.rightGain[k])));
    }
    p = Math.max(p, Math.abs(t.pitch - c.pitch) / c.pitch);
  });
  return `ratio ${r} ulps, gains ${g}, pitch ${p} relative; largest rounding-slot gain ${noise}`;
}

function checkAll(t, inputs) {
  const engine = engineTables(inputs);
  assert.equal(engine.length, inputs.length);
  const problems = inputs.flatMap((o, i) => compare(o, engine[i]));
  assert.ok(problems.length === 0,
    `${problems.length} differences; the first ones:\n${problems.slice(0, 8).join("\n")}`);
  t.diagnostic(spread(inputs, engine));
}

test("every object over the geometry, strike-point and tune grid builds the engine's table", (t) => {
  checkAll(t, gridInputs());
});

test("seeded random inputs build the engine's tables", (t) => {
  const inputs = randomInputs(200);
  // Ball orders must not share a cache key across rows, or the page would
  // reuse a neighbouring order's table where the engine builds its own.
  const orders = new Map();
  for (const o of inputs.filter((x) => x.shape === 1))
    for (let l = 0; l < 16; l++) {
      const nu = l + (1 + 7 * o.geo) / 2 - 1, key = nu.toFixed(4);
      assert.ok(!orders.has(key) || orders.get(key) === nu, `orders ${orders.get(key)} and ${nu} share a key`);
      orders.set(key, nu);
    }
  checkAll(t, inputs);
});

test("random tables, pair lists and prepared sets equal the engine's", () => {
  const e = JSON.parse(run("QOR_MODEDUMP", ["--tables"]));
  for (const name of ["ra", "rc", "rc2", "det", "gdet"]) {
    assert.ok(shapes[name] instanceof Float64Array, name);
    assert.deepEqual(Array.from(shapes[name]), e[name], name);
  }
  for (const name of ["TPAIRS", "MPAIRS"]) {
    assert.deepEqual(shapes[name].map(([a, b]) => [a, b]), e[name], name);
    const key = name === "TPAIRS" ? (a, b) => a * a + b * b + 0.001 * a : (a, b) => b * b + a * a / 36;
    for (const [a, b, k] of shapes[name]) assert.equal(k, key(a, b), `${name} key of (${a}, ${b})`);
  }
  // The engine's sets come from its own data file; the page's from tables.js,
  // prepared when the module was made.
  const sets = (T) => ({ koch: T.koch, bolza: T.bolza, cantor: T.cantor.sets || T.cantor });
  const page = sets(tables), engine = sets(e);
  for (const [name, list] of Object.entries(page)) {
    const ours = [].concat(list), theirs = [].concat(engine[name]);
    assert.equal(ours.length, theirs.length, name);
    ours.forEach((set, i) => {
      for (const f of ["lam", "s", "l", "r"]) assert.deepEqual(set[f], theirs[i][f], `${name}[${i}].${f}`);
    });
  }
});

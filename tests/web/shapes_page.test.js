// What only the page's builder does: the Bessel cache by order, missing
// material values, the preparation of the shared tables, the object columns.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { loadModel, quorlithCore, quorlithShapes, freshTables } = require("./model.js");

test("Bessel tables are cached by the order written with four decimals", () => {
  const { shapes } = loadModel();
  const a = shapes.besselTable(1.50001);
  assert.equal(shapes.besselTable(1.50004), a, "same key 1.5000");
  assert.equal(a.nu, 1.50001, "the table keeps the order it was built for");
  assert.notEqual(shapes.besselTable(1.50006), a, "1.5001 is another key");
  assert.ok(a.zeros.length === 8 && Array.isArray(a.zeros) && Array.isArray(a.dz));
  // J_0.5(x) = sqrt(2 / (pi x)) sin x: first zero pi.
  const half = shapes.besselTable(0.5);
  assert.ok(Math.abs(half.zeros[0] - Math.PI) < 1e-5, `${half.zeros[0]}`);
  assert.ok(Math.abs(shapes.besselAt(half, 2) - Math.sqrt(1 / Math.PI) * Math.sin(2)) < 1e-6);
});

test("past 400 cached orders the oldest is dropped first", () => {
  const { shapes } = loadModel();
  const order = (i) => 0.001 * i;
  const first = [];
  for (let i = 0; i < 402; i++) first.push(shapes.besselTable(order(i)));
  // 401 keys were held when the 402nd came, so the first key went.
  assert.equal(shapes.besselTable(order(1)), first[1], "second key still held");
  assert.equal(shapes.besselTable(order(401)), first[401], "newest key held");
  assert.notEqual(shapes.besselTable(order(0)), first[0], "oldest key rebuilt");
});

test("a missing or non-numeric brightness or grain counts as 0", () => {
  const { shapes } = loadModel();
  const base = { shape: 1, geo: 0.4, pos: 0.3, tune: true, imperf: 0.15, rho: 0.228 };
  const zero = shapes.build({ ...base, bright: 0, grain: 0 });
  for (const extra of [{}, { bright: null, grain: "4" }, { bright: NaN, grain: undefined }])
    assert.deepEqual(shapes.build({ ...base, ...extra }), zero, JSON.stringify(extra));
  assert.notDeepEqual(shapes.build({ ...base, bright: 0.2, grain: 4 }).gi, zero.gi);
});

test("each build returns a new table and leaves earlier ones alone", () => {
  const { shapes } = loadModel();
  const o = { shape: 3, geo: 0.25, pos: 0.3, tune: true, imperf: 0.15, rho: 0.228, bright: 0.2, grain: 4 };
  const a = shapes.build(o);
  const copy = { ...a, ratio: a.ratio.slice(), gi: a.gi.slice() };
  shapes.build({ ...o, shape: 6 });
  const b = shapes.build(o);
  assert.notEqual(a, b);
  assert.deepEqual(a, copy);
  assert.deepEqual(b, a);
  assert.ok(a.ratio instanceof Float32Array && a.ratio.length === 256);
  assert.equal(typeof a.pitch, "number");
});

test("the stored sets are prepared in place once; preparing again changes nothing", () => {
  const core = quorlithCore();
  const T = freshTables();
  const stored = JSON.stringify(T);
  quorlithShapes(core, T);
  const once = JSON.stringify(T);
  assert.notEqual(once, stored);
  assert.deepEqual(T.koch, JSON.parse(stored).koch, "Koch sets are left as stored");
  assert.ok(T.bolza.s.filter((v, i) => i % 9 === 0).every((v) => v > 0), "first strike values flipped positive");
  // Stretches of equal values: runs of at most four, two neighbouring runs
  // sometimes sharing their mean to the digit.
  const runs = [];
  T.bolza.lam.forEach((v, i, lam) => (i > 0 && v === lam[i - 1] ? runs[runs.length - 1]++ : runs.push(1)));
  assert.ok(runs.length < T.bolza.lam.length && Math.max(...runs) <= 8, `runs ${runs}`);
  quorlithShapes(core, T);
  assert.equal(JSON.stringify(T), once);
});

test("object columns: position names, value texts and the Koch drum's steps", () => {
  const { shapes } = loadModel();
  const S = shapes.SHAPES;
  assert.deepEqual(S.map((s) => s.posName), ["Strike angle", "Strike depth", "Strike point", "Seam distance",
    "Edge to middle", "Centre to tip", "Centre to edge", "End to middle"]);
  assert.deepEqual(S.map((s) => s.fmt(0.5)), ["5.50", "4.50", "2.00", "2.00", "7.00", "2", "0.50", "0.75"]);
  assert.equal(S[5].fmt(1 / 6), "1", "round halves up");
  assert.deepEqual(S.map((s) => "steps" in s), [false, false, false, false, false, true, false, false]);
  assert.equal(S[5].steps, 3);
  for (const s of S) assert.ok(/^[\x20-\x7e]+$/.test(s.desc) && typeof s.build === "function", s.id);
});

test("spectrum runs the build step with the geometry unclamped", () => {
  const { shapes } = loadModel();
  // n-sphere of dimension 1 + 9 * 2 = 19: first eigenvalue 1 * (1 + 19 - 1).
  assert.equal(shapes.spectrum(0, 2)[0], Math.sqrt(19));
  // Klein bottle: the degrees (1, 0), (3, 0), (5, 0), (7, 0) are empty.
  const klein = shapes.spectrum(3, 0);
  assert.equal(klein.length, 240);
  assert.deepEqual(klein.slice(0, 8), [1, 1, 1, 1, Math.SQRT2, Math.SQRT2, Math.SQRT2, Math.SQRT2]);
});

// The page's parameter, object and material tables against the processor's,
// through the paramdump tool.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { loadModel, run } = require("./model.js");

const { core, shapes } = loadModel();
const engine = JSON.parse(run("QOR_PARAMDUMP", []));

test("PARAMS holds the processor's parameters in order, then the page's own \"strange\"", () => {
  const ids = Object.keys(core.PARAMS);
  assert.deepEqual(ids, engine.params.map((p) => p.id).concat(["strange"]));
  // The table's floats against the page's doubles: equal once both are floats.
  for (const p of engine.params)
    assert.deepEqual(core.PARAMS[p.id].map(Math.fround), [p.min, p.max, p.def], p.id);
  assert.deepEqual(core.PARAMS.strange, [0, 1, 0]);
});

test("object and material rows and names match the engine's catalogue and choices", () => {
  const choices = (id) => engine.params.find((p) => p.id === id).choices;
  assert.deepEqual(shapes.SHAPES.map((s) => s.name), choices("shape"));
  assert.deepEqual(core.MATERIALS.map((m) => m.name), choices("material"));
  shapes.SHAPES.forEach((s, i) => {
    const e = engine.shapes[i];
    assert.deepEqual([s.id, s.name, s.pname, s.def, s.mod, s.steps || 0], [e.id, e.name, e.pname, e.def, e.mod, e.steps]);
  });
  core.MATERIALS.forEach((m, i) => {
    const { color, ...row } = m;
    assert.deepEqual(row, engine.materials[i]);
    assert.match(color, /^#[0-9a-f]{6}$/);
  });
});

test("each object's value text is the processor's geometry text after its knob label", () => {
  shapes.SHAPES.forEach((s, i) => {
    engine.shapes[i].geoText.forEach((text, k) => {
      assert.equal(`${s.pname} ${s.fmt(Math.fround(k / 10))}`, text, `${s.id} at ${k / 10}`);
    });
  });
});

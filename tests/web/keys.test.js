// The page's playing rules (keys.js) in node: the keyboard's keys, the
// velocities and their curve, the computer keys with their octaves, the
// object press with a fixed view, the meter and the header read-outs.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");

const K = require(path.join(__dirname, "..", "..", "web", "js", "keys.js"))();
// The object press turns a point of the picture into a strike direction with the pictures' own vector helpers.
const { loadModel } = require("./model.js");
const PIC = (({ core, shapes }) => require(path.join(__dirname, "..", "..", "web", "js", "pictures.js"))(core, shapes))(loadModel());

const near = (a, b, tol = 1e-12) => Math.abs(a - b) <= tol;

test("the on-screen keyboard: 73 keys from 24 to 96, black keys over the gaps", () => {
  const keys = K.keyboard();
  const white = keys.filter((k) => !k.black), black = keys.filter((k) => k.black);
  assert.deepEqual([keys.length, white.length, black.length], [73, 43, 30]);
  assert.deepEqual(keys.map((k) => k.n), Array.from({ length: 73 }, (_, i) => 24 + i));
  assert.equal(keys[0].black, false);
  assert.equal(keys[72].black, false);
  // C#1 after one white key, F#1 after four, the last black key (A#7) after 41.
  const at = (n) => keys.find((k) => k.n === n);
  for (const [n, w] of [[25, 1], [30, 4], [94, 41]]) {
    assert.ok(near(at(n).left, 100 * (w - 0.3) / 43), `left of ${n}`);
    assert.ok(near(at(n).width, 60 / 43), `width of ${n}`);
  }
  assert.deepEqual([-11, -9, 1, 3, 6, 8, 10, 13].map(K.isBlack), [true, true, true, true, true, true, true, true]);
  assert.deepEqual([0, 2, 4, 5, 7, 9, 11, -1].map(K.isBlack), Array(8).fill(false));
});

test("raw velocities and the velocity curve", () => {
  // [raw velocity, velCurve, sent velocity]
  const cases = [
    [K.keyVelocity(0, 78), 0.5, 0.15], // top edge of a white key
    [K.keyVelocity(78, 78), 0.5, 1], // bottom edge
    [K.keyVelocity(39, 78), 0.5, 0.575],
    [K.keyVelocity(-5, 78), 0.5, 0.1], // above the key (a drag): clamped
    [K.keyVelocity(90, 78), 0.5, 1],
    [K.KB_VELOCITY, 0.5, 0.75],
    [K.KB_VELOCITY, 1, 0.5625],
    [K.KB_VELOCITY, 0, Math.sqrt(0.75)], // about 0.866
    [K.objectVelocity(0), 0.5, 0.95], // centre
    [K.objectVelocity(1), 0.5, 0.45], // one view radius
    [K.objectVelocity(1.3), 0.5, 0.3], // the farthest accepted press
    [K.objectVelocity(5), 0.5, 0.25],
    [0, 0.5, 0.01], // never below 0.01
    [0.001, 1, 0.01],
    [1, 0, 1],
    [NaN, 0.5, 0.01],
  ];
  for (const [raw, c, sent] of cases) assert.ok(near(K.curve(raw, c), sent), `${raw} at ${c}: ${K.curve(raw, c)}`);
  assert.ok(Math.abs(K.curve(0.75, 0) - 0.866) < 1e-3);
});

test("computer keys: notes, octave limits and the notes a release may end", () => {
  // Presses from octave 0, then the note of the last key.
  const cases = [
    [["a"], 48], [[";"], 64], [["w"], 49], [["k"], 60],
    [["z", "a"], 36], [["z", "z", "z", "a"], 24], [["z", "z", "z", "z", "z", ";"], 40],
    [["x", "x", "x", ";"], 88], [["x", "x", "x", "x", "a"], 72], [["x", "z", "a"], 48],
    [["q"], -1], [["z"], -1], [[" "], -1],
  ];
  for (const [presses, note] of cases) {
    let oct = 0, n = -1;
    for (const ch of presses) {
      const o = K.octaveAfter(ch, oct);
      if (o !== null) oct = o;
      else n = K.kbNote(ch, oct);
    }
    assert.equal(n, note, presses.join(" "));
  }
  assert.equal(Object.keys(K.KB).length, 17);
  assert.deepEqual(K.kbNotes("a"), [24, 36, 48, 60, 72]);
  assert.deepEqual(K.kbNotes(";"), [40, 52, 64, 76, 88]);
  assert.deepEqual(K.kbNotes("z"), []);
  assert.deepEqual(K.kbNotes("toString"), []);
});

test("an object press with a fixed view: strike position and velocity", () => {
  // Unturned view, centre (200, 100), radius 80 backing pixels, 2 backing pixels per pointer pixel.
  const flat = { cx: 200, cy: 100, R: 80, sy: 0, cyy: 1, sx: 0, cxx: 1 };
  const press = (x, y, view = flat) => K.objectPoint(x, y, 2, view);
  const cases = [
    // [pointer x, y, d2 or null]
    [100, 50, 0], [140, 50, 1], [100, 10, 1], [60, 50, 1],
    [100 + 40 * Math.sqrt(1.2999), 50, 1.2999], [100 + 40 * Math.sqrt(1.31), 50, null], [0, 0, null],
  ];
  for (const [x, y, d2] of cases) {
    const p = press(x, y);
    if (d2 === null) assert.equal(p, null, `${x}, ${y}`);
    else assert.ok(near(p.d2, d2, 1e-9), `${x}, ${y}: ${p && p.d2}`);
  }
  assert.ok(near(press(100, 10).vy, 1), "up is positive");
  assert.ok(near(K.flatStrikePos(press(100, 50).d2), 0));
  assert.ok(near(K.flatStrikePos(press(140, 50).d2), 1));
  assert.equal(K.flatStrikePos(1.3), 1);
  // A view without a size accepts nothing.
  assert.equal(K.objectPoint(0, 0, 1, { cx: 0, cy: 0, R: 0 }), null);

  // The sphere: a press is lifted onto the front and the view's turn undone.
  const sphere = (x, y, view) => {
    const p = press(x, y, view);
    return PIC.norm3(K.sphereDirection(p, view));
  };
  const close = (a, b) => a.every((v, i) => near(v, b[i], 1e-12));
  assert.ok(close(sphere(100, 50, flat), [0, 0, 1]), "the centre faces the viewer");
  assert.ok(close(sphere(140, 50, flat), [1, 0, 0]), "the right rim");
  assert.ok(close(sphere(145, 50, flat), [1, 0, 0]), "outside the rim: onto the rim");
  // Spun by a quarter turn (sy 1) the -x axis faces the viewer; tilted by a
  // quarter turn (sx 1) the top does.
  assert.ok(close(sphere(100, 50, { ...flat, sy: 1, cyy: 0 }), [-1, 0, 0]));
  assert.ok(close(sphere(100, 50, { ...flat, sx: 1, cxx: 0 }), [0, 1, 0]));
  // Turned and tilted: the direction, drawn by the view's projection, lands
  // where the press was, on the front.
  const spin = 1.1, tilt = 0.45;
  const turned = { ...flat, sy: Math.sin(spin), cyy: Math.cos(spin), sx: Math.sin(tilt), cxx: Math.cos(tilt) };
  for (const [x, y] of [[100, 50], [120, 70], [80, 25], [131, 44]]) {
    const [sx, sy, sz] = sphere(x, y, turned), v = turned;
    const x1 = sx * v.cyy + sz * v.sy, z1 = -sx * v.sy + sz * v.cyy;
    const y2 = sy * v.cxx - z1 * v.sx, z2 = sy * v.sx + z1 * v.cxx;
    assert.ok(near(v.cx + v.R * x1, 2 * x, 1e-9) && near(v.cy - v.R * y2, 2 * y, 1e-9), `${x}, ${y}`);
    assert.ok(z2 >= 0);
  }
  // Strike angle: along +x 0, along -x 1, sideways one half.
  assert.equal(K.sphereStrikePos(1), 0);
  assert.equal(K.sphereStrikePos(-1), 1);
  assert.ok(near(K.sphereStrikePos(0), 0.5));
  assert.equal(K.sphereStrikePos(1.5), 0);
  // Squash: latitude times f; f 0 puts a point onto the equator.
  assert.ok(close(PIC.squash([0, 1, 0], 0), [0, 0, 0]), "the pole has no direction on the equator");
  assert.ok(close(PIC.squash([Math.SQRT1_2, Math.SQRT1_2, 0], 0), [1, 0, 0]));
  assert.ok(close(PIC.squash([Math.SQRT1_2, Math.SQRT1_2, 0], 0.5), [Math.cos(Math.PI / 8), Math.sin(Math.PI / 8), 0]));
  assert.ok(close(PIC.squash([0.6, 0.8, 0], 1), [0.6, 0.8, 0]));
  assert.deepEqual(PIC.norm3([0, 0, 0]), [0, 0, 0]);
});

test("level meter and header read-outs", () => {
  // [held peak, tick level, ms since the last frame, held peak after the frame, bar width %]
  const f = 1000 / 60;
  const cases = [
    [0, 0, f, 0, 0], [0, 1, f, 1, 100], [0, 2, f, 2, 100], [0, 0.004, f, 0.004, 0],
    [0, 10 ** (-24 / 20), f, 10 ** (-24 / 20), 50], [1, 0, f, 0.9, 98], [0.5, 0.6, f, 0.6, 91],
    [0.5, NaN, f, 0.45, 86], [0.5, undefined, f, 0.45, 86],
    // The fall goes by time: two 60 Hz frames' time at once, none, a clock that went back.
    [1, 0, 2 * f, 0.81, 96], [1, 0, 0, 1, 100], [1, 0, -5, 1, 100], [1, 0.95, 2 * f, 0.95, 99],
  ];
  for (const [held, pk, ms, after, width] of cases) {
    const v = K.meterFall(held, pk, ms);
    assert.ok(near(v, after), `${held}, ${pk}, ${ms}: ${v}`);
    assert.equal(K.meterWidth(v), width, `${held}, ${pk}, ${ms}`);
  }
  assert.deepEqual([0.98, 0.9800001, 1, NaN].map(K.clips), [false, true, true, false]);
  const d = new Array(1062).fill(0);
  Object.assign(d, { 1: 3, 2: 768, 4: 0.125 });
  assert.deepEqual(K.readouts(d), { voices: "3", modes: "768", load: "13%" });
  d[4] = 0.004;
  assert.equal(K.readouts(d).load, "0%");
});

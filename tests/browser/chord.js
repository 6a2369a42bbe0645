'use strict';
// Display snapshots of sounding chords for the page's pictures, rendered by the
// page's own twin of the voice engine from the same display table the page
// builds, so amplitudes and frequencies are those the processor would report.
const path = require('node:path');

const web = path.join(__dirname, '..', '..', 'web', 'js');
const quorlithCore = require(path.join(web, 'core.js'));
const quorlithShapes = require(path.join(web, 'shapes.js'));

const core = quorlithCore();
const shapes = quorlithShapes(core, JSON.parse(JSON.stringify(require(path.join(web, 'tables.js')))));
const RATE = 48000, SLICE = 128;

// Engine parameters: material, decay, exciter, hard, inc, seven incidentals, mono, glide, ring, vary.
function engineParams(P) {
  return [P.material, P.decay, P.exciter, P.hard, P.inc, P.iContact, P.iBuzz, P.iMount, P.iGlide,
    P.iCouple, P.iSymp, P.iSlice, P.mono, P.glide, P.ring, P.vary];
}

// The snapshot (a plain array of 1062 numbers) after `seconds` of the notes
// struck together at velocity 0.8, for page values `values` over the defaults.
function chordSnapshot(values, notes, seconds = 0.3) {
  const P = {};
  for (const id of Object.keys(core.PARAMS)) P[id] = core.PARAMS[id][2];
  Object.assign(P, values);
  const ex = Math.round(P.exciter), mt = core.MATERIALS[Math.round(P.material)];
  const table = shapes.build({
    shape: Math.round(P.shape), geo: P.geo, pos: P.pos, tune: P.tune >= 0.5, imperf: P.imperf,
    rho: ex === 0 ? 0.45 - 0.37 * P.hard : (ex === 1 ? 0.22 - 0.16 * P.hard : 0.25),
    bright: mt.bright, grain: mt.grain,
  });
  const engine = new core.Engine();
  engine.p.set(engineParams(P));
  engine.reset(RATE);
  engine.setTable(table);
  for (const n of notes) engine.noteOn(n, 0.8);
  const l = new Float64Array(SLICE), r = new Float64Array(SLICE);
  for (let i = 0; i < Math.round(seconds * RATE / SLICE); i++) engine.process(l, r, SLICE);
  return Array.from(engine.snapshot(0.1, new Float32Array(core.VIZ_HEAD + core.NV * (2 + core.L))));
}

// The heaviest snapshot the pictures can meet: every voice sounding its note
// with every degree well above the pictures' thresholds.
function fullSnapshot(notes) {
  const stride = 2 + core.L, viz = new Array(core.VIZ_HEAD + core.NV * stride).fill(0);
  viz[1] = notes.length;
  viz[2] = core.M;
  notes.forEach((n, v) => {
    const o = core.VIZ_HEAD + stride * v;
    viz[o] = 440 * Math.pow(2, (n - 69) / 12);
    viz[o + 1] = 0.05;
    for (let d = 0; d < core.L; d++) viz[o + 2 + d] = 0.05 * Math.pow(0.96, d) * (1 + 0.1 * Math.sin(v + d));
  });
  return viz;
}

// A "tick" message carrying the snapshot, as the editor sends it.
function tick(viz, { note = -1, mod = 0, bend = 0, held = [] } = {}) {
  return { t: 'tick', level: 0.3, rate: RATE, note, mod, bend, held, viz };
}

module.exports = { chordSnapshot, fullSnapshot, tick, core };

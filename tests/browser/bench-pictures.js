'use strict';
// Frame cost of the page's two pictures, run by hand (not by CI):
//   node tests/browser/bench-pictures.js [frames]
// Opens the page in headless Chromium at 1360x880 with a fake editor that
// ticks every 33 ms with 16 sounding voices (every degree above the pictures'
// thresholds: the heaviest snapshot), for every object at its heaviest
// setting, at device-pixel ratios 1 and 2. From a trace of the renderer it
// takes, per animation frame, the script's time (the page's frame callback:
// rebuild and both pictures) as thread CPU time and as wall time, and the compositor
// commit that follows (where the canvases' drawing is rasterised), and prints
// the median and 99th percentile of each. CPU time is the figure to compare:
// wall time grows with whatever else the machine runs.
const { launchFake } = require('./fakeBackend.js');
const { fullSnapshot, tick } = require('./chord.js');
const { eventScript } = require('./juceScript.js');

const FRAMES = Number(process.argv[2]) || 320;
const NOTES = Array.from({ length: 16 }, (_, i) => 36 + 3 * i);

// Each object at its heaviest: the N-Sphere at dimension 10 (eight shells),
// the N-Ball at 8, Koch at iteration 3, the clouds at their densest geometry.
const OBJECTS = [
  ['N-Sphere 10', { shape: 0, geo: 1 }], ['N-Ball 8', { shape: 1, geo: 1 }],
  ['Flat Torus', { shape: 2, geo: 1 }], ['Klein Bottle', { shape: 3, geo: 1 }],
  ['Mobius Strip', { shape: 4, geo: 1 }], ['Koch Drum 3', { shape: 5, geo: 1 }],
  ['Hyperbolic', { shape: 6, geo: 1 }], ['Fractal String', { shape: 7, geo: 1 }],
];

const CATEGORIES = ['devtools.timeline', 'disabled-by-default-devtools.timeline'];

function stats(values) {
  const v = values.slice().sort((a, b) => a - b);
  const at = (q) => v[Math.min(v.length - 1, Math.floor(q * v.length))] / 1000;
  return { median: at(0.5), p99: at(0.99) };
}

// Traces the page until it has drawn `frames` animation frames (after a warm-up).
async function measure(fake, p, frames) {
  await p.page.evaluate(() => new Promise((done) => {
    let n = 0;
    const count = () => (++n >= 60 ? done() : requestAnimationFrame(count));
    requestAnimationFrame(count);
  }));
  await fake.browser.startTracing(p.page, { categories: CATEGORIES });
  await p.page.evaluate((n) => new Promise((done) => {
    let k = 0;
    const count = () => (++k >= n ? done() : requestAnimationFrame(count));
    requestAnimationFrame(count);
  }), frames + 5);
  const trace = JSON.parse((await fake.browser.stopTracing()).toString()).traceEvents;
  // The page's frame callback (the counting callbacks above are left out).
  const frameCalls = trace.filter((e) => e.ph === 'X' && e.name === 'FunctionCall' && e.args.data &&
    e.args.data.functionName === 'frame' && /\/frameloop\.js$/.test(e.args.data.url));
  return {
    n: frameCalls.length,
    cpu: stats(frameCalls.map((e) => e.tdur)),
    wall: stats(frameCalls.map((e) => e.dur)),
    commit: stats(trace.filter((e) => e.ph === 'X' && e.name === 'Commit').map((e) => e.tdur)),
  };
}

(async () => {
  const fake = await launchFake();
  const script = eventScript('fromPlugin', tick(fullSnapshot(NOTES), { note: 60 }));
  const rows = [];
  try {
    for (const scale of [1, 2]) {
      for (const [name, values] of OBJECTS) {
        const storage = { 'quorlith-v6': JSON.stringify(values) };
        const p = await fake.open({ scale, storage, clock: false });
        await p.page.evaluate((s) => setInterval(() => (0, eval)(s), 33), script);
        const m = await measure(fake, p, FRAMES);
        m.sizes = await p.page.evaluate(() => ['obj', 'spec'].map((id) => {
          const c = document.getElementById(id);
          return c.width + 'x' + c.height;
        }).join(' '));
        rows.push({ scale, name, ...m });
        await p.context.close();
      }
    }
  } finally {
    await fake.close();
  }
  const f = (x) => x.toFixed(2).padStart(6);
  console.log('ms per frame        frames   script CPU      script wall     commit CPU');
  console.log('ratio object                 median p99      median p99      median p99     backing (obj, spec)');
  for (const r of rows) {
    console.log(`${String(r.scale).padEnd(5)} ${r.name.padEnd(15)} ${String(r.n).padStart(6)} ` +
      `${f(r.cpu.median)} ${f(r.cpu.p99)}  ${f(r.wall.median)} ${f(r.wall.p99)}  ` +
      `${f(r.commit.median)} ${f(r.commit.p99)}  ${r.sizes}`);
  }
})();

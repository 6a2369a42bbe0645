'use strict';
// The page's layout in WebKitGTK 4.1, the engine the browser helper shows it
// with (it lays out CSS zoom differently from chromium): at the smallest and
// the opening editor size, at every interface zoom, both when the page
// starts at that zoom and after A- and A+ change it live, nothing is cut by
// its column or the window, no two texts touch, and one-line labels stay on
// one line (layoutProbe.js says what each of these means).
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const { launchWebKit } = require('./webkit.js');
const { layoutFaults } = require('./layoutProbe.js');
const core = require(path.join(__dirname, '..', '..', 'web', 'js', 'core.js'))();

// Size, and the control that waits for a controller in the live test (a row
// and a fader of the narrow side column).
const SIZES = [[980, 640, 'micAmb'], [1360, 880, 'hall']];
const ZOOMS = [0.7, 0.8, 0.9, 1, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6];
// Every section unfolded, so that every control is laid out.
const UNFOLDED = JSON.stringify({ material: false, room: false, object: false, exciter: false, inc: false,
  body: false, play: false });
// A controller for every parameter (three-digit numbers: the widest label).
const LEARN_MAP = Object.fromEntries(Object.keys(core.PARAMS).map((id, i) => [String(100 + i), id]));

// The faults once the page has laid out and drawn its next frame.
const PROBE = 'await new Promise(function (r) { requestAnimationFrame(function () { requestAnimationFrame(r); }); });' +
  'return (' + layoutFaults + ')();';

function describeFaults(faults) {
  return faults.map((f) => f.join(' | ')).join('\n');
}

describe('the page laid out in WebKitGTK', { timeout: 900000 }, () => {
  let wk;
  before(async () => { wk = await launchWebKit(); });
  after(async () => { if (wk) await wk.close(); });

  for (const [width, height, learning] of SIZES) {
    it(`starts whole at ${width}x${height} at every zoom`, async () => {
      const found = [];
      for (const zoom of ZOOMS) {
        await wk.open({ width, height, storage: { 'quorlith-scale': String(zoom), 'quorlith-sections-2': UNFOLDED } });
        for (const f of await wk.evaluate(PROBE)) found.push([zoom, ...f]);
      }
      assert.equal(describeFaults(found), '');
    });

    // With every controller label shown, one control waiting for a controller
    // (in the narrow side column), the settings popover and the help dialog open.
    it(`stays whole at ${width}x${height} while A- and A+ change the zoom`, async () => {
      await wk.open({ width, height, storage: { 'quorlith-scale': '1.6', 'quorlith-sections-2': UNFOLDED } });
      await wk.deliver({ t: 'learn', map: LEARN_MAP, learning });
      await wk.evaluate('document.getElementById("setBtn").click(); document.getElementById("helpBtn").click();');
      const steps = ZOOMS.slice(0, -1).reverse().map((z) => ['sizeDown', z]).concat(
        ZOOMS.slice(1).map((z) => ['sizeUp', z]));
      const found = [];
      for (const [button, zoom] of steps) {
        const shown = await wk.evaluate(`document.getElementById("${button}").click();` +
          'return document.getElementById("sizeVal").textContent;');
        assert.equal(shown, Math.round(zoom * 100) + '%');
        for (const f of await wk.evaluate(PROBE)) found.push([button + ' to ' + zoom, ...f]);
      }
      assert.equal(describeFaults(found), '');
    });
  }
});

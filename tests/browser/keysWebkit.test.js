'use strict';
// Computer keys in WebKitGTK 4.1, the engine the browser helper shows the page
// with: a chord's key-downs that reach the view back to back (well under a
// millisecond apart, as when three keys are struck together) each play their
// note and light their key, and their key-ups end them all.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');

const { launchWebKit } = require('./webkit.js');

// Waits in the page until `count` messages of type `t` were sent; returns
// their notes in order, and the notes whose on-screen key is lit.
function notesSent(t, count) {
  return 'var notes = function () { return window.__qorSent.filter(function (m) { return m.t === "' + t + '"; })' +
    '.map(function (m) { return m.n; }); };' +
    'for (var i = 0; i < 1000 && notes().length < ' + count + '; i++)' +
    '  await new Promise(function (r) { setTimeout(r, 10); });' +
    'var lit = [].map.call(document.querySelectorAll("#keys .on"), function (k) { return Number(k.dataset.n); });' +
    'return { notes: notes(), lit: lit.sort(function (a, b) { return a - b; }) };';
}

describe('computer keys in WebKitGTK', { timeout: 300000 }, () => {
  let wk;
  before(async () => { wk = await launchWebKit(); });
  after(async () => { if (wk) await wk.close(); });

  it('a chord struck at once plays, lights and ends every note', async () => {
    await wk.open();
    await wk.evaluate('document.body.focus();');
    await wk.press(['a', 's', 'd']);
    assert.deepEqual(await wk.evaluate(notesSent('on', 3)), { notes: [48, 50, 52], lit: [48, 50, 52] });
    await wk.release(['a', 's', 'd']);
    assert.deepEqual(await wk.evaluate(notesSent('off', 3)), { notes: [48, 50, 52], lit: [] });
  });
});

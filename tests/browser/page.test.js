'use strict';
// The page's bridge in headless Chromium against the real processor.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { openPage } = require('./harness.js');

const WAIT = { timeout: 20000 };

describe('page and processor', { timeout: 120000 }, () => {
  let session;
  let page;

  // Every message the page's callbacks received, in order (ticks without viz).
  function record() {
    window.got = [];
    const A = window.QuorlithAudio;
    A.onUser((list) => window.got.push({ t: 'user', list }));
    A.onLearn((map, learning) => window.got.push({ t: 'learn', map, learning }));
    A.onState((p, name) => window.got.push({ t: 'state', p, name }));
    A.onImported((text) => window.got.push({ t: 'imported', text }));
    A.onViz((viz) => { window.lastViz = viz; });
    A.onTick((m) =>
      window.got.push({ t: 'tick', level: m.level, rate: m.rate, note: m.note, held: m.held, viz: m.viz.length }));
  }

  // Waits until `count` ticks have arrived after index `from` of window.got.
  function ticksAfter(from, count) {
    return page.waitForFunction(
      ([f, n]) => window.got.slice(f).filter((m) => m.t === 'tick').length >= n, [from, count], WAIT);
  }

  before(async () => {
    session = await openPage({ inDaw: false });
    page = session.page;
    await page.waitForFunction(() => typeof window.QuorlithAudio === 'object', null, WAIT);
    await page.evaluate(record);
  });

  after(async () => {
    if (session) await session.close();
  });

  it('answers the handshake with user, learn and state, then ticks', async () => {
    assert.equal(await page.evaluate(() => window.__JUCE__.initialisationData.inDaw[0]), false);
    assert.equal(await page.evaluate(() => window.QuorlithAudio.rate()), 48000);
    await page.evaluate(() => window.QuorlithAudio.start());
    await ticksAfter(0, 2);
    const got = await page.evaluate(() => window.got);
    assert.deepEqual(got.slice(0, 3).map((m) => m.t), ['user', 'learn', 'state']);
    assert.ok(Array.isArray(got[0].list));
    assert.equal(got[1].learning, '');
    assert.equal(Object.keys(got[2].p).length, 34);
    const tick = got.find((m) => m.t === 'tick');
    assert.equal(tick.rate, 48000);
    assert.equal(tick.viz, 1062);
    assert.ok(Array.isArray(tick.held));
  });

  it('sets a parameter from the page without an echo', async () => {
    const mark = await page.evaluate(() => window.got.length);
    await page.evaluate(() => window.QuorlithAudio.send({ t: 'p', k: 'decay', v: 0.8125 }));
    let value = null;
    for (let i = 0; i < 100 && value !== 0.8125; ++i) value = await session.getParameter('decay');
    assert.equal(value, 0.8125);
    const after = await page.evaluate(() => window.got.length);
    await ticksAfter(after, 5);
    const since = await page.evaluate((m) => window.got.slice(m), mark);
    assert.deepEqual(since.filter((m) => m.t !== 'tick'), []);
  });

  it('brings a host change to the page as state', async () => {
    session.control({ control: 'param', id: 'decay', value: 0.3 });
    await page.waitForFunction(
      () => window.got.some((m) => m.t === 'state' && m.p.decay === 0.3), null, WAIT);
  });

  it('plays a note from the page', async () => {
    await page.evaluate(() => window.QuorlithAudio.send({ t: 'on', n: 60, v: 0.9 }));
    await page.waitForFunction(
      () => window.got.some((m) => m.t === 'tick' && m.level > 0 && m.held.includes(60) && m.note === 60),
      null, WAIT);
    assert.ok(await page.evaluate(() => window.got.some((m) => m.t === 'tick' && m.level > 0)));
    await page.evaluate(() => window.QuorlithAudio.send({ t: 'off', n: 60, v: 0.5 }));
    const mark = await page.evaluate(() => window.got.length);
    await page.waitForFunction(
      (m) => window.got.slice(m).some((x) => x.t === 'tick' && !x.held.includes(60)), mark, WAIT);
  });

  it('learns a controller for a parameter', async () => {
    await page.evaluate(() => window.QuorlithAudio.send({ t: 'learn', id: 'decay', clear: 0 }));
    await page.waitForFunction(
      () => window.got.some((m) => m.t === 'learn' && m.learning === 'decay'), null, WAIT);
    session.control({ control: 'cc', controller: 21, value: 0 });
    await page.waitForFunction(
      () => window.got.some((m) => m.t === 'learn' && m.map['21'] === 'decay' && m.learning === ''),
      null, WAIT);
    await page.waitForFunction(
      () => window.got.some((m) => m.t === 'state' && m.p.decay === 0), null, WAIT);
  });

  it('hands the chosen preset files to the page in order', async () => {
    const first = path.join(session.home, 'first.json');
    const second = path.join(session.home, 'second.json');
    fs.writeFileSync(first, '[{"name": "One"}]');
    fs.writeFileSync(second, '[{"name": "Two"}]');
    await page.evaluate(() => window.QuorlithAudio.send({ t: 'import' }));
    const dialog = (await session.reply((r) => r.dialog)).dialog;
    assert.equal(dialog.title, 'Load preset files');
    session.control({ control: 'choose', files: [second, path.join(session.home, 'missing.json'), first] });
    await page.waitForFunction(() => window.got.filter((m) => m.t === 'imported').length === 3, null, WAIT);
    const texts = await page.evaluate(() => window.got.filter((m) => m.t === 'imported').map((m) => m.text));
    assert.deepEqual(texts, ['[{"name": "Two"}]', '', '[{"name": "One"}]']);
  });
});

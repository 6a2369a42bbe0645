'use strict';
// The page and its bridge in headless Chromium against the real processor
// (the page console): the handshake, controls moving parameters both ways,
// MIDI learn, notes from the bridge, the on-screen and computer keys, the
// manual and the import dialog.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { openPage, EVENT_WAIT_MS } = require('./harness.js');

const WAIT = { timeout: EVENT_WAIT_MS };

describe('page and processor', { timeout: 900000 }, () => {
  let session;
  let page;

  const volume = () => page.getByRole('slider', { name: 'Volume', exact: true, includeHidden: true });
  const volumeRow = () => page.locator('#gOut .row').first();
  const nonTicks = (from) => session.delivered.slice(from).filter((m) => m.t !== 'tick');

  before(async () => {
    session = await openPage({ inDaw: false });
    page = session.page;
    page.setDefaultTimeout(WAIT.timeout);
  });

  after(async () => {
    if (session) await session.close();
  });

  it('answers the page\'s "ready" with user, learn and state, then ticks', async () => {
    await session.received((m) => m.t === 'tick');
    const got = session.delivered;
    assert.deepEqual(got.slice(0, 3).map((m) => m.t), ['user', 'learn', 'state']);
    assert.ok(Array.isArray(got[0].list));
    assert.equal(got[1].learning, '');
    assert.equal(Object.keys(got[2].p).length, 34);
    const tick = got.find((m) => m.t === 'tick');
    assert.equal(tick.rate, 48000);
    assert.equal(tick.viz.length, 1062);
    assert.ok(Array.isArray(tick.held));
    // The processor's state is on the page's controls.
    assert.equal(await volume().getAttribute('aria-valuenow'), String(got[2].p.vol));
  });

  it('a drag on Volume moves the processor\'s parameter, with nothing echoed', async () => {
    await page.click('#setBtn');
    const mark = session.delivered.length;
    const track = await volume().boundingBox();
    const thumb = await volume().locator('.thumb').boundingBox();
    const x = thumb.x + thumb.width / 2, y = thumb.y + thumb.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x - track.width * 0.3, y, { steps: 5 });
    await page.mouse.up();
    const shown = Number(await volume().getAttribute('aria-valuenow'));
    assert.ok(shown > 0.3 && shown < 0.5, String(shown));
    let value = null;
    for (let i = 0; i < 100 && !(value !== null && Math.abs(value - shown) < 1e-3); ++i)
      value = await session.getParameter('vol');
    assert.ok(Math.abs(value - shown) < 1e-3, `processor ${value}, page ${shown}`);
    const ticks = () => session.delivered.filter((m) => m.t === 'tick').length;
    const seen = ticks();
    await session.received(() => ticks() >= seen + 5);
    assert.deepEqual(nonTicks(mark), []);
  });

  it('a host change moves the page\'s control and its text', async () => {
    session.control({ control: 'param', id: 'vol', value: 0.3 });
    await page.waitForFunction(() => {
      const t = [...document.querySelectorAll('[role=slider]')].find((e) => e.getAttribute('aria-label') === 'Volume');
      return t.getAttribute('aria-valuenow') === '0.3' && t.parentNode.querySelector('.val').textContent === '30%';
    }, null, WAIT);
    session.control({ control: 'param', id: 'shape', value: 5 });
    await page.waitForFunction(() => document.getElementById('title').textContent === 'Koch Drum', null, WAIT);
    assert.ok(await page.getByRole('slider', { name: 'Iterations', exact: true }).count());
  });

  it('learns a controller by right-click and follows it', async () => {
    await volumeRow().click({ button: 'right' });
    await session.received((m) => m.t === 'learn' && m.learning === 'vol');
    await page.waitForFunction(() => document.querySelector('#gOut .row .cc').textContent === 'move a MIDI knob',
      null, WAIT);
    session.control({ control: 'cc', controller: 21, value: 0 });
    await session.received((m) => m.t === 'learn' && m.map['21'] === 'vol' && m.learning === '');
    await page.waitForFunction(() => document.querySelector('#gOut .row .cc').textContent === 'CC 21', null, WAIT);
    session.control({ control: 'cc', controller: 21, value: 127 });
    await page.waitForFunction(() => document.querySelector('#gOut .row .val').textContent === '100%', null, WAIT);
    // A right-click on a control with a controller clears it.
    await volumeRow().click({ button: 'right' });
    await session.received((m) => m.t === 'learn' && Object.keys(m.map).length === 0);
    await page.waitForFunction(() => document.querySelector('#gOut .row .cc').textContent === '', null, WAIT);
  });

  it('plays a note from the page', async () => {
    await page.evaluate(() => window.QuorlithAudio.send({ t: 'on', n: 60, v: 0.9 }));
    await session.received((m) => m.t === 'tick' && m.level > 0 && m.held.includes(60) && m.note === 60);
    await page.evaluate(() => window.QuorlithAudio.send({ t: 'off', n: 60, v: 0.5 }));
    const mark = session.delivered.length;
    await session.received((m) => m.t === 'tick' && !m.held.includes(60), mark);
  });

  it('the manual link writes the built-in manual and opens it; the page stays', async () => {
    const url = page.url();
    await page.click('#helpBtn');
    await page.getByRole('link', { name: 'Open the full manual' }).click();
    const opened = (await session.reply((r) => r.open)).open;
    assert.ok(opened.startsWith(session.home), opened);
    assert.equal(path.basename(opened), 'Quorlith Instruments One - Manual.html');
    assert.ok(fs.readFileSync(opened).equals(fs.readFileSync(path.join(__dirname, '..', '..', 'web', 'manual.html'))));
    assert.equal(page.url(), url);
    await page.keyboard.press('Escape');
  });

  it('plays from the on-screen keys and the computer keys; nothing stays held after a cancel or a blur', async () => {
    const held = (n) => (m) => m.t === 'tick' && m.held.includes(n);
    const none = (m) => m.t === 'tick' && m.held.length === 0;
    const key = async (n) => {
      const b = await page.locator(`#keys [data-n="${n}"]`).boundingBox();
      return [b.x + b.width / 2, b.y + b.height * 0.7];
    };
    await page.mouse.move(...await key(60));
    await page.mouse.down();
    await session.received((m) => held(60)(m) && m.level > 0);
    await page.waitForFunction(() => Number(document.querySelector('#pillVoices b').textContent) > 0, null, WAIT);
    await page.waitForFunction(() => parseFloat(document.getElementById('meter').style.width) > 0, null, WAIT);
    assert.match(await page.locator('#keys [data-n="60"]').getAttribute('class'), /\bon\b/);
    let mark = session.delivered.length;
    await page.mouse.up();
    await session.received(none, mark);

    // A touch interrupted: the cancel ends the note while the button is still down.
    await page.mouse.move(...await key(62));
    await page.mouse.down();
    await session.received(held(62), session.delivered.length);
    mark = session.delivered.length;
    await page.$eval('#keys', (e) => e.dispatchEvent(new PointerEvent('pointercancel', { pointerId: 1, bubbles: true })));
    await session.received(none, mark);
    await page.mouse.up();

    // Computer keys and the page's sustain, then the window loses the focus.
    await page.keyboard.down('a');
    await page.keyboard.down(' ');
    await session.received(held(48), session.delivered.length);
    mark = session.delivered.length;
    await page.evaluate(() => window.dispatchEvent(new Event('blur')));
    await session.received(none, mark);
    await page.keyboard.up(' ');
    await page.keyboard.up('a');
    await page.waitForFunction(() => document.querySelectorAll('#keys .on').length === 0, null, WAIT);
  });

  it('hands the chosen preset files to the page in order', async () => {
    const first = path.join(session.home, 'first.json');
    const second = path.join(session.home, 'second.json');
    fs.writeFileSync(first, '[{"name": "One"}]');
    fs.writeFileSync(second, '[{"name": "Two"}]');
    const mark = session.delivered.length;
    await page.evaluate(() => window.QuorlithAudio.send({ t: 'import' }));
    const dialog = (await session.reply((r) => r.dialog)).dialog;
    assert.equal(dialog.title, 'Load preset files');
    session.control({ control: 'choose', files: [second, path.join(session.home, 'missing.json'), first] });
    await session.received(() => session.delivered.slice(mark).filter((m) => m.t === 'imported').length === 3, mark);
    const texts = session.delivered.slice(mark).filter((m) => m.t === 'imported').map((m) => m.text);
    assert.deepEqual(texts, ['[{"name": "Two"}]', '', '[{"name": "One"}]']);
  });
});

'use strict';
// The page's controls in headless Chromium with a fake editor: the handshake
// and the gate, drags, keys, resets, the value editor, tiles, MIDI learn,
// Escape, zoom, sections, the local save and accessibility.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launchFake } = require('./fakeBackend.js');

const near = (a, b, tol = 1e-9) => Math.abs(a - b) <= tol;

// The slider's value as the page shows it to assistive technology.
async function value(p, name) {
  const s = p.slider(name);
  return { now: Number(await s.getAttribute('aria-valuenow')), text: await s.getAttribute('aria-valuetext') };
}

// Unfolds every section, then opens the settings popover (a press outside it
// would close it).
async function showEverything(p, { settings = true } = {}) {
  const folded = await p.page.$$eval('.sec.collapsed', (all) => all.map((s) => s.getAttribute('data-sec')));
  for (const id of folded) await p.page.click(`[data-sec="${id}"] > h2`);
  if (settings) await p.page.click('#setBtn');
}

// Drags the thumb of a slider (or fader) by `fraction` of its track.
async function drag(p, name, fraction, { shift = false, vertical = false } = {}) {
  const track = p.slider(name);
  await track.scrollIntoViewIfNeeded();
  const box = await track.boundingBox();
  const thumb = await track.locator('.thumb').boundingBox();
  const x = thumb.x + thumb.width / 2, y = thumb.y + thumb.height / 2;
  await p.page.mouse.move(x, y);
  await p.page.mouse.down();
  if (shift) await p.page.keyboard.down('Shift');
  if (vertical) await p.page.mouse.move(x, y - box.height * fraction, { steps: 4 });
  else await p.page.mouse.move(x + box.width * fraction, y, { steps: 4 });
  await p.page.mouse.up();
  if (shift) await p.page.keyboard.up('Shift');
}

describe('page controls with a fake editor', { timeout: 600000 }, () => {
  let fake;
  let shown = null;
  // One page with every section unfolded and the popover open, shared by the
  // tests that only need the controls (each clears the recorded messages).
  async function everything() {
    if (!shown) {
      shown = await fake.open();
      await showEverything(shown);
    }
    await shown.clearSent();
    return shown;
  }
  before(async () => { fake = await launchFake(); });
  after(async () => { if (fake) await fake.close(); });

  it('sends nothing before "ready"; a "state" is shown, not echoed and not saved', async () => {
    const p = await fake.open();
    assert.deepEqual(await p.sent(), [{ t: 'ready' }]);
    await p.deliver({ t: 'state', p: { vol: 0.25, shape: 5, geo: 0.5, pan: 0.75, strange: 1, nope: 3 }, name: 'X' });
    assert.deepEqual(await p.sent(), [{ t: 'ready' }]);
    assert.deepEqual(await value(p, 'Volume'), { now: 0.25, text: '25%' });
    assert.deepEqual(await value(p, 'Iterations'), { now: 0.5, text: '2' });
    assert.equal(await p.page.textContent('#title'), 'Koch Drum');
    await p.page.clock.runFor(2000);
    assert.equal(await p.storage('quorlith-v6'), null);
    // The gate is open again: a page change goes out.
    await p.slider('Iterations').focus();
    await p.page.keyboard.press('End');
    assert.deepEqual(await p.sets(), [['geo', 1]]);
  });

  it('shows the stored values at start-up without sending them', async () => {
    const stored = JSON.stringify({ vol: 0.25, micClose: 2, geo: 'x', strange: 0.5 });
    const p = await fake.open({ storage: { 'quorlith-v6': stored } });
    assert.deepEqual(await p.sent(), [{ t: 'ready' }]);
    assert.equal((await value(p, 'Volume')).text, '25%');
    assert.equal((await value(p, 'Close')).text, '6.0');
    assert.equal((await value(p, 'Dimensions')).text, '2.00');
  });

  it('keeps the page talking when applying a "state" throws', async () => {
    const p = await fake.open();
    const threw = await p.page.evaluate((script) => {
      const set = Element.prototype.setAttribute;
      Element.prototype.setAttribute = function (name, v) {
        if (name === 'aria-valuetext') throw new Error('broken redraw');
        return set.call(this, name, v);
      };
      try {
        (0, eval)(script);
        return false;
      } catch (e) {
        return true;
      } finally {
        Element.prototype.setAttribute = set;
      }
    }, `window.__JUCE__.backend.emitByBackend("fromPlugin", ${JSON.stringify(JSON.stringify({ t: 'state', p: { vol: 0.2 }, name: '' }))})`);
    assert.ok(threw);
    await p.clearSent();
    await p.slider('Imperfection').focus();
    await p.page.keyboard.press('Home');
    assert.deepEqual(await p.sets(), [['imperf', 0]]);
  });

  for (const zoom of [1, 1.5]) {
    it(`a drag of half a track moves half the range, an eighth with Shift (zoom ${zoom})`, async () => {
      const p = await fake.open({ zoom });
      await showEverything(p, { settings: false });
      await drag(p, 'Imperfection', 0.5);
      assert.ok(near((await value(p, 'Imperfection')).now, 0.65, 0.005));
      await drag(p, 'Imperfection', -0.5, { shift: true });
      assert.ok(near((await value(p, 'Imperfection')).now, 0.525, 0.005));
      await drag(p, 'Rift', 0.5, { vertical: true });
      assert.ok(near((await value(p, 'Rift')).now, 0.5, 0.005));
      await p.page.click('#setBtn');
      await drag(p, 'Bend range', 0.25); // 2 + 23/4 = 7.75 -> whole semitones
      const sets = await p.sets();
      assert.ok(sets.filter(([k]) => k === 'bendRange').every(([, v]) => Number.isInteger(v)));
      assert.equal((await value(p, 'Bend range')).now, 8);
      await drag(p, 'Volume', 3); // beyond the end stops at the end
      assert.equal((await value(p, 'Volume')).now, 1);
      assert.ok(sets.length > 8);
    });
  }

  it('keys move a focused slider by its steps; other keys pass on', async () => {
    const p = await everything();
    await p.slider('Imperfection').focus();
    for (const key of ['ArrowRight', 'Shift+ArrowUp', 'PageUp', 'Shift+PageDown', 'ArrowLeft', 'Home', 'End'])
      await p.page.keyboard.press(key);
    const got = (await p.sets()).map(([k, v]) => [k, Math.round(v * 1e6) / 1e6]);
    assert.deepEqual(got, [['imperf', 0.16], ['imperf', 0.161], ['imperf', 0.261], ['imperf', 0.251],
      ['imperf', 0.241], ['imperf', 0], ['imperf', 1]]);
    await p.clearSent();
    await p.slider('Bend range').focus();
    for (const key of ['ArrowRight', 'Shift+ArrowRight', 'PageUp', 'End', 'q']) await p.page.keyboard.press(key);
    assert.deepEqual(await p.sets(), [['bendRange', 3], ['bendRange', 3], ['bendRange', 13], ['bendRange', 24]]);
    assert.equal((await value(p, 'Bend range')).text, '24 st');
  });

  it('double-click resets; the object tiles set shape then geometry; labels follow', async () => {
    const p = await fake.open();
    await p.slider('Imperfection').focus();
    await p.page.keyboard.press('End');
    await p.slider('Imperfection').locator('.thumb').dblclick();
    assert.equal((await value(p, 'Imperfection')).now, 0.15);
    await p.clearSent();
    await p.page.getByRole('button', { name: 'N-Sphere', exact: true }).click();
    assert.deepEqual(await p.sets(), []);
    await p.page.getByRole('button', { name: 'Koch Drum', exact: true }).click();
    assert.deepEqual(await p.sets(), [['shape', 5], ['geo', 1]]);
    assert.equal(await p.page.getByRole('button', { name: 'Koch Drum', exact: true }).getAttribute('aria-pressed'), 'true');
    assert.deepEqual(await value(p, 'Iterations'), { now: 1, text: '3' });
    assert.ok(await p.slider('Centre to tip').isVisible());
    assert.equal(await p.page.textContent('#title'), 'Koch Drum');
    await p.slider('Iterations').focus();
    await p.page.keyboard.press('ArrowLeft');
    await p.page.keyboard.press('Shift+ArrowLeft'); // a tenth of a third snaps back
    assert.deepEqual((await p.sets()).slice(2).map(([k, v]) => [k, Math.round(v * 1e9) / 1e9]),
      [['geo', 0.666666667], ['geo', 0.666666667]]);
    await p.slider('Iterations').locator('.thumb').dblclick();
    assert.equal((await value(p, 'Iterations')).now, 1);
    await p.page.getByRole('button', { name: 'Bow', exact: true }).click();
    assert.ok(await p.slider('Bow pressure').isVisible());
    assert.equal((await value(p, 'Bow pressure')).text, '60%');
    await p.page.getByRole('button', { name: 'Aether', exact: true }).click();
    assert.equal((await value(p, 'Decay')).text, '40.0 s');
    assert.equal(await p.page.textContent('#mname'), 'Aether');
  });

  it('the value editor: typed values by the control\'s rule, Escape cancels, letters change nothing', async () => {
    const p = await everything();
    const edit = async (name, text, key = 'Enter') => {
      await p.slider(name).focus();
      await p.page.keyboard.press('Enter');
      const input = p.page.getByRole('textbox', { name: `${name} value` });
      await input.fill(text);
      await input.press(key);
    };
    await edit('Close', '-6');
    assert.equal((await value(p, 'Close')).text, '-6.0');
    assert.equal(await p.page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Close');
    await edit('Close', 'off');
    assert.equal((await value(p, 'Close')).text, 'off');
    await p.clearSent();
    await edit('Volume', 'abc');
    await edit('Volume', '30', 'Escape');
    assert.deepEqual(await p.sets(), []);
    assert.equal(await p.page.locator('#gOut .val').first().textContent(), '70%');
    await edit('Pan', 'L 50');
    await edit('Dimensions', '2.125');
    assert.deepEqual(await p.sets(), [['pan', 0.25], ['geo', 0.125]]);
    assert.equal((await value(p, 'Dimensions')).text, '2.12');
    // A click on the value text opens the editor too; leaving the field commits.
    await p.page.locator('#gOut .val').first().click();
    await p.page.getByRole('textbox', { name: 'Volume value' }).fill('55');
    await p.page.click('#settings h3');
    assert.equal((await value(p, 'Volume')).text, '55%');
  });

  it('selects and switches set their parameters', async () => {
    const p = await everything();
    await p.page.getByRole('combobox', { name: 'Body' }).selectOption({ label: 'Cave' });
    await p.page.getByRole('switch', { name: 'Ring out' }).click();
    await p.page.getByRole('switch', { name: 'Tune to note' }).click();
    assert.deepEqual(await p.sets(), [['body', 6], ['ring', 1], ['tune', 0]]);
    assert.equal(await p.page.getByRole('switch', { name: 'Ring out' }).getAttribute('aria-checked'), 'true');
  });

  it('right-click learns, clears and stops; the page shows the processor\'s answer', async () => {
    const p = await fake.open();
    await p.page.click('#setBtn');
    const volume = p.page.locator('#gOut .row').first();
    const learns = async () => (await p.sent()).filter((m) => m.t === 'learn');
    await volume.click({ button: 'right' });
    assert.deepEqual(await learns(), [{ t: 'learn', id: 'vol', clear: 0 }]);
    assert.equal(await volume.getAttribute('class'), 'row'); // unchanged until the answer
    await p.deliver({ t: 'learn', map: {}, learning: 'vol' });
    assert.match(await volume.getAttribute('class'), /learn/);
    assert.equal(await volume.locator('.cc').textContent(), 'move a MIDI knob');
    await volume.click({ button: 'right' });
    await p.deliver({ t: 'learn', map: { 7: 'vol', 9: 'pan' }, learning: '' });
    assert.equal(await volume.locator('.cc').textContent(), 'CC 7');
    assert.equal(await p.page.locator('#gOut .row').nth(2).locator('.cc').textContent(), 'CC 9');
    await volume.click({ button: 'right' });
    assert.deepEqual((await learns()).slice(1), [{ t: 'learn', id: '', clear: 0 }, { t: 'learn', id: 'vol', clear: 1 }]);
    assert.deepEqual(await p.sets(), []);
  });

  it('Escape: help first, then the learn mark, then the settings popover, one per press', async () => {
    const p = await fake.open();
    const state = () => p.page.evaluate(() => ({
      help: !document.getElementById('help').hidden,
      settings: !document.getElementById('settings').hidden,
      learn: document.querySelectorAll('.learn').length,
    }));
    await p.page.click('#setBtn');
    await p.deliver({ t: 'learn', map: {}, learning: 'decay' });
    await p.page.focus('#helpBtn');
    await p.page.keyboard.press('Enter'); // a pointer press outside would close the popover
    assert.deepEqual(await state(), { help: true, settings: true, learn: 1 });
    await p.page.keyboard.press('Escape');
    assert.deepEqual(await state(), { help: false, settings: true, learn: 1 });
    await p.page.keyboard.press('Escape');
    assert.deepEqual(await state(), { help: false, settings: true, learn: 0 });
    await p.page.keyboard.press('Escape');
    assert.deepEqual(await state(), { help: false, settings: false, learn: 0 });
    assert.deepEqual(await p.sent(), [{ t: 'ready' }]);
    // A press outside closes the popover; the Settings button toggles it.
    await p.page.click('#setBtn');
    assert.equal(await p.page.getAttribute('#setBtn', 'aria-expanded'), 'true');
    await p.page.click('#title');
    assert.deepEqual(await state(), { help: false, settings: false, learn: 0 });
    await p.page.click('#setBtn');
    await p.page.click('#setClose');
    assert.equal(await p.page.evaluate(() => document.activeElement.id), 'setBtn');
  });

  it('zoom: A+ and A- step by 10 % within 70 % and 160 %, stored; an unreadable stored size is 100 %', async () => {
    const p = await fake.open({ zoom: 'NaN' });
    const size = () => p.page.textContent('#sizeVal');
    assert.equal(await size(), '100%');
    assert.equal(await p.page.evaluate(() => document.querySelector('main').style.zoom), '1');
    for (let i = 0; i < 8; i++) await p.page.click('#sizeUp');
    assert.equal(await size(), '160%');
    assert.equal(await p.storage('quorlith-scale'), '1.6');
    for (let i = 0; i < 12; i++) await p.page.click('#sizeDown');
    assert.equal(await size(), '70%');
    const padding = await p.page.evaluate(() => parseFloat(document.querySelector('header').style.paddingRight));
    assert.ok(near(padding, 124 / 0.7, 1e-3));
    await p.page.click('#sizeUp');
    assert.equal(await size(), '80%');
  });

  it('a folded section stays folded in the next page; the local save waits 400 ms', async () => {
    const p = await fake.open();
    const object = p.page.locator('[data-sec="object"]');
    await object.locator('h2').click();
    assert.match(await object.getAttribute('class'), /collapsed/);
    assert.equal(await object.locator('h2').getAttribute('aria-expanded'), 'false');
    await p.page.locator('[data-sec="room"] h2').press('Enter');
    const next = await p.another();
    assert.match(await next.page.locator('[data-sec="object"]').getAttribute('class'), /collapsed/);
    assert.doesNotMatch(await next.page.locator('[data-sec="room"]').getAttribute('class'), /collapsed/);
    assert.match(await next.page.locator('[data-sec="play"]').getAttribute('class'), /collapsed/);

    await p.page.getByRole('button', { name: 'Glass', exact: true }).click();
    await p.page.clock.runFor(300); // the clock stands still between these steps
    await p.page.getByRole('button', { name: 'Ice', exact: true }).click();
    await p.page.clock.runFor(399);
    assert.equal(await p.storage('quorlith-v6'), null);
    await p.page.clock.runFor(1);
    const saved = JSON.parse(await p.storage('quorlith-v6'));
    assert.equal(saved.material, 8);
    assert.equal(Object.keys(saved).length, 35);
  });

  it('accessibility: no serious violation; every slider reachable by Tab with its value', async () => {
    const p = await fake.open();
    await showEverything(p);
    const result = await p.axe();
    const bad = result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');
    assert.deepEqual(bad.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(' ')}`), []);
    const sliders = await p.page.locator('[role=slider]').count();
    const reached = new Map();
    await p.page.locator('body').focus();
    for (let i = 0; i < 200; i++) {
      await p.page.keyboard.press('Tab');
      const f = await p.page.evaluate(() => {
        const e = document.activeElement;
        return e && e.getAttribute('role') === 'slider'
          ? [e.getAttribute('aria-label'), e.getAttribute('aria-valuenow'), e.getAttribute('aria-valuetext')] : null;
      });
      if (f) reached.set(f[0], f);
    }
    assert.equal(sliders, 27);
    assert.equal(reached.size, sliders);
    for (const [name, now, text] of reached.values()) assert.ok(now !== null && text, name);
  });
});

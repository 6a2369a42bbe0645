'use strict';
// The page as an instrument in headless Chromium with a fake editor: the
// on-screen keys, the computer keys and sustain, the object picture, Panic,
// stuck-note guards, the ticks (lit keys, last note, read-outs) and the meter.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launchFake } = require('./fakeBackend.js');

const near = (a, b, tol = 1e-9) => Math.abs(a - b) <= tol;
const NOTE_TYPES = new Set(['on', 'off', 'sus', 'panic']);

// The note messages sent since the last clearSent, velocities rounded to 6 decimals.
async function notes(p) {
  return (await p.sent()).filter((m) => NOTE_TYPES.has(m.t))
    .map((m) => (m.v === undefined ? m : { ...m, v: Math.round(m.v * 1e6) / 1e6 }));
}

const key = (p, n) => p.page.locator(`#keys [data-n="${n}"]`);
const lit = (p) => p.page.$$eval('#keys .on', (keys) => keys.map((k) => Number(k.dataset.n)));
const tick = (fields = {}) => ({ t: 'tick', level: 0, rate: 48000, mod: 0, bend: 0, note: -1, held: [], ...fields });

// A point on key n: fx across and fy down its box (0..1).
async function onKey(p, n, fx = 0.5, fy = 0.5) {
  const b = await key(p, n).boundingBox();
  return [b.x + fx * b.width, b.y + fy * b.height];
}

// The pointer position of a point dx, dy view radii from the object view's
// centre, through its projection's centre and radius (the canvas's backing
// store, centre W/2, H/2, radius min(0.4 W, 0.46 H)).
async function onObject(p, dx, dy) {
  const c = await p.page.$eval('#obj', (e) => ({ W: e.width, H: e.height, box: e.getBoundingClientRect().toJSON() }));
  const s = c.W / c.box.width, R = Math.min(0.4 * c.W, 0.46 * c.H);
  return [c.box.x + (c.W / 2 + R * dx) / s, c.box.y + (c.H / 2 - R * dy) / s];
}

// Fires a pointer event of the given type at an element, as the browser does
// when a touch is interrupted.
const pointerEvent = (p, selector, type) => p.page.$eval(selector, (e, t) => {
  e.dispatchEvent(new PointerEvent(t, { pointerId: 1, bubbles: true }));
}, type);

describe('the page as an instrument, with a fake editor', { timeout: 300000 }, () => {
  let fake;
  before(async () => { fake = await launchFake(); });
  after(async () => { if (fake) await fake.close(); });

  it('the keyboard: 73 keys, a press by depth, a drag sends "off" before "on", lit at once', async () => {
    const p = await fake.open();
    assert.equal(await p.page.locator('#keys .wk').count(), 43);
    assert.equal(await p.page.locator('#keys .bk').count(), 30);
    const m = p.page.mouse;
    await m.move(...await onKey(p, 60, 0.5, 0)); // the very top of C4
    await m.down();
    assert.deepEqual(await lit(p), [60]);
    await m.move(...await onKey(p, 61, 0.5, 0.25)); // onto the black key
    await m.move(...await onKey(p, 62, 0.5, 0.8));
    await m.move(...await onKey(p, 64, 0.5, 0.99)); // below the black key D#4
    await m.move(...await onKey(p, 64, 0.5, 3)); // below the keys: E4 keeps sounding
    assert.deepEqual(await lit(p), [64]);
    await m.up();
    assert.deepEqual(await lit(p), []);
    const got = await notes(p);
    assert.deepEqual(got.map((x) => [x.t, x.n]), [
      ['on', 60], ['off', 60], ['on', 61], ['off', 61], ['on', 62], ['off', 62], ['on', 64], ['off', 64]]);
    assert.equal(got[0].v, 0.15);
    assert.ok(near(got[2].v, 0.15 + 0.85 * 0.25, 0.02), String(got[2].v));
    assert.ok(near(got[4].v, 0.15 + 0.85 * 0.8, 0.02), String(got[4].v));
    assert.ok(near(got[6].v, 1, 0.02), String(got[6].v));
    assert.ok(got.filter((x) => x.t === 'off').every((x) => x.v === 0.5));
  });

  it('computer keys: octaves, releases after an octave change, repeats and modifiers, the curve', async () => {
    const p = await fake.open();
    const k = p.page.keyboard;
    await k.down('a');
    await k.down('a'); // auto-repeat
    await k.press('x');
    await k.down('s'); // D of the new octave
    await k.up('a'); // ends 48, started before the change
    await k.up('s');
    for (const chord of ['Control+a', 'Alt+a', 'Meta+a', 'q', 'Shift+A']) await k.press(chord);
    await k.press('z');
    for (let i = 0; i < 3; i++) await k.press('z');
    await k.press('a');
    for (let i = 0; i < 5; i++) await k.press('x');
    await k.press(';');
    assert.deepEqual(await notes(p), [
      { t: 'on', n: 48, v: 0.75 }, { t: 'on', n: 62, v: 0.75 }, { t: 'off', n: 48, v: 0.5 },
      { t: 'off', n: 62, v: 0.5 }, { t: 'on', n: 60, v: 0.75 }, { t: 'off', n: 60, v: 0.5 },
      { t: 'on', n: 24, v: 0.75 }, { t: 'off', n: 24, v: 0.5 }, { t: 'on', n: 88, v: 0.75 },
      { t: 'off', n: 88, v: 0.5 }]);
    await p.clearSent();
    for (const [curve, v] of [[1, 0.5625], [0, 0.866025]]) {
      await p.deliver({ t: 'state', p: { velCurve: curve }, name: '' });
      await k.press('d');
      assert.equal((await notes(p)).filter((x) => x.t === 'on').pop().v, v);
    }
    // A key whose character Shift changed while it was held still ends its note.
    await p.clearSent();
    await k.down(';');
    await k.down('Shift');
    await k.up(';');
    await k.up('Shift');
    assert.deepEqual((await notes(p)).map((x) => [x.t, x.n]), [['on', 88], ['off', 88]]);
  });

  it('space is the sustain pedal, not while a control has the focus; a click gives the focus up; releases in a text field', async () => {
    const p = await fake.open();
    const k = p.page.keyboard;
    await k.down(' ');
    await k.up(' ');
    await p.page.getByRole('switch', { name: 'Tune to note' }).focus(); // a button: space is its own
    await k.down(' ');
    await k.up(' ');
    await p.slider('Imperfection').focus();
    await k.press(' ');
    await p.page.getByRole('button', { name: 'Glass', exact: true }).click(); // gives up the focus
    await k.press(' ');
    await p.page.focus('#pname'); // typing a name: nothing
    await k.press(' ');
    // A note key released in a text field still ends its note.
    await p.page.click('#title');
    await k.down('j');
    await p.page.focus('#pname');
    await k.up('j');
    assert.deepEqual(await notes(p), [
      { t: 'sus', v: 1 }, { t: 'sus', v: 0 }, { t: 'sus', v: 0 }, { t: 'sus', v: 0 },
      { t: 'sus', v: 1 }, { t: 'sus', v: 0 }, { t: 'on', n: 59, v: 0.75 }, { t: 'off', n: 59, v: 0.5 }]);
    assert.equal(await p.page.evaluate(() => window.scrollY), 0);
  });

  it('in the plug-in the computer keys and space send nothing and the hint is hidden; the rest plays', async () => {
    const p = await fake.open({ inDaw: true });
    assert.equal(await p.page.locator('.qwerty').isVisible(), false);
    for (const key of ['a', 'z', 'x', ' ', ';']) await p.page.keyboard.press(key);
    assert.deepEqual(await notes(p), []);
    await p.page.mouse.click(...await onKey(p, 72));
    await p.page.mouse.click(...await onObject(p, 0, 0));
    assert.deepEqual((await notes(p)).map((x) => [x.t, x.n]), [['on', 72], ['off', 72], ['on', 72], ['off', 72]]);
    await p.deliver({ t: 'learn', map: {}, learning: 'vol' });
    await p.page.keyboard.press('Escape');
    assert.equal(await p.page.locator('.learn').count(), 0);
    const open = await fake.open();
    assert.equal(await open.page.locator('.qwerty').isVisible(), true);
  });

  it('help open blocks presses, not releases; either source releasing ends a shared note', async () => {
    const p = await fake.open();
    const k = p.page.keyboard;
    await k.down('k'); // 60
    await p.page.click('#helpBtn');
    await k.press('s');
    await k.up('k');
    await k.press('Escape');
    assert.equal(await p.page.locator('#help').isVisible(), false);
    // 60 held by the pointer and by a key: the first release ends it.
    await k.down('k');
    const m = p.page.mouse;
    await m.move(...await onKey(p, 60));
    await m.down();
    await k.up('k');
    await m.up();
    assert.deepEqual((await notes(p)).map((x) => [x.t, x.n === undefined ? x.v : x.n]), [
      ['on', 60], ['off', 60], ['on', 60], ['on', 60], ['off', 60]]);
  });

  it('no stuck notes: cancel, lost capture, a right-click, a second pointer, blur and a hidden page', async () => {
    const p = await fake.open();
    const m = p.page.mouse;
    const held = async (press) => {
      await p.clearSent();
      await press();
      return (await notes(p)).map((x) => [x.t, x.n === undefined ? x.v : x.n]);
    };
    const now = async () => (await notes(p)).map((x) => [x.t, x.n]);
    // On the keyboard and on the object picture, a cancel and a lost capture end the note.
    for (const [target, at] of [['#keys', () => onKey(p, 67)], ['#obj', () => onObject(p, 0.2, 0)]]) {
      assert.deepEqual(await held(async () => {
        await m.move(...await at());
        await m.down();
        await pointerEvent(p, target, 'pointercancel');
        assert.deepEqual(await now(), [['on', 67], ['off', 67]], `${target} cancel`);
        await m.up();
      }), [['on', 67], ['off', 67]], `${target} cancel`);
      assert.deepEqual(await held(async () => {
        await m.move(...await at());
        await m.down();
        await pointerEvent(p, target, 'lostpointercapture');
        assert.deepEqual(await now(), [['on', 67], ['off', 67]], `${target} lost capture`);
        await m.up();
      }), [['on', 67], ['off', 67]], `${target} lost capture`);
      assert.deepEqual(await held(async () => {
        await m.click(...await at(), { button: 'right' });
      }), [['on', 67], ['off', 67]], `${target} right-click`);
    }
    // The context menu stays closed on both.
    const menus = await p.page.evaluate(() => {
      const out = [];
      for (const id of ['keys', 'obj']) {
        const e = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
        document.getElementById(id).dispatchEvent(e);
        out.push(e.defaultPrevented);
      }
      return out;
    });
    assert.deepEqual(menus, [true, true]);
    // A second pointer takes the keyboard's note over; the first one's release changes nothing.
    assert.deepEqual(await held(async () => {
      await m.move(...await onKey(p, 67));
      await m.down();
      await p.page.$eval('#keys [data-n="69"]', (e) => {
        const at = e.getBoundingClientRect();
        const o = { pointerId: 7, bubbles: true, clientX: at.x + at.width / 2, clientY: at.y + 0.8 * at.height };
        e.dispatchEvent(new PointerEvent('pointerdown', o));
        e.dispatchEvent(new PointerEvent('pointerup', { ...o, pointerId: 1 }));
        e.dispatchEvent(new PointerEvent('pointerup', o));
      });
      await m.up();
    }), [['on', 67], ['off', 67], ['on', 69], ['off', 69]]);
    // Blur and a hidden page end the computer keys' notes and the page's own sustain.
    assert.deepEqual(await held(async () => {
      await p.page.keyboard.down('a');
      await p.page.keyboard.down(' ');
      await m.move(...await onKey(p, 71));
      await m.down();
      await p.page.evaluate(() => window.dispatchEvent(new Event('blur')));
      await p.page.keyboard.up('a');
      await p.page.keyboard.up(' ');
      await m.up();
    }), [['on', 48], ['sus', 1], ['on', 71], ['off', 48], ['sus', 0], ['sus', 0], ['off', 71]]);
    assert.deepEqual(await held(async () => {
      await p.page.keyboard.down('s');
      await p.page.evaluate(() => {
        Object.defineProperty(document, 'hidden', { value: true, configurable: true });
        document.dispatchEvent(new Event('visibilitychange'));
      });
      await p.page.keyboard.up('s');
    }), [['on', 50], ['off', 50]]);
    assert.deepEqual(await lit(p), []);
  });

  it('the object picture: strike position before the note, velocity by distance, the last note', async () => {
    const p = await fake.open();
    await p.deliver({ t: 'state', p: { shape: 5 }, name: '' }); // the Koch drum: position = distance
    const click = async (dx, dy) => {
      await p.clearSent();
      await p.page.mouse.click(...await onObject(p, dx, dy));
      return (await p.sent()).filter((x) => x.t !== 'tab').map((x) => (x.t === 'set' ? [x.k, x.v] : [x.t, x.n, x.v]));
    };
    // Pointer positions land on whole pixels: numbers within 0.015.
    const like = (got, want) => {
      assert.equal(got.length, want.length, JSON.stringify(got));
      got.forEach((g, i) => g.forEach((v, j) => {
        if (typeof v === 'number') assert.ok(near(v, want[i][j], 0.015), JSON.stringify(got));
        else assert.equal(v, want[i][j]);
      }));
    };
    like(await click(0, 0), [['pos', 0], ['on', 57, 0.95], ['off', 57, 0.5]]);
    like(await click(0, 1), [['pos', 1], ['on', 57, 0.45], ['off', 57, 0.5]]);
    like(await click(-0.6, -0.8), [['pos', 1], ['on', 57, 0.45], ['off', 57, 0.5]]);
    like(await click(1.1, 0), [['pos', 1], ['on', 57, 0.345], ['off', 57, 0.5]]);
    like(await click(1.15, 0.1), []); // beyond sqrt(1.3) radii
    await p.deliver(tick({ note: 64 }));
    like((await click(0.5, 0)).slice(1, 2), [['on', 64, 0.825]]);
    await p.deliver(tick({ note: -1 }));
    await p.page.keyboard.press('k');
    like((await click(0, 0)).slice(1, 2), [['on', 60, 0.95]]);
    // The sphere: a strike angle from the direction under the press.
    await p.deliver({ t: 'state', p: { shape: 0, geo: 1 / 9 }, name: '' });
    const sphere = await click(0.3, 0.2);
    assert.deepEqual(sphere.map((x) => x[0]), ['pos', 'on', 'off']);
    assert.ok(sphere[0][1] > 0 && sphere[0][1] < 1);
  });

  it('Panic sends "panic"', async () => {
    const p = await fake.open();
    await p.page.click('#setBtn');
    await p.page.click('#panic');
    assert.deepEqual(await notes(p), [{ t: 'panic' }]);
  });

  it('ticks light the keys of both sources, keep the last note on -1, and fill the read-outs', async () => {
    const p = await fake.open();
    const m = p.page.mouse;
    await m.move(...await onKey(p, 40));
    await m.down();
    const viz = new Array(1062).fill(0);
    Object.assign(viz, { 1: 3, 2: 768, 4: 0.125 });
    await p.deliver(tick({ held: [12, 40, 61, 70, 100], note: 70, viz }));
    assert.deepEqual(await lit(p), [40, 61, 70]);
    assert.equal(await p.page.textContent('#pillVoices'), 'Voices 3 / Modes 768');
    assert.equal(await p.page.textContent('#pillLoad'), 'Load 13%');
    assert.equal(await p.page.locator('#pillLoad b').count(), 1);
    await p.deliver(tick({ held: [61], note: -1 })); // no "viz": the read-outs stay
    assert.deepEqual(await lit(p), [40, 61]);
    assert.equal(await p.page.textContent('#pillLoad'), 'Load 13%');
    // At most four read-outs a second, and the last snapshot is shown.
    for (const load of [0.2, 0.3]) await p.deliver(tick({ held: [61], viz: Object.assign(viz.slice(), { 4: load }) }));
    assert.equal(await p.page.textContent('#pillLoad'), 'Load 13%');
    await p.page.clock.runFor(250);
    assert.equal(await p.page.textContent('#pillLoad'), 'Load 30%');
    await m.up();
    await p.deliver(tick({ held: [] }));
    assert.deepEqual(await lit(p), []);
    // The last note is the tick's 70: the object picture plays it.
    await p.deliver({ t: 'state', p: { shape: 5 }, name: '' });
    await p.clearSent();
    await m.click(...await onObject(p, 0, 0));
    assert.equal((await notes(p))[0].n, 70);
  });

  it('the meter: -48 dB empty, full scale full, the clip colour above 0.98 for 800 ms', async () => {
    const p = await fake.open();
    const frame = () => p.page.clock.runFor(32); // the pictures' animation frame, then the meter's
    const bar = () => p.page.$eval('#meter', (e) => [e.style.width, e.classList.contains('clip')]);
    const cases = [[0.004, '0%'], [1, '100%'], [10 ** (-24 / 20), '50%'], [0.98, '100%']];
    for (const [level, width] of cases) {
      await p.deliver(tick({ level }));
      await frame();
      assert.equal((await bar())[0], width, String(level));
      await p.deliver(tick());
      await p.page.clock.runFor(2000);
      assert.deepEqual(await bar(), ['0%', false]);
    }
    await p.deliver(tick({ level: 0.98 }));
    await frame();
    assert.deepEqual(await bar(), ['100%', false]);
    await p.deliver(tick({ level: 0.981 }));
    await p.page.clock.runFor(500); // every frame reads the same tick
    await p.deliver(tick());
    await frame();
    assert.equal((await bar())[1], true);
    await p.page.clock.runFor(720);
    assert.equal((await bar())[1], true);
    await p.page.clock.runFor(100);
    assert.equal((await bar())[1], false);
    // The bar falls by 0.9 per 1/60 s: about 1.8 dB between meter frames 32 ms apart.
    await p.deliver(tick({ level: 1 }));
    await frame();
    await p.deliver(tick());
    await frame();
    assert.equal((await bar())[0], '96%');
    // A level held for seconds, then silence: the bar falls from it rather than
    // dropping by all the time it stood still (0.5 is 87 %).
    await p.deliver(tick({ level: 0.5 }));
    await p.page.clock.runFor(600);
    assert.equal((await bar())[0], '87%');
    await p.deliver(tick({ level: 0.5 }));
    await p.page.clock.runFor(3000);
    await p.deliver(tick());
    await frame();
    assert.ok(parseInt((await bar())[0], 10) >= 75, (await bar())[0]);
  });

  it('accessibility of the footer and header with lit keys: no serious violation', async () => {
    const p = await fake.open();
    await p.deliver(tick({ held: [48, 52, 55] }));
    const result = await p.axe();
    const bad = result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');
    assert.deepEqual(bad.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(' ')}`), []);
  });
});

'use strict';
// The help dialog, the tooltips and the object description in headless
// Chromium with a fake editor.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launchFake } = require('./fakeBackend.js');

const focused = (p) => p.page.evaluate(() => document.activeElement.id || document.activeElement.textContent);
const helpShown = (p) => p.page.evaluate(() => !document.getElementById('help').hidden);

// The page's tooltip: its text, or null while it is not shown.
const tipText = (p) => p.page.evaluate(() => {
  const t = document.getElementById('tip');
  return t.classList.contains('show') ? t.textContent : null;
});

describe('help, tooltips and the object description with a fake editor', { timeout: 300000 }, () => {
  let fake;
  before(async () => { fake = await launchFake(); });
  after(async () => { if (fake) await fake.close(); });

  it('Help opens with the focus on Close, keeps Tab inside, and closes back to Help', async () => {
    const p = await fake.open();
    await p.page.click('#helpBtn');
    assert.equal(await helpShown(p), true);
    assert.equal(await focused(p), 'helpClose');
    // Tab and Shift+Tab go round Close and the manual link only.
    const seen = [];
    for (const key of ['Tab', 'Tab', 'Tab', 'Shift+Tab', 'Shift+Tab']) {
      await p.page.keyboard.press(key);
      seen.push(await focused(p));
    }
    assert.deepEqual(seen, ['Open the full manual', 'helpClose', 'Open the full manual', 'helpClose',
      'Open the full manual']);
    // The page behind does not take the focus or the pointer.
    assert.equal(await p.page.evaluate(() => document.querySelector('main').inert), true);
    await p.page.keyboard.press('Shift+Tab');
    await p.page.keyboard.press('Enter');
    assert.equal(await helpShown(p), false);
    assert.equal(await focused(p), 'helpBtn');
    assert.equal(await p.page.evaluate(() => document.querySelector('main').inert), false);
    assert.deepEqual(await p.sent(), [{ t: 'ready' }]);
  });

  it('a click inside the card keeps it open; a click on the backdrop closes it', async () => {
    const p = await fake.open();
    await p.page.click('#helpBtn');
    for (const target of ['#help h2', '#help .topics h4 >> nth=3', '#help .topics p >> nth=6', '#help .card'])
      await p.page.click(target);
    assert.equal(await helpShown(p), true);
    // A text selection dragged from the card out onto the backdrop is no click on it.
    const card = await p.page.locator('#help .card').boundingBox();
    await p.page.mouse.move(card.x + 40, card.y + card.height / 2);
    await p.page.mouse.down();
    await p.page.mouse.move(card.x + card.width / 2, card.y + card.height + 30, { steps: 4 });
    await p.page.mouse.up();
    assert.equal(await helpShown(p), true);
    await p.page.mouse.click(card.x + card.width / 2, card.y + card.height + 30);
    assert.equal(await helpShown(p), false);
    assert.equal(await focused(p), 'helpBtn');
  });

  it('a press on the backdrop closes only the dialog, not the settings popover behind it', async () => {
    const p = await fake.open();
    await p.page.click('#setBtn');
    await p.page.focus('#helpBtn');
    await p.page.keyboard.press('Enter');
    await p.page.mouse.click(5, 870);
    assert.equal(await helpShown(p), false);
    assert.equal(await p.page.evaluate(() => !document.getElementById('settings').hidden), true);
  });

  it('the manual link sends one "manual" per click and the page stays where it is', async () => {
    const p = await fake.open();
    const url = p.page.url();
    const popups = [];
    p.context.on('page', (page) => popups.push(page));
    await p.page.click('#helpBtn');
    const link = p.page.getByRole('link', { name: 'Open the full manual' });
    await link.click();
    await link.click();
    await link.press('Enter');
    await p.page.clock.runFor(500);
    assert.deepEqual(await p.sent(), [{ t: 'ready' }, { t: 'manual' }, { t: 'manual' }, { t: 'manual' }]);
    assert.equal(p.page.url(), url);
    assert.equal(popups.length, 0);
    assert.equal(await helpShown(p), true);
  });

  it('a manual the editor could not open: the page says so with the file\'s path, until the next try', async () => {
    const p = await fake.open();
    await p.page.click('#helpBtn');
    const note = p.page.locator('#manualNote');
    const link = p.page.getByRole('link', { name: 'Open the full manual' });
    await link.click();
    assert.equal(await note.isVisible(), false);
    const path = '/home/u/.cache/Quorlith Instruments One/<b>x</b>/Quorlith Instruments One - Manual.html';
    await p.deliver({ t: 'manualFailed', path });
    assert.equal(await note.isVisible(), true);
    assert.equal(await note.locator('.path').textContent(), path); // as text, never as mark-up
    assert.match(await note.textContent(), /^Your web browser could not be opened\./);
    await link.click();
    assert.equal(await note.isVisible(), false);
    await p.deliver({ t: 'manualFailed', path: '' });
    assert.equal(await note.textContent(), 'The manual could not be saved for your web browser.');
  });

  it('the label tooltip follows the learned controller; the value tooltip invites typing', async () => {
    const p = await fake.open();
    const row = p.page.locator('#gObj .row').nth(2); // Imperfection
    const part = async (sel) => {
      const b = await row.locator(sel).boundingBox();
      await p.page.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
    };
    await part('.lab');
    assert.equal(await tipText(p), 'Right-click for MIDI learn');
    await p.deliver({ t: 'learn', map: { 7: 'imperf', 9: 'vol' }, learning: '' });
    await part('.cc');
    assert.equal(await tipText(p), 'MIDI CC 7 - right-click to clear');
    await part('.val');
    assert.equal(await tipText(p), 'Click to type a value');
    await part('.track'); // elsewhere in the row the tooltip stays as it is
    assert.equal(await tipText(p), 'Click to type a value');
    await p.deliver({ t: 'learn', map: { 9: 'vol' }, learning: '' });
    await part('.lab');
    assert.equal(await tipText(p), 'Right-click for MIDI learn');
    await p.page.mouse.move(5, 5);
    assert.equal(await tipText(p), null);
    // A right-click (learn) takes it away; the waiting control's label shows none.
    await part('.lab');
    assert.equal(await tipText(p), 'Right-click for MIDI learn');
    await p.page.mouse.down({ button: 'right' });
    await p.page.mouse.up({ button: 'right' });
    assert.equal(await tipText(p), null);
    await p.deliver({ t: 'learn', map: { 9: 'vol' }, learning: 'imperf' });
    await part('.lab');
    assert.equal(await tipText(p), null);
    await p.deliver({ t: 'learn', map: { 9: 'vol' }, learning: '' });
    await part('.lab');
    assert.equal(await tipText(p), 'Right-click for MIDI learn');
    // A fader's label, and the partials view.
    await p.page.locator('[data-sec="inc"] h2').click();
    const riftLabel = p.page.locator('#gInc .fader').nth(7).locator('.lab');
    await riftLabel.scrollIntoViewIfNeeded();
    const rift = await riftLabel.boundingBox();
    await p.page.mouse.move(rift.x + rift.width / 2, rift.y + rift.height / 2);
    assert.equal(await tipText(p), 'Right-click for MIDI learn');
    await p.page.locator('#spec').scrollIntoViewIfNeeded();
    const spec = await p.page.locator('#spec').boundingBox();
    await p.page.mouse.move(spec.x + 50, spec.y + 50);
    assert.equal(await tipText(p),
      "Blue: where this object's partials lie. Gold: what is sounding. The pitch is the lowest partial.");
  });

  it('every title tooltip reads as written', async () => {
    const p = await fake.open();
    const titles = await p.page.evaluate(() => {
      const t = (e) => e.getAttribute('title');
      return {
        buttons: ['pinit', 'pimport', 'pexportFile', 'pexportBank', 'copy', 'panic'].map((id) => t(document.getElementById(id))),
        faders: [...document.querySelectorAll('#gInc .ftrack')].map(t),
        tiles: [...document.querySelectorAll('#shapes button')].map(t),
      };
    });
    assert.deepEqual(titles.buttons, ['Reset every setting to a plain starting sound', 'Load preset files',
      'Save the current sound as a file', 'Save every preset as one file', 'Copy every current setting as text',
      'Stop all sound']);
    assert.deepEqual(titles.faders, [
      'Scales the incidental sounds to the right',
      'Approach hiss, pick slip and click, rosin noise',
      'A rattle that only wakes on hard hits',
      'The stand the object hangs on',
      'Hard hits go sharp and settle',
      'Energy moves between partials in loud notes',
      'Ringing notes feed each other',
      'A rough, breathy noise that follows the vibration. Stronger the more quorlith the object; silent on ordinary ones.',
    ]);
    assert.equal(titles.tiles.length, 8);
    assert.match(titles.tiles[5], /^A drum skin shaped like a Koch snowflake\./);
  });

  it('the "?" shows the description, which follows an object change while open', async () => {
    const p = await fake.open();
    const info = p.page.locator('#info');
    const about = p.page.locator('#about');
    assert.equal(await info.isVisible(), false);
    await about.click();
    assert.equal(await info.isVisible(), true);
    assert.match(await about.getAttribute('class'), /\bon\b/);
    assert.equal(await about.getAttribute('aria-expanded'), 'true');
    assert.match(await info.textContent(), /^The hollow surface of a ball in N dimensions\./);
    await p.page.getByRole('button', { name: 'Klein Bottle', exact: true }).click();
    assert.match(await info.textContent(), /^The same rectangle as the torus, but one pair of edges is glued with a flip\./);
    await p.deliver({ t: 'state', p: { shape: 7 }, name: '' });
    assert.match(await info.textContent(), /^A string whose mass sits on a Cantor set/);
    await about.click();
    assert.equal(await info.isVisible(), false);
    assert.doesNotMatch(await about.getAttribute('class'), /\bon\b/);
  });

  it('accessibility with the dialog open: a labelled modal dialog, no serious violation', async () => {
    const p = await fake.open();
    await p.page.click('#helpBtn');
    const dialog = p.page.getByRole('dialog', { name: 'Help' });
    assert.equal(await dialog.getAttribute('aria-modal'), 'true');
    assert.equal(await dialog.isVisible(), true);
    const result = await p.axe();
    const bad = result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');
    assert.deepEqual(bad.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(' ')}`), []);
  });
});

'use strict';
// The presets column and Copy settings in headless Chromium with a fake
// editor: the list, applying, Init, Save new, delete, Import, Export, Bank,
// hand-edited and very long names, names that look like mark-up, and
// accessibility.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { launchFake } = require('./fakeBackend.js');

const web = path.join(__dirname, '..', '..', 'web', 'js');
const PARAMS = require(path.join(web, 'core.js'))().PARAMS;
const FACTORY = require(path.join(web, 'presets.js'));
const GLOBALS = ['vol', 'width', 'pan', 'velCurve', 'bendRange', 'strange'];
const PRESET_IDS = Object.keys(PARAMS).filter((id) => !GLOBALS.includes(id));

// The list as shown: group headings and row texts, in order.
const shown = (p) => p.page.$$eval('#presets > *', (all) =>
  all.map((e) => (e.classList.contains('pre') ? e.querySelector('.name').textContent : '# ' + e.textContent)));
const row = (p, name) => p.page.locator('#presets .pre').filter({ has: p.page.getByText(name, { exact: true }) });
const ofType = async (p, t) => (await p.sent()).filter((m) => m.t === t);
const three = [{ name: 'One', p: { geo: 0.5 } }, { name: 'Two', p: { shape: 5, exciter: 1 } }, { name: 'Three', p: {} }];

describe('presets column with a fake editor', { timeout: 600000 }, () => {
  let fake;
  before(async () => { fake = await launchFake(); });
  after(async () => { if (fake) await fake.close(); });

  it('lists the factory groups in order; "Yours" first and only with user presets', async () => {
    const p = await fake.open();
    const factory = [
      '# Mallet', '6.5D Bell', 'Bronze Hyperball', 'Comet (1.5-Ball)', 'Glass Marble', 'Hand Bells', 'Hyperbolic Gong',
      'Klein Glass', 'Klein Gong', 'Mobius Chime', 'Negative Space', 'RockBalls', 'Rosewood 5.5-Ball', 'Slate Flake',
      'Snowflake Drum', 'Spherical Drum', 'Star Plate', 'Torus Glass', 'Torus Gong',
      '# Pick', 'Cantor Harp', 'Dust String', 'Loop String', 'Quinto', 'Tumba',
      '# Bow', 'Bowed Hyperglass', 'Bowed Klein', 'Bowed Torus', 'Bowed Universe', 'Fractal Bow', 'Horror Realms',
      'Mobius Rub'];
    assert.deepEqual(await shown(p), factory);
    await p.deliver({ t: 'user', list: three });
    assert.deepEqual(await shown(p), ['# Yours', 'One', 'Two', 'Three', ...factory]);
    const two = row(p, 'Two');
    assert.equal(await two.getAttribute('role'), 'button');
    assert.equal(await two.getAttribute('tabindex'), '0');
    assert.equal(await two.getAttribute('aria-label'), 'Preset Two, Koch Drum, Pluck');
    assert.equal(await row(p, 'Tumba').getAttribute('aria-label'), 'Preset Tumba, Hyperbolic, Pluck');
    assert.equal(await two.locator('svg').count(), 2);
    assert.equal(await two.locator('.x').count(), 1);
    assert.equal(await row(p, 'Tumba').locator('.x').count(), 0);
    await p.deliver({ t: 'user', list: {} }); // not an array: no user presets
    assert.deepEqual(await shown(p), factory);
  });

  it('a preset click sends 29 "set" in parameter order, then "presetName"; the globals stay', async () => {
    const p = await fake.open();
    await p.deliver({
      t: 'state', name: '',
      p: { vol: 0.25, width: 0.1, pan: 0.9, velCurve: 0.2, bendRange: 7, mono: 2, body: 4, bodyMix: 1, ring: 1, vary: 0.9, glide: 0.8 },
    });
    await row(p, 'Glass Marble').click();
    const sent = await p.sent();
    const glass = FACTORY.find((e) => e.name === 'Glass Marble').p;
    const want = PRESET_IDS.map((id) => ['set', id, id in glass ? glass[id] : PARAMS[id][2]]);
    assert.deepEqual(sent.slice(1).map((m) => (m.t === 'set' ? [m.t, m.k, m.v] : m)),
      [...want, { t: 'presetName', name: 'Glass Marble' }]);
    assert.deepEqual(await row(p, 'Glass Marble').getAttribute('class'), 'pre sel');
    assert.equal(await p.slider('Volume').getAttribute('aria-valuenow'), '0.25');
    assert.equal(await p.slider('Bend range').getAttribute('aria-valuenow'), '7');
    // Applying writes the page's local copy (once, after the usual wait).
    await p.page.clock.runFor(400);
    const saved = JSON.parse(await p.storage('quorlith-v6'));
    assert.deepEqual([saved.hard, saved.vol, saved.mono], [0.8191, 0.25, 0]);
    // Init: every non-global default, and an empty name.
    await p.clearSent();
    await p.page.click('#pinit');
    const init = await p.sent();
    assert.deepEqual(init.map((m) => (m.t === 'set' ? [m.k, m.v] : m)),
      [...PRESET_IDS.map((id) => [id, PARAMS[id][2]]), { t: 'presetName', name: '' }]);
    assert.equal(await p.page.locator('#presets .sel').count(), 0);
    // A "state" name marks its row; the same name again changes nothing.
    await p.deliver({ t: 'state', p: {}, name: 'Tumba' });
    assert.equal(await row(p, 'Tumba').getAttribute('class'), 'pre sel');
  });

  it('keyboard: Tab reaches a row, Enter and space apply it', async () => {
    const p = await fake.open();
    await p.page.focus('#pexportBank');
    await p.page.keyboard.press('Tab');
    assert.equal(await p.page.evaluate(() => document.activeElement.getAttribute('aria-label')),
      'Preset 6.5D Bell, N-Sphere, Mallet');
    await p.page.keyboard.press('Enter');
    await p.page.keyboard.press('Tab');
    await p.page.keyboard.press(' ');
    const names = (await ofType(p, 'presetName')).map((m) => m.name);
    assert.deepEqual(names, ['6.5D Bell', 'Bronze Hyperball']);
    assert.equal(await p.page.evaluate(() => document.activeElement.querySelector('.name').textContent),
      'Bronze Hyperball');
    // A click far down the list leaves the column where it was scrolled to.
    const column = p.page.locator('.plist');
    await row(p, 'Mobius Rub').scrollIntoViewIfNeeded();
    const top = await column.evaluate((e) => e.scrollTop);
    assert.ok(top > 0);
    await row(p, 'Mobius Rub').click();
    assert.equal(await column.evaluate((e) => e.scrollTop), top);
  });

  it('Save new: "My sound 4", a name replaced in place, 28 characters, Enter saves and plays nothing', async () => {
    const p = await fake.open();
    await p.deliver({ t: 'user', list: three });
    await p.deliver({ t: 'state', p: { geo: 0.123456, vol: 0.3 }, name: 'Glass Marble' });
    await p.page.click('#psave');
    let saves = await ofType(p, 'userSave');
    assert.equal(saves.length, 1);
    assert.deepEqual([saves[0].changed, saves[0].removed], [[3], []]);
    const added = saves[0].list[3];
    assert.equal(added.name, 'My sound 4');
    assert.deepEqual(Object.keys(added.p), PRESET_IDS);
    assert.equal(added.p.geo, 0.1235);
    assert.deepEqual(saves[0].list.slice(0, 3), three);
    assert.equal(await row(p, 'My sound 4').getAttribute('class'), 'pre sel');
    // The processor takes the new name after the list that holds it.
    const sent = (await p.sent()).filter((m) => m.t === 'userSave' || m.t === 'presetName').map((m) => m.t);
    assert.deepEqual(sent, ['userSave', 'presetName']);
    assert.deepEqual((await ofType(p, 'presetName')).map((m) => m.name), ['My sound 4']);

    // An existing name takes the new values in its place; Enter in the field saves.
    await p.deliver({ t: 'state', p: { geo: 0.75 }, name: 'Glass Marble' });
    await p.clearSent();
    const field = p.page.locator('#pname');
    await field.fill('  Two ');
    await field.press('Enter');
    saves = await ofType(p, 'userSave');
    assert.deepEqual(saves[0].list.map((e) => e.name), ['One', 'Two', 'Three', 'My sound 4']);
    assert.deepEqual([saves[0].changed, saves[0].removed], [[1], []]);
    assert.equal(saves[0].list[1].p.geo, 0.75);
    assert.equal(await field.inputValue(), '');
    assert.notEqual(await p.page.evaluate(() => document.activeElement.id), 'pname');
    assert.equal(await row(p, 'Two').getAttribute('class'), 'pre sel');

    // Typing: at most 28 characters, and no key reaches the note keys.
    await p.clearSent();
    await field.click();
    await p.page.keyboard.type('asdfghjkl asdfghjkl asdfghjkl zx');
    assert.equal((await field.inputValue()).length, 28);
    await p.page.keyboard.press(' ');
    await p.page.keyboard.press('Enter');
    const after = await p.sent();
    assert.deepEqual(after.map((m) => m.t), ['userSave', 'presetName']); // no note
    assert.equal(after[0].list[4].name, 'asdfghjkl asdfghjkl asdfghjk');
  });

  it('delete removes a user preset without applying it; the current name stays', async () => {
    const p = await fake.open();
    await p.deliver({ t: 'user', list: three });
    await row(p, 'Two').click();
    await p.clearSent();
    await row(p, 'Two').locator('.x').click();
    assert.deepEqual(await p.sent(), [{ t: 'userSave', list: [three[0], three[2]], changed: [], removed: [three[1]] }]);
    assert.deepEqual((await shown(p)).slice(0, 3), ['# Yours', 'One', 'Three']);
    // "Two" is still the current preset.
    await p.page.click('#setBtn');
    await p.page.click('#copy');
    assert.equal((await ofType(p, 'copy'))[0].text.split('\n')[0], 'Quorlith Instruments One 1.0 (plugin) | preset: Two');
  });

  it('Import: asks the editor, merges each file, shows its count for 1600 ms', async () => {
    const p = await fake.open();
    await p.deliver({ t: 'user', list: three });
    const button = p.page.locator('#pimport');
    await button.click();
    assert.deepEqual(await p.sent(), [{ t: 'ready' }, { t: 'import' }]);
    await p.clearSent();
    await p.deliver({ t: 'imported', text: JSON.stringify({ presets: [{ name: 'One', p: { geo: 0.25 } }, { name: 'New', p: {} }] }) });
    assert.equal(await button.textContent(), 'Imported 2');
    const saves = await ofType(p, 'userSave');
    assert.deepEqual(saves[0].list.map((e) => e.name), ['One', 'Two', 'Three', 'New']);
    assert.deepEqual(saves[0].list[0].p, { geo: 0.25 });
    assert.deepEqual([saves[0].changed, saves[0].removed], [[0, 3], []]);
    assert.deepEqual((await shown(p)).slice(0, 5), ['# Yours', 'One', 'Two', 'Three', 'New']);
    assert.deepEqual((await p.sent()).filter((m) => m.t !== 'userSave'), []); // nothing applied
    await p.page.clock.runFor(1599);
    assert.equal(await button.textContent(), 'Imported 2');
    await p.page.clock.runFor(1);
    assert.equal(await button.textContent(), 'Import');
    // Two files in turn: a file without presets still stores, and the last count shows for its full time.
    await p.clearSent();
    await p.deliver({ t: 'imported', text: '{"name":"Single","p":{"pos":0.5}}' });
    await p.page.clock.runFor(1000);
    await p.deliver({ t: 'imported', text: 'not json' });
    assert.equal(await button.textContent(), 'No presets found');
    assert.equal((await ofType(p, 'userSave')).length, 2);
    await p.page.clock.runFor(1599);
    assert.equal(await button.textContent(), 'No presets found');
    await p.page.clock.runFor(1);
    assert.equal(await button.textContent(), 'Import');
  });

  it('Export and Bank send the file text with its suggested name', async () => {
    const p = await fake.open();
    await p.deliver({ t: 'user', list: three });
    const exported = async () => {
      const m = (await ofType(p, 'export')).pop();
      assert.ok(!m.text.includes('\r') && m.text.startsWith('{\n "format": "quorlith-instruments",\n "version": 1,'));
      return { name: m.name, file: JSON.parse(m.text) };
    };
    await row(p, 'Comet (1.5-Ball)').click();
    await p.page.click('#pexportFile');
    let got = await exported();
    assert.equal(got.name, 'Comet-(1.5-Ball).quorlith.json');
    assert.deepEqual(Object.keys(got.file), ['format', 'version', 'presets']);
    assert.equal(got.file.presets.length, 1);
    assert.equal(got.file.presets[0].name, 'Comet (1.5-Ball)');
    assert.deepEqual(Object.keys(got.file.presets[0].p), PRESET_IDS);
    // No current preset: the field's text, else "Untitled".
    await p.page.click('#pinit');
    await p.page.locator('#pname').fill('  Night \u00e9 pad ');
    await p.page.click('#pexportFile');
    got = await exported();
    assert.deepEqual([got.name, got.file.presets[0].name], ['Night-pad.quorlith.json', 'Night \u00e9 pad']);
    await p.page.locator('#pname').fill('');
    await p.page.click('#pexportFile');
    assert.equal((await exported()).name, 'Untitled.quorlith.json');
    await p.page.click('#pexportBank');
    got = await exported();
    assert.equal(got.name, 'quorlith-bank.quorlith.json');
    assert.deepEqual(got.file.presets, [...FACTORY, ...three]);
    assert.equal((await ofType(p, 'userSave')).length, 0);
  });

  it('Copy settings sends the eleven-line report and says "Copied" for 1200 ms', async () => {
    const p = await fake.open();
    await p.deliver({ t: 'state', p: { vol: 0.5, shape: 5 }, name: 'Star Plate' });
    // Two ticks: the report quotes the last snapshot, the highest load seen and the rate.
    const viz = (voices, load) => Object.assign(new Array(1062).fill(0), { 1: voices, 2: 256 * voices, 4: load });
    await p.deliver({ t: 'tick', level: 0, rate: 44100, mod: 0, bend: 0, note: 62, held: [], viz: viz(2, 0.31) });
    await p.deliver({ t: 'tick', level: 0, rate: 44100, mod: 0, bend: 0, note: -1, held: [], viz: viz(1, 0.126) });
    await p.page.click('#setBtn');
    const button = p.page.locator('#copy');
    await button.click();
    const copies = await ofType(p, 'copy');
    assert.equal(copies.length, 1);
    const lines = copies[0].text.split('\n');
    assert.equal(lines.length, 11);
    assert.equal(lines[0], 'Quorlith Instruments One 1.0 (plugin) | preset: Star Plate');
    assert.match(lines[1], /^Object: Koch Drum \| iterations /);
    assert.match(lines[8], /^Output: volume 50% /);
    assert.equal(lines[9], 'State: last note 62 | voices 1 | modes 256 | engine load 13% (peak 31%) | 44100 Hz | MIDI none');
    assert.equal(lines[10], 'Notes: ');
    assert.equal(await button.textContent(), 'Copied');
    await p.page.clock.runFor(1199);
    assert.equal(await button.textContent(), 'Copied');
    await p.page.clock.runFor(1);
    assert.equal(await button.textContent(), 'Copy settings');
  });

  it('hand-edited user presets: rows without values apply every default; the factory groups still work', async () => {
    const p = await fake.open();
    await p.deliver({ t: 'user', list: [{ name: 'No values' }, 'junk', null, { name: 'Text', p: 'x' }, { name: 'Fine', p: { geo: 0.9 } }] });
    assert.deepEqual((await shown(p)).slice(0, 7), ['# Yours', 'No values', 'Untitled', 'Untitled', 'Text', 'Fine', '# Mallet']);
    await p.deliver({ t: 'state', p: { geo: 0.7, mono: 1 }, name: '' });
    await row(p, 'No values').click();
    assert.deepEqual((await p.sent()).slice(1).map((m) => (m.t === 'set' ? [m.k, m.v] : m)),
      [...PRESET_IDS.map((id) => [id, PARAMS[id][2]]), { t: 'presetName', name: 'No values' }]);
    await p.clearSent();
    await p.page.locator('#presets .pre').nth(1).click(); // "junk"
    assert.equal((await p.sets()).length, 29);
    await row(p, 'Tumba').click();
    assert.deepEqual((await ofType(p, 'presetName')).map((m) => m.name), ['', 'Tumba']);
    // Deleting one keeps the others exactly as they came.
    await p.clearSent();
    await p.page.locator('#presets .pre').nth(0).locator('.x').click();
    assert.deepEqual((await ofType(p, 'userSave'))[0].list, ['junk', null, { name: 'Text', p: 'x' }, { name: 'Fine', p: { geo: 0.9 } }]);
  });

  it('a name of kilobytes: the row keeps its height and its delete mark, the name ellipsised; the whole name is its tooltip and accessible name', async () => {
    const p = await fake.open();
    const long = 'Long ' + 'w'.repeat(5000);
    await p.deliver({ t: 'user', list: [{ name: long, p: {} }, { name: 'Short', p: {} }] });
    await p.deliver({ t: 'state', p: {}, name: long });
    const boxes = await p.page.$$eval('#presets .pre', (all) => all.slice(0, 2).map((e) => {
      const r = e.getBoundingClientRect(), x = e.querySelector('.x').getBoundingClientRect();
      const n = e.querySelector('.name');
      return { h: r.height, w: r.width, right: r.right, xRight: x.right, xWidth: x.width, cut: n.scrollWidth > n.clientWidth,
        ellipsis: getComputedStyle(n).textOverflow, column: document.querySelector('.plist').getBoundingClientRect().right };
    }));
    assert.equal(boxes[0].h, boxes[1].h);
    assert.equal(boxes[0].w, boxes[1].w);
    assert.ok(boxes[0].right <= boxes[0].column);
    assert.ok(boxes[0].xWidth > 0 && boxes[0].xRight <= boxes[0].right, JSON.stringify(boxes[0]));
    assert.ok(boxes[0].cut);
    assert.equal(boxes[0].ellipsis, 'ellipsis');
    const first = p.page.locator('#presets .pre').first();
    assert.equal(await first.getAttribute('title'), long);
    assert.equal(await first.getAttribute('aria-label'), `Preset ${long}, N-Sphere, Mallet`);
    assert.equal(await first.getAttribute('class'), 'pre sel');
  });

  it('a failed save says so and the list shows what is stored; a save that works clears it', async () => {
    const p = await fake.open();
    const notice = p.page.locator('#pnotice');
    await p.deliver({ t: 'user', list: three, problems: [], maxBytes: 1 << 20 });
    assert.equal(await notice.isHidden(), true);
    await p.page.locator('#pname').fill('Lost');
    await p.page.click('#psave');
    assert.deepEqual((await shown(p)).slice(0, 5), ['# Yours', 'One', 'Two', 'Three', 'Lost']);
    // The processor's answer: not saved, and the stored list.
    const full = { file: 'UserPresets.json', problem: 'notSaved', why: 'full' };
    await p.deliver({ t: 'user', list: three, problems: [full], maxBytes: 1 << 20 });
    assert.deepEqual(await notice.locator('p').allTextContents(),
      ['Presets not saved: the disk is full. The list shows what is stored.']);
    assert.equal(await notice.getAttribute('role'), 'status');
    assert.deepEqual((await shown(p)).slice(0, 5), ['# Yours', 'One', 'Two', 'Three', '# Mallet']);
    // A learn file that could not be written adds its line; a save that works clears the preset line.
    await p.deliver({ t: 'learn', map: {}, learning: '', problems: [{ file: 'MidiLearn.json', problem: 'notSaved', why: 'readOnly' }] });
    await p.deliver({ t: 'user', list: [...three, { name: 'Lost', p: {} }], problems: [], maxBytes: 1 << 20 });
    assert.deepEqual(await notice.locator('p').allTextContents(), ['MIDI learn not saved: the file is read-only.']);
    await p.deliver({ t: 'learn', map: {}, learning: '', problems: [] });
    assert.equal(await notice.isHidden(), true);
  });

  it('nothing is saved before the processor\'s list arrives, nor a list too large to carry', async () => {
    const p = await fake.open();
    const notice = p.page.locator('#pnotice');
    await p.page.locator('#pname').fill('Early');
    await p.page.click('#psave');
    await p.deliver({ t: 'imported', text: '{"name":"Imported","p":{}}' });
    assert.deepEqual(await ofType(p, 'userSave'), []);
    assert.equal(await p.page.locator('#pname').inputValue(), 'Early'); // kept to try again
    assert.equal(await p.page.locator('#pimport').textContent(), 'Not saved');
    assert.deepEqual(await notice.locator('p').allTextContents(), ['Presets not saved: your presets have not arrived yet.']);
    assert.equal((await shown(p))[0], '# Mallet');

    // The list arrives with what the processor says about its file.
    await p.deliver({
      t: 'user', list: three, maxBytes: 200,
      problems: [{ file: 'UserPresets.json', problem: 'kept', path: '/home/u/.config/Q/UserPresets.unreadable-20260101-120000.json' }],
    });
    assert.deepEqual(await notice.locator('p').allTextContents(),
      ['UserPresets.json could not be read. It was kept as /home/u/.config/Q/UserPresets.unreadable-20260101-120000.json.']);
    // A list whose save would pass the message limit is not sent: the list stays as stored.
    await p.page.click('#psave');
    assert.deepEqual(await ofType(p, 'userSave'), []);
    assert.deepEqual((await shown(p)).slice(0, 5), ['# Yours', 'One', 'Two', 'Three', '# Mallet']);
    assert.equal((await notice.locator('p').allTextContents())[1],
      'Presets not saved: the list would be too large. The list shows what is stored.');
    // Within the limit it is sent, and the page's own line goes.
    await p.page.locator('#pname').fill('Ok');
    await row(p, 'Two').locator('.x').click();
    assert.equal((await ofType(p, 'userSave')).length, 1);
    assert.equal(await notice.locator('p').count(), 1);
  });

  it('accessibility: no serious violation with user presets shown', async () => {
    const p = await fake.open();
    await p.deliver({
      t: 'user', list: [...three, { name: 'W'.repeat(300), p: {} }],
      problems: [{ file: 'UserPresets.json', problem: 'notSaved', why: 'full' }],
    });
    await row(p, 'One').click();
    const result = await p.axe();
    const bad = result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');
    assert.deepEqual(bad.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(' ')}`), []);
  });
});

// Names made to look like mark-up, by every way a name reaches the page: none
// may run, and none may make the page send "userSave" by itself.
describe('preset names are text, never mark-up', { timeout: 120000 }, () => {
  let fake;
  before(async () => { fake = await launchFake(); });
  after(async () => { if (fake) await fake.close(); });

  const wipe = "window.QuorlithAudio.send({t:'userSave',list:[]})";
  const NAMES = [
    `<img src=x onerror="window.__ran=1;${wipe}">`,
    `</script><script>window.__ran=2;${wipe}</script>`,
    `<svg onload="window.__ran=3"><b>bold</b>`,
    `"><iframe srcdoc="<script>parent.__ran=4</script>">`,
  ];
  // How each way delivers the names, and the "userSave" lists it may cause itself.
  const WAYS = [
    ['user', (names) => [{ t: 'user', list: names.map((name) => ({ name, p: {} })) }], () => []],
    ['imported', (names) => [{ t: 'user', list: [] },
      ...names.map((name) => ({ t: 'imported', text: JSON.stringify({ name, p: {} }) }))],
    (names) => names.map((_, i) => names.slice(0, i + 1))],
    ['state', (names) => [{ t: 'user', list: names.map((name) => ({ name, p: {} })) },
      ...names.map((name) => ({ t: 'state', p: {}, name }))], () => []],
  ];

  for (const [way, messages, saves] of WAYS) {
    it(`by "${way}"`, async () => {
      const p = await fake.open();
      for (const m of messages(NAMES)) await p.deliver(m);
      await p.page.click('#setBtn');
      await p.page.click('#copy');
      await p.page.clock.runFor(2000);
      await p.page.waitForTimeout(300); // image errors and frame loads are not on the page's clock
      assert.equal(await p.page.evaluate(() => window.__ran), undefined);
      assert.equal(await p.page.locator('#presets img, #presets svg[onload], #presets iframe, #presets b, #presets script').count(), 0);
      const lists = (await ofType(p, 'userSave')).map((m) => m.list.map((e) => e.name));
      assert.deepEqual(lists, saves(NAMES.map((n) => n.slice(0, 40))));
      const shownNames = (await shown(p)).slice(1, 1 + NAMES.length);
      assert.deepEqual(shownNames, way === 'imported' ? NAMES.map((n) => n.slice(0, 40)) : NAMES);
      for (const name of shownNames) assert.equal(await row(p, name).first().getAttribute('title'), name);
      if (way === 'state') assert.equal((await ofType(p, 'copy'))[0].text.split('\n')[0],
        `Quorlith Instruments One 1.0 (plugin) | preset: ${NAMES[NAMES.length - 1]}`);
    });
  }
});

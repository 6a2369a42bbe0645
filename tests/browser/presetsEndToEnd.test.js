'use strict';
// The presets column against the real processor (the page console, its home
// folder a temporary one): Save new writes the user's preset file, the next
// processor's page lists it, Export writes a file that Import reads back into
// the same preset, Bank holds the factory presets and the user's, and a save
// to a read-only file says so and shows what is stored.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { openPage, EVENT_WAIT_MS } = require('./harness.js');

const web = path.join(__dirname, '..', '..', 'web', 'js');
const PARAMS = require(path.join(web, 'core.js'))().PARAMS;
const FACTORY = require(path.join(web, 'presets.js'));
const PRESET_IDS = Object.keys(PARAMS).filter((id) => !['vol', 'width', 'pan', 'velCurve', 'bendRange', 'strange'].includes(id));

const WAIT = { timeout: EVENT_WAIT_MS };

// Resolves once f() returns something other than undefined (bounded).
async function until(f, what, timeoutMs = EVENT_WAIT_MS) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const v = f();
    if (v !== undefined) return v;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

// The file's JSON once it exists and passes test.
function readJson(file, test) {
  try {
    const v = JSON.parse(fs.readFileSync(file, 'utf8'));
    return test(v) ? v : undefined;
  } catch (e) {
    return undefined;
  }
}

describe('presets against the processor', { timeout: 900000 }, () => {
  let home;
  let session = null;
  let userFile;

  const row = (name) => session.page.locator('#presets .pre').filter({ has: session.page.getByText(name, { exact: true }) });
  const listed = () => session.page.$$eval('#presets > *', (all) =>
    all.map((e) => (e.classList.contains('pre') ? e.querySelector('.name').textContent : '# ' + e.textContent)));
  // Answers the next file dialog (opened after `mark` replies) with one file.
  const answerDialog = async (mark, title, file) => {
    const r = await session.reply((x) => x.dialog && session.replies.indexOf(x) >= mark);
    assert.equal(r.dialog.title, title);
    session.control({ control: 'choose', files: [file] });
    return r.dialog;
  };

  before(() => {
    home = fs.mkdtempSync(path.join(os.tmpdir(), 'qor-presets-home-'));
    userFile = path.join(home, '.config', 'Quorlith Instruments One', 'UserPresets.json');
  });

  after(async () => {
    if (session) await session.close();
    fs.rmSync(home, { recursive: true, force: true });
  });

  it('Save new writes UserPresets.json with the new preset', async () => {
    session = await openPage({ home });
    session.page.setDefaultTimeout(WAIT.timeout);
    // The processor's first preset is marked once "user" and "state" are applied.
    await session.page.waitForFunction(() => {
      const sel = document.querySelector('#presets .sel .name');
      return sel && sel.textContent === 'Glass Marble';
    }, null, WAIT);
    await row('Tumba').click();
    await session.page.locator('#pname').fill('Night Drum');
    await session.page.click('#psave');
    const list = await until(() => readJson(userFile, (v) => Array.isArray(v) && v.length === 1), 'the user file');
    const tumba = FACTORY.find((e) => e.name === 'Tumba').p;
    assert.equal(list[0].name, 'Night Drum');
    assert.deepEqual(Object.keys(list[0].p), PRESET_IDS);
    for (const id of PRESET_IDS) assert.equal(list[0].p[id], id in tumba ? tumba[id] : PARAMS[id][2], id);
    assert.equal(fs.readFileSync(userFile, 'latin1').includes('\r\n'), true);
    // The window opened again (the page loaded anew, the same processor) marks it.
    await session.page.reload();
    await session.page.waitForFunction(() => {
      const sel = document.querySelector('#presets .sel .name');
      return sel && sel.textContent === 'Night Drum';
    }, null, WAIT);
  });

  it('the next processor\'s page lists it under "Yours"', async () => {
    await session.close();
    session = await openPage({ home });
    session.page.setDefaultTimeout(WAIT.timeout);
    const user = await session.received((m) => m.t === 'user');
    assert.deepEqual(user.list.map((e) => e.name), ['Night Drum']);
    await session.page.waitForFunction(() => document.querySelector('#presets .grp').textContent === 'Yours', null, WAIT);
    assert.deepEqual((await listed()).slice(0, 3), ['# Yours', 'Night Drum', '# Mallet']);
  });

  it('Export writes a file that Import reads back into an equal preset', async () => {
    const saved = readJson(userFile, () => true)[0];
    await row('Night Drum').click();
    await session.received((m) => m.t === 'tick'); // the editor has handled the clicks by its next tick
    const file = path.join(home, 'exported.quorlith.json');
    let mark = session.replies.length;
    await session.page.click('#pexportFile');
    const dialog = await answerDialog(mark, 'Save preset file', file);
    assert.equal(path.basename(dialog.initial), 'Night-Drum.quorlith.json');
    const exported = await until(() => readJson(file, () => true), 'the exported file');
    assert.ok(fs.readFileSync(file, 'latin1').includes('\r\n'));
    assert.deepEqual(exported, { format: 'quorlith-instruments', version: 1, presets: [saved] });

    // Deleted, then imported again: the same preset, back in the user's file.
    await row('Night Drum').locator('.x').click();
    await until(() => readJson(userFile, (v) => v.length === 0), 'the emptied user file');
    mark = session.replies.length;
    await session.page.click('#pimport');
    await answerDialog(mark, 'Load preset files', file);
    await session.page.waitForFunction(() => document.getElementById('pimport').textContent === 'Imported 1', null, WAIT);
    const back = await until(() => readJson(userFile, (v) => v.length === 1), 'the imported preset');
    assert.deepEqual(back, [saved]);
  });

  it('Bank holds the 30 factory presets and the user\'s', async () => {
    const file = path.join(home, 'bank.quorlith.json');
    await row('Night Drum').waitFor(); // the page has the processor's list since the import
    const mark = session.replies.length;
    await session.page.click('#pexportBank');
    assert.equal(path.basename((await answerDialog(mark, 'Save preset file', file)).initial),
      'quorlith-bank.quorlith.json');
    const bank = await until(() => readJson(file, () => true), 'the bank file');
    assert.equal(bank.presets.length, 31);
    assert.deepEqual(bank.presets.slice(0, 30), FACTORY);
    assert.deepEqual(bank.presets[30], readJson(userFile, () => true)[0]);
  });

  it('a save the processor cannot write says so; the list shows what is stored', async () => {
    const before = fs.readFileSync(userFile);
    fs.chmodSync(userFile, 0o444);
    try {
      await session.page.locator('#pname').fill('Not kept');
      await session.page.click('#psave');
      await session.page.waitForFunction(() => document.querySelector('#pnotice p') !== null, null, WAIT);
      assert.equal(await session.page.locator('#pnotice p').textContent(),
        'Presets not saved: the file is read-only. The list shows what is stored.');
      assert.equal(await row('Not kept').count(), 0);
      assert.deepEqual(fs.readFileSync(userFile), before);
    } finally {
      fs.chmodSync(userFile, 0o644);
    }
    // Writable again: the next save stores it and the notice goes.
    await session.page.locator('#pname').fill('Not kept');
    await session.page.click('#psave');
    await session.page.waitForFunction(() => document.getElementById('pnotice').hidden, null, WAIT);
    await until(() => readJson(userFile, (v) => v.some((e) => e.name === 'Not kept')), 'the saved preset');
  });
});

'use strict';
// Two processors on one home folder (two page consoles: two plug-in
// instances, or the standalone program beside a host) save presets and learn
// controllers at the same time, each driven as its page drives it: every
// save carries the page's whole list and which of its presets changed.
// Nothing either of them stored is lost, nor anything the files held before,
// and each page is sent the other's work.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startConsole } = require('./harness.js');

const PARAMS = Object.keys(require(path.join(__dirname, '..', '..', 'web', 'js', 'core.js'))().PARAMS);
const SAVES = 100;
const OLD = ['Old 1', 'Old 2', 'Old 3'];

// A page console driven the way the page drives its bridge.
async function startPage(home) {
  const c = startConsole(home);
  await c.ready;
  const page = { user: null, learn: null, messages: [] };
  const waiters = [];
  c.lines.on('line', (line) => {
    const frame = JSON.parse(line);
    const m = frame.fromPlugin;
    if (!m || m.t === 'tick' || m.t === 'state') return;
    if (m.t === 'user') page.user = m;
    if (m.t === 'learn') page.learn = m;
    for (const w of waiters.splice(0)) {
      if (w.test()) w.resolve();
      else waiters.push(w);
    }
  });
  page.send = (m) => c.child.stdin.write(JSON.stringify(m) + '\n');
  page.toPlugin = (m) => page.send({ toPlugin: m });
  // Resolves once test() holds after a message (bounded).
  page.until = (test, what, timeoutMs = 30000) => {
    if (test()) return Promise.resolve();
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('timed out: ' + what)), timeoutMs);
      waiters.push({ test, resolve: () => { clearTimeout(timer); resolve(); } });
    });
  };
  page.close = () => new Promise((resolve) => {
    c.child.once('exit', resolve);
    c.child.stdin.end();
  });
  page.toPlugin({ t: 'ready' });
  await page.until(() => page.user && page.learn, '"user" and "learn"');
  return page;
}

// Save new, as the page does it: its list is the last one received plus the
// new preset; it does not wait for the answer.
function saveNew(page, name) {
  const list = page.user.list.concat([{ name, p: { geo: 0.5 } }]);
  page.user = { ...page.user, list };
  page.toPlugin({ t: 'userSave', list, changed: [list.length - 1] });
}

describe('two processors on one home folder', { timeout: 120000 }, () => {
  let home;
  let folder;
  let pages = [];

  before(() => {
    home = fs.mkdtempSync(path.join(os.tmpdir(), 'qor-shared-home-'));
    folder = path.join(home, '.config', 'Quorlith Instruments One');
    fs.mkdirSync(folder, { recursive: true });
    fs.writeFileSync(path.join(folder, 'UserPresets.json'), JSON.stringify(OLD.map((name) => ({ name, p: {} }))));
    fs.writeFileSync(path.join(folder, 'MidiLearn.json'), '{"100": "vol"}');
  });

  after(async () => {
    await Promise.all(pages.map((p) => p.close()));
    fs.rmSync(home, { recursive: true, force: true });
  });

  it('keeps all 200 presets saved at once, and the old ones, and shows them to both pages', async () => {
    pages = await Promise.all([startPage(home), startPage(home)]);
    const names = ['A', 'B'].map((who) => Array.from({ length: SAVES }, (_, i) => who + ' ' + i));
    await Promise.all(pages.map(async (page, k) => {
      for (const name of names[k]) {
        saveNew(page, name);
        await new Promise((resolve) => setImmediate(resolve)); // let answers in between
      }
    }));
    const all = [...OLD, ...names[0], ...names[1]].sort();
    const shown = (page) => page.user.list.map((e) => e.name).sort();
    for (const page of pages) await page.until(() => shown(page).length === all.length, 'the whole list re-sent');
    const stored = JSON.parse(fs.readFileSync(path.join(folder, 'UserPresets.json'), 'utf8'));
    assert.deepEqual(stored.map((e) => e.name).sort(), all);
    for (const page of pages) assert.deepEqual(shown(page), all);
  });

  it('keeps every controller both learn at once, and the old one', async () => {
    const ids = PARAMS.filter((id) => id !== 'vol' && id !== 'strange');
    const halves = [ids.slice(0, 16), ids.slice(16, 32)];
    const first = [0, 64];
    await Promise.all(pages.map(async (page, k) => {
      for (let i = 0; i < halves[k].length; i++) {
        const id = halves[k][i], cc = first[k] + i;
        page.toPlugin({ t: 'learn', id, clear: 0 });
        await page.until(() => page.learn.learning === id, 'armed ' + id);
        page.send({ control: 'cc', controller: cc, value: 64 });
        await page.until(() => page.learn.map[cc] === id, 'learned ' + id);
      }
    }));
    const expected = { 100: 'vol' };
    halves.forEach((half, k) => half.forEach((id, i) => { expected[first[k] + i] = id; }));
    for (const page of pages) {
      await page.until(() => Object.keys(page.learn.map).length === 33, 'the whole map re-sent');
      assert.deepEqual(page.learn.map, expected);
    }
    assert.deepEqual(JSON.parse(fs.readFileSync(path.join(folder, 'MidiLearn.json'), 'utf8')), expected);
  });
});

'use strict';
// bridge.js on its own, with a stand-in for window.__JUCE__.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const source = fs.readFileSync(path.join(__dirname, '..', '..', 'web', 'bridge.js'), 'utf8');

// Objects made inside the script's context, compared by value.
const plain = (v) => JSON.parse(JSON.stringify(v));

function load(withBackend) {
  const emitted = [];
  const listeners = {};
  const window = {};
  if (withBackend) {
    window.__JUCE__ = {
      initialisationData: { inDaw: [true] },
      backend: {
        emitEvent: (id, object) => emitted.push([id, object]),
        addEventListener: (id, fn) => { (listeners[id] = listeners[id] || []).push(fn); },
      },
    };
  }
  const context = vm.createContext({ window, Set, Promise });
  vm.runInContext(source + '\nthis.QuorlithAudio = QuorlithAudio;', context);
  const deliver = (m) => (listeners.fromPlugin || []).forEach((fn) => fn(m));
  return { A: context.QuorlithAudio, emitted, listeners, deliver };
}

test('the file is 7-bit ASCII with LF line ends and one top-level declaration', () => {
  assert.ok(/^[\x00-\x7f]*$/.test(source));
  assert.ok(!source.includes('\r'));
  const topLevel = source.split('\n').filter((l) => /^(var|let|const|function|class)\b/.test(l));
  assert.deepEqual(topLevel.map((l) => l.split(' ')[1]), ['QuorlithAudio']);
});

test('send forwards messages, turns "p" into "set" and drops the page-only types', () => {
  const { A, emitted } = load(true);
  const messages = [
    { t: 'p', k: 'decay', v: 0.5, extra: 1 },
    { t: 'tab', ratio: [] }, { t: 'bend', v: 2 }, { t: 'mod', v: 1 },
    { t: 'on', n: 60, v: 0.9 },
    { t: 'constructor' },
  ];
  for (const m of messages) A.send(m);
  assert.deepEqual(plain(emitted), [
    ['toPlugin', { t: 'set', k: 'decay', v: 0.5 }],
    ['toPlugin', messages[4]],
    ['toPlugin', messages[5]],
  ]);
  assert.equal(emitted[1][1], messages[4]); // unchanged, the same object
});

test('start sends ready and resolves; defaults before the first tick', async () => {
  const { A, emitted } = load(true);
  assert.equal(A.native, true);
  assert.equal(A.rate(), 48000);
  assert.equal(A.level(), 0);
  await A.start();
  assert.deepEqual(plain(emitted), [['toPlugin', { t: 'ready' }]]);
  assert.deepEqual(plain(A.BODIES.map((b) => b.name)),
    ['None', 'Wood Frame', 'Box', 'Guitar Body', 'Soundboard', 'Metal Tank', 'Cave']);
  for (const setter of ['setMic', 'setVolume', 'setRoom', 'setBody', 'setWidth', 'setPan']) A[setter](1);
  assert.deepEqual(emitted.length, 1);
});

test('messages from the editor reach the stored callbacks', () => {
  const { A, listeners, deliver } = load(true);
  assert.equal(listeners.fromPlugin.length, 1);
  const calls = [];
  deliver({ t: 'state', p: { decay: 1 }, name: 'n' }); // no callback yet: ignored
  A.onState((p, name) => calls.push(['state', p, name]));
  A.onState((p, name) => calls.push(['state2', p, name])); // replaces the first
  A.onUser((list, problems, maxBytes) => calls.push(['user', list, problems, maxBytes]));
  A.onImported((text) => calls.push(['imported', text]));
  A.onLearn((map, learning, problems) => calls.push(['learn', map, learning, problems]));
  A.onViz((viz) => calls.push(['viz', viz.length]));
  A.onTick((m) => calls.push(['tick', m.note]));

  deliver({ t: 'state', p: { decay: 1 }, name: 'n' });
  deliver({ t: 'user', list: [], problems: [{ problem: 'kept' }], maxBytes: 9 });
  deliver({ t: 'imported', text: 'x' });
  deliver({ t: 'learn', map: { 7: 'decay' }, learning: '', problems: [] });
  deliver({ t: 'tick', level: 0.5, rate: 44100, note: 3, viz: [1, 2] });
  deliver({ t: 'tick', level: 0.25, rate: 44100, note: 4 });
  deliver({ t: 'State' });
  deliver({ t: 'ready' });

  assert.deepEqual(plain(calls), [
    ['state2', { decay: 1 }, 'n'], ['user', [], [{ problem: 'kept' }], 9], ['imported', 'x'],
    ['learn', { 7: 'decay' }, '', []],
    ['viz', 2], ['tick', 3], ['tick', 4],
  ]);
  assert.equal(A.level(), 0.25);
  assert.equal(A.rate(), 44100);
});

test('without a backend the bridge sends nothing and does not fail', async () => {
  const { A } = load(false);
  A.send({ t: 'p', k: 'decay', v: 0 });
  await A.start();
  assert.equal(A.rate(), 48000);
});

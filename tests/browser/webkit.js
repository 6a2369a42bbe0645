'use strict';
// The page in WebKitGTK 4.1 (the engine of the browser helper) with the same
// fake editor as fakeBackend.js: webkitpage.py under Xvfb shows it, this
// module sends it commands. One window serves every page of a test file.
//
//   const wk = await launchWebKit();
//   await wk.open({ width, height, storage, inDaw });  // a fresh page
//   await wk.evaluate('return document.title');        // an async function body
//   await wk.deliver({ t: 'user', list: [] });         // a "fromPlugin" message
//   await wk.press(['a', 's', 'd']);                   // key-downs, back to back
//   await wk.close();
const { spawn } = require('node:child_process');
const path = require('node:path');
const readline = require('node:readline');

const { bridgeScript, eventScript } = require('./juceScript.js');
const { recorderScript } = require('./fakeBackend.js');
const { startServer } = require('./server.js');

const python = process.env.QOR_PYTHON || '/usr/bin/python3';
const REPLY_MS = 60000; // a loaded 2-core machine can take seconds for a page load

async function launchWebKit() {
  const server = await startServer();
  const child = spawn('xvfb-run', ['-a', '-s', '-screen 0 2900x2000x24', python,
    path.join(__dirname, 'webkitpage.py')], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = readline.createInterface({ input: child.stdout });
  const waiting = [];
  let ended = null;
  lines.on('line', (line) => {
    const w = waiting.shift();
    if (w) w(JSON.parse(line));
  });
  child.once('exit', (code) => {
    ended = new Error('webkitpage.py ended (' + code + ')');
    for (const w of waiting.splice(0)) w({ error: ended.message });
  });

  function command(obj) {
    if (ended) return Promise.reject(ended);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('no answer to ' + Object.keys(obj)[0])), REPLY_MS);
      waiting.push((answer) => {
        clearTimeout(timer);
        if (answer.error) reject(new Error(answer.error));
        else resolve(answer);
      });
      child.stdin.write(JSON.stringify(obj) + '\n');
    });
  }

  // Options as fakeBackend's open: the page's local storage before it
  // starts, and the plug-in's initialisation datum.
  async function open({ width = 1360, height = 880, storage = {}, inDaw = false } = {}) {
    const script = 'localStorage.clear();\n' + recorderScript(storage) + '\n' + bridgeScript({ inDaw: [inDaw] });
    await command({ open: server.url + '?' + Date.now(), width, height, script });
    await evaluate('while (!window.__qorSent.some(function (m) { return m.t === "ready"; }))' +
      '  await new Promise(function (r) { setTimeout(r, 10); });');
  }

  async function evaluate(body) {
    return (await command({ eval: body })).value;
  }

  async function close() {
    child.stdin.end();
    await new Promise((resolve) => (ended ? resolve() : child.once('exit', resolve)));
    await server.close();
  }

  return {
    open,
    evaluate,
    deliver: (message) => evaluate(eventScript('fromPlugin', message)),
    resize: (width, height) => command({ resize: [width, height] }),
    snapshot: (file) => command({ snapshot: file }),
    press: (keys) => command({ press: keys }),
    release: (keys) => command({ release: keys }),
    close,
  };
}

module.exports = { launchWebKit };

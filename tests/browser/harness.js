'use strict';
// Runs the page in headless Chromium against the page console (the real
// processor and page bridge): the page's "toPlugin" events go to the console's
// standard input, its "fromPlugin" lines reach the page through the same event
// script that the browser helper runs.
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const { chromium } = require('playwright-core');

const { bridgeScript, eventScript, handlerName } = require('./juceScript.js');
const { startServer } = require('./server.js');

// How long an end-to-end test waits for an event before it fails: the bound
// for a busy 2-core machine, where the console and a page load take seconds.
const EVENT_WAIT_MS = 60000;

const chromiumPath = process.env.QOR_CHROMIUM || '/usr/bin/chromium';
const consolePath = process.env.QOR_PAGECONSOLE;

const chromiumArgs = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

// Starts the console with its own home folder; resolves once it is ready.
function startConsole(home) {
  if (!consolePath) throw new Error('QOR_PAGECONSOLE must name the pageconsole program');
  const env = { ...process.env, HOME: home };
  delete env.XDG_CONFIG_HOME;
  delete env.XDG_CACHE_HOME;
  delete env.XDG_DATA_HOME;
  const child = spawn(consolePath, [], { env, stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = readline.createInterface({ input: child.stdout });
  const ready = new Promise((resolve, reject) => {
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error('pageconsole ended early (' + code + ')')));
    lines.once('line', (line) => {
      if (JSON.parse(line).console === 'ready') resolve();
      else reject(new Error('unexpected first line: ' + line));
    });
  });
  return { child, lines, ready };
}

// Options: inDaw (the plug-in's initialisation datum); home (a home folder
// of the caller's, kept after close, so a later session finds its files;
// default a fresh one, removed on close).
async function openPage({ inDaw = false, home: givenHome = null } = {}) {
  const home = givenHome || fs.mkdtempSync(path.join(os.tmpdir(), 'qor-page-home-'));
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'qor-page-profile-'));
  const server = await startServer();
  const consoleProcess = startConsole(home);
  await consoleProcess.ready;

  const replies = []; // console lines other than "fromPlugin"
  const delivered = []; // every "fromPlugin" message, in order
  const waiters = [];
  let delivery = Promise.resolve();
  let context = null;
  let page = null;

  const wake = () => {
    for (const w of waiters.splice(0)) {
      const hit = replies.find(w.test);
      if (hit) w.resolve(hit);
      else waiters.push(w);
    }
  };

  consoleProcess.lines.on('line', (line) => {
    const frame = JSON.parse(line);
    if ('fromPlugin' in frame) {
      delivered.push(frame.fromPlugin);
      const script = eventScript('fromPlugin', frame.fromPlugin);
      // In order, one after another, as the helper runs them.
      delivery = delivery.then(() => (page ? page.evaluate(script).catch(() => {}) : undefined));
    } else {
      replies.push(frame);
      wake();
    }
  });

  context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    args: chromiumArgs,
  });
  await context.exposeBinding('__qorPostToEditor', (source, text) => {
    const event = JSON.parse(text);
    if (event.eventId === 'toPlugin') control({ toPlugin: event.payload });
  });
  await context.addInitScript(
    'window.webkit = { messageHandlers: { ' + handlerName +
      ': { postMessage: function (t) { window.__qorPostToEditor(t); } } } };\n' +
      bridgeScript({ inDaw: [inDaw] }));

  page = context.pages()[0] || (await context.newPage());
  await page.goto(server.url);

  function control(object) {
    consoleProcess.child.stdin.write(JSON.stringify(object) + '\n');
  }

  // Resolves with the first console reply that passes `test` (bounded).
  function reply(test, timeoutMs = EVENT_WAIT_MS) {
    const hit = replies.find(test);
    if (hit) return Promise.resolve(hit);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('no such reply from the console')), timeoutMs);
      waiters.push({ test, resolve: (v) => { clearTimeout(timer); resolve(v); } });
    });
  }

  async function getParameter(id) {
    replies.length = 0;
    control({ control: 'get', id });
    return (await reply((r) => r.param && r.param.id === id)).param.value;
  }

  async function close() {
    await context.close().catch(() => {});
    const child = consoleProcess.child;
    const ended =
      child.exitCode !== null || child.signalCode !== null
        ? Promise.resolve()
        : new Promise((resolve) => child.once('exit', resolve));
    child.stdin.end();
    const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
    await ended;
    clearTimeout(timer);
    await server.close();
    if (!givenHome) fs.rmSync(home, { recursive: true, force: true });
    fs.rmSync(profile, { recursive: true, force: true });
  }

  // Resolves once a "fromPlugin" message after index `from` passes `test` (bounded).
  async function received(test, from = 0, timeoutMs = EVENT_WAIT_MS) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      const hit = delivered.slice(from).find(test);
      if (hit) return hit;
      if (Date.now() > end) throw new Error('no such message from the editor');
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  }

  return { page, home, control, reply, replies, getParameter, delivered, received, close };
}

module.exports = { openPage, startConsole, EVENT_WAIT_MS };

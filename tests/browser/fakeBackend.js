'use strict';
// The page in headless Chromium with a fake editor behind it: the helper's own
// window.__JUCE__ script, whose outgoing events are recorded in the page
// instead of reaching an editor, and "fromPlugin" messages that a test hands
// to the page as the helper does. One browser serves every page of a test file.
//
//   const fake = await launchFake();           // in before()
//   const p = await fake.open({ width, height, zoom, storage, inDaw, clock });
//   await p.sent();                            // every "toPlugin" payload so far
//   await p.deliver({ t: 'state', p: {...}, name: '' });
//   await fake.close();                        // in after()
const { chromium } = require('playwright-core');
const { AxeBuilder } = require('@axe-core/playwright');

const { bridgeScript, eventScript, handlerName } = require('./juceScript.js');
const { startServer } = require('./server.js');

const chromiumPath = process.env.QOR_CHROMIUM || '/usr/bin/chromium';
const chromiumArgs = [
  '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

// Runs in the page before any of its scripts: records the bridge's posts and
// seeds local storage once per browser context (a reload or a second page of
// the same context finds what the page itself left there).
function recorder(seed) {
  window.__qorSent = [];
  window.webkit = {
    messageHandlers: {
      [seed.handler]: {
        postMessage: (text) => {
          const event = JSON.parse(text);
          if (event.eventId === 'toPlugin') window.__qorSent.push(event.payload);
        },
      },
    },
  };
  if (localStorage.getItem('qor-test-seeded') === null) {
    for (const [key, value] of Object.entries(seed.storage)) localStorage.setItem(key, value);
    localStorage.setItem('qor-test-seeded', '1');
  }
}

// The recorder as a script, seeding the given local-storage entries.
function recorderScript(storage) {
  return `(${recorder})(${JSON.stringify({ handler: handlerName, storage })});`;
}

// Wraps one page: its recorded messages, delivery, and small readers.
function fakePage(page, context, url) {
  return {
    page,
    context,
    sent: () => page.evaluate(() => window.__qorSent.slice()),
    clearSent: () => page.evaluate(() => { window.__qorSent.length = 0; }),
    deliver: (message) => page.evaluate(eventScript('fromPlugin', message)),
    // Every "set" sent since the last clearSent, as [k, v].
    sets: async () =>
      (await page.evaluate(() => window.__qorSent.slice())).filter((m) => m.t === 'set').map((m) => [m.k, m.v]),
    storage: (key) => page.evaluate((k) => localStorage.getItem(k), key),
    // The slider track or fader of a parameter by its accessible name (also
    // inside a folded section or the closed settings popover).
    slider: (name) => page.getByRole('slider', { name, exact: true, includeHidden: true }),
    // axe-core times its work with the page's timers: the clock runs while it does.
    axe: async () => {
      await page.clock.resume();
      return new AxeBuilder({ page }).analyze();
    },
    // A second page in the same context (same local storage), e.g. another instance.
    another: async (options = {}) => fakePage(await openIn(context, url, options), context, url),
  };
}

async function openIn(context, url, { clock = true } = {}) {
  const page = await context.newPage();
  page.setDefaultTimeout(15000); // a loaded two-core machine starts a page in seconds
  if (clock) await page.clock.install({ time: 0 });
  // Loading and starting the page (its 300 KB of tables among it) can take
  // far longer than a step on a busy machine.
  const load = { timeout: 60000 };
  await page.goto(url, load);
  await page.waitForFunction(() => window.__qorSent.length > 0, null, load); // "ready" ends start-up
  // From here the page's time moves only when a test moves it (runFor, fastForward).
  // The page's clock runs in real time until then: on a busy machine it may
  // pass the aimed-at time before the pause arrives, so aim again.
  for (let tries = 0; clock; tries++) {
    try {
      await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
      break;
    } catch (e) {
      if (tries === 4 || !/to the past/.test(String(e))) throw e;
    }
  }
  return page;
}

// Options: width, height (CSS pixels, default the editor's opening size),
// scale (device-pixel ratio, default 1), zoom (stored as the page's interface size), storage (extra local-storage
// entries), inDaw (the plug-in's initialisation datum), clock (install
// playwright's fake clock before the page loads and stop it once the page has
// started; default true).
async function launchFake() {
  const browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args: chromiumArgs });
  const server = await startServer();
  const contexts = [];
  return {
    browser,
    async open({ width = 1360, height = 880, scale = 1, zoom, storage = {}, inDaw = false, clock = true } = {}) {
      const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: scale });
      contexts.push(context);
      const entries = { ...storage };
      if (zoom !== undefined) entries['quorlith-scale'] = String(zoom);
      await context.addInitScript(`${recorderScript(entries)}\n${bridgeScript({ inDaw: [inDaw] })}`);
      return fakePage(await openIn(context, server.url, { clock }), context, server.url);
    },
    async close() {
      for (const c of contexts) await c.close().catch(() => {});
      await browser.close();
      await server.close();
    },
  };
}

module.exports = { launchFake, recorderScript };

'use strict';
// The page's two pictures in headless Chromium with a fake editor: the pixel
// drawing against the canvas's own antialiased squares and bars, the backing
// stores under zoom, what is drawn (and not drawn) without a table, at zero
// size and for a voice of frequency 0.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const zlib = require('node:zlib');
const { launchFake } = require('./fakeBackend.js');
const { chordSnapshot, tick } = require('./chord.js');

// In the page: fresh model modules and canvases of W x H backing pixels.
function setup(W, H) {
  const core = quorlithCore();
  const PIC = quorlithPictures(core, quorlithShapes(core, QUORLITH_TABLES));
  const D = quorlithDraw(PIC, (drawn) => drawn);
  const canvas = () => {
    const c = document.createElement('canvas');
    c.width = W;
    c.height = H;
    return c.getContext('2d');
  };
  const rand = core.mulberry(20);
  return { core, PIC, D, canvas, rand };
}

// Largest and mean difference of two RGBA byte arrays over rows [0, rows).
function compare(a, b, W, rows) {
  let max = 0, sum = 0;
  for (let i = 0; i < 4 * W * rows; i++) {
    const d = Math.abs(a[i] - b[i]);
    max = Math.max(max, d);
    sum += d;
  }
  return { max, mean: sum / (4 * W * rows) };
}

// A checksum of a canvas's pixels.
const pixels = (p, id) => p.page.evaluate((i) => {
  const c = document.getElementById(i);
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let h = 0;
  for (let k = 0; k < d.length; k++) h = (h * 31 + d[k]) >>> 0;
  return c.width + 'x' + c.height + ':' + h;
}, id);

// RGBA rows of an 8-bit PNG (colour type 2 or 6) as playwright writes its screenshots.
function decodePng(buf) {
  let at = 8, W = 0, H = 0, type = 0;
  const idat = [];
  while (at < buf.length) {
    const len = buf.readUInt32BE(at), kind = buf.toString('latin1', at + 4, at + 8), data = buf.subarray(at + 8, at + 8 + len);
    if (kind === 'IHDR') [W, H, type] = [data.readUInt32BE(0), data.readUInt32BE(4), data[9]];
    if (kind === 'IDAT') idat.push(data);
    at += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat)), bpp = type === 6 ? 4 : 3, stride = W * bpp;
  const out = Buffer.alloc(W * H * 4), row = Buffer.alloc(stride), prev = Buffer.alloc(stride);
  for (let y = 0; y < H; y++) {
    const f = raw[y * (stride + 1)], src = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i++) {
      const a = i >= bpp ? row[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const pred = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][f];
      row[i] = (src[i] + pred) & 255;
    }
    for (let x = 0; x < W; x++) row.copy(out, 4 * (y * W + x), x * bpp, x * bpp + 3);
    row.copy(prev);
  }
  return { W, H, data: out };
}

describe('page pictures with a fake editor', { timeout: 120000 }, () => {
  // Starting a page takes seconds on a busy machine: the tests share one page
  // per zoom and pixel ratio.
  let fake;
  const pages = new Map();
  const pageAt = async (zoom = 1, scale = 1) => {
    const key = `${zoom}@${scale}`;
    if (!pages.has(key)) pages.set(key, await fake.open({ zoom: zoom === 1 ? undefined : zoom, scale }));
    return pages.get(key);
  };
  before(async () => { fake = await launchFake(); });
  after(async () => { if (fake) await fake.close(); });

  it('draws the squares and bars as the canvas draws antialiased rectangles', async () => {
    const p = await pageAt();
    const result = await p.page.evaluate(([setupText, compareText]) => {
      const { PIC, D, canvas, rand } = eval('(' + setupText + ')')(170, 110);
      const diff = eval('(' + compareText + ')');
      const W = 170, H = 110, out = {};

      // Squares: additive over the background, fractional sizes and positions, some off the edges.
      const fr = new PIC.ObjectView().frame;
      for (let i = 0; i < 400; i++)
        fr.add(-10 + (W + 20) * rand(), -10 + (H + 20) * rand(), 0.6 + 6 * rand(), rand(), Math.floor(66 * rand()));
      const mine = canvas(W, H), ref = canvas(W, H), raster = new D.Raster();
      raster.resize(mine, W, H);
      // The reference: each square a fillRect of its colour and opacity, added to the background.
      const squares = () => {
        ref.globalCompositeOperation = 'source-over';
        ref.globalAlpha = 1;
        ref.fillStyle = '#121315';
        ref.fillRect(0, 0, W, H);
        ref.globalCompositeOperation = 'lighter';
        for (let i = 0; i < fr.n; i++) {
          const c = fr.colour[i], s = fr.side[i];
          ref.globalAlpha = fr.alpha[i];
          ref.fillStyle = c < 33 ? PIC.PAL[c] : PIC.PAL2[c - 33];
          ref.fillRect(fr.x[i] - s / 2, fr.y[i] - s / 2, s, s);
        }
        raster.draw(mine, fr);
        return diff(mine.getImageData(0, 0, W, H).data, ref.getImageData(0, 0, W, H).data, W, H);
      };
      out.squares = squares();
      // A second frame with fewer squares wipes what the first left outside them.
      fr.n = 5;
      out.again = squares();

      // Bars: blue r wide from x, gold 2r wide centred on x, standing on a
      // base that cuts a row; a few apart, and many overlapping.
      // Each case is drawn over a frame of other bars: nothing of it may remain.
      const bm = canvas(W, H), bars = new D.BarRaster();
      for (const [r, count] of [[1, 30], [1.5, 30], [2, 30], [1, 600], [2, 600]]) {
        const base = H - 14 * r + 0.37;
        const some = () => {
          const blue = new PIC.Bars(256), gold = new PIC.Bars(4096);
          for (let i = 0; i < count / 5; i++) {
            blue.x[blue.n] = -3 + (W + 3) * rand();
            blue.h[blue.n++] = i === 0 ? base + 5 : 0.3 * base * rand();
          }
          for (let i = 0; i < count; i++) {
            gold.x[gold.n] = -3 + (W + 6) * rand();
            gold.h[gold.n++] = (base - 4 * r) * rand() * rand();
          }
          bars.resize(bm, W, Math.ceil(base), 2 * (blue.n + gold.n) * (Math.ceil(2 * r) + 1));
          bars.draw(bm, base, r, blue, gold);
          return [blue, gold];
        };
        some();
        const [blue, gold] = some(), br = canvas(W, H);
        br.fillStyle = '#121315';
        br.fillRect(0, 0, W, H);
        br.fillStyle = 'rgba(111,183,201,0.45)';
        for (let i = 0; i < blue.n; i++) br.fillRect(blue.x[i], base - blue.h[i], r, blue.h[i]);
        br.fillStyle = 'rgba(201,154,75,0.9)';
        for (let i = 0; i < gold.n; i++) br.fillRect(gold.x[i] - r, base - gold.h[i], 2 * r, gold.h[i]);
        const rows = Math.ceil(base);
        out[`${count} bars at ${r}`] = diff(bm.getImageData(0, 0, W, rows).data, br.getImageData(0, 0, W, rows).data, W, rows);
      }
      return out;
    }, [setup.toString(), compare.toString()]);
    // The canvas rounds each pixel to 8 bits after every rectangle, the page
    // once per frame: where many overlap the two part by a few levels.
    for (const [what, d] of Object.entries(result)) {
      const most = what.startsWith('600') ? 8 : 3;
      assert.ok(d.max <= most && d.mean < 0.3, `${what}: largest difference ${d.max}, mean ${d.mean}`);
    }
  });

  it('draws each frame whole: nothing of an earlier frame remains', async () => {
    const p = await pageAt();
    const same = await p.page.evaluate((setupText) => {
      const { D, core } = eval('(' + setupText + ')')(10, 10);
      const table = quorlithShapes(core, QUORLITH_TABLES).build({
        shape: 0, geo: 0.5, pos: 0.3, tune: true, imperf: 0, rho: 0.2, bright: 0, grain: 0,
      });
      // The N-Sphere turning with its strike marker, drawn at many times or only at the last.
      const picture = (times) => {
        const c = document.createElement('canvas'), spec = document.createElement('canvas');
        c.style.cssText = spec.style.cssText = 'width: 300px; height: 200px; display: block';
        document.body.append(c, spec);
        const views = new D.Views(c, spec, document.createElement('span'));
        views.model.setStrikeFromPos(0.5);
        for (const t of times) views.drawObj(t, table, 'sphere', 0.5, 0.5, null);
        const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        c.remove();
        spec.remove();
        return Array.from(data);
      };
      const last = 24000;
      const a = picture([0, 6000, 12000, 18000, last]), b = picture([last]);
      return a.length > 0 && a.every((v, i) => v === b[i]);
    }, setup.toString());
    assert.equal(same, true);
  });

  it('sizes the backing stores to the canvases as displayed, at every zoom and pixel ratio', async () => {
    for (const [zoom, scale] of [[1, 1], [1.5, 1], [0.7, 2]]) {
      const p = await pageAt(zoom, scale);
      await p.page.clock.runFor(50);
      const got = await p.page.evaluate(() => ['obj', 'spec'].map((id) => {
        const c = document.getElementById(id), r = c.getBoundingClientRect(), s = getComputedStyle(c);
        const bx = parseFloat(s.borderLeftWidth) + parseFloat(s.borderRightWidth);
        const by = parseFloat(s.borderTopWidth) + parseFloat(s.borderBottomWidth);
        return { width: c.width, height: c.height, shown: [r.width, r.height], border: [bx, by] };
      }));
      for (const c of got) {
        // The content box as displayed, in device pixels.
        const w = (c.shown[0] - c.border[0] * zoom) * scale, h = (c.shown[1] - c.border[1] * zoom) * scale;
        assert.ok(Math.abs(c.width - w) <= 0.5 && Math.abs(c.height - h) <= 0.5,
          `zoom ${zoom} ratio ${scale}: backing ${c.width}x${c.height}, displayed ${w}x${h}`);
      }
    }
  });

  it('draws nothing without a table or at zero size, and keeps the pitch label meanwhile', async () => {
    const p = await pageAt();
    const untouched = await p.page.evaluate((setupText) => {
      const { D, core } = eval('(' + setupText + ')')(10, 10);
      const label = document.createElement('span');
      label.textContent = 'old';
      const shown = document.createElement('canvas'), hidden = document.createElement('canvas');
      shown.style.width = '200px';
      shown.style.height = '100px';
      document.body.appendChild(shown);
      const views = new D.Views(shown, hidden, label);
      // Before the first table: nothing drawn, the motion's clock stands.
      views.drawObj(500, null, 'sphere', 0.1, 0.3, null);
      views.drawSpec(null, null, 57, 0);
      const before = [shown.width, shown.height, label.textContent, views.model.motion.lastT];
      // A table, but the partials canvas is not displayed.
      const table = quorlithShapes(core, QUORLITH_TABLES).build({
        shape: 0, geo: 0.1, pos: 0.3, tune: true, imperf: 0, rho: 0.2, bright: 0, grain: 0,
      });
      views.drawSpec(table, null, 57, 0);
      return before.concat([hidden.width, hidden.height, label.textContent]);
    }, setup.toString());
    assert.deepEqual(untouched, [300, 150, 'old', 0, 300, 150, 'old']);

    // The page's own views while hidden: the pictures and the label stay as they were.
    await p.page.clock.runFor(100);
    const shown = [await pixels(p, 'obj'), await pixels(p, 'spec'), await p.page.textContent('#pitch')];
    assert.equal(shown[2], 'pitch A3  220.0 Hz');
    await p.page.evaluate(() => { document.querySelector('.views').style.display = 'none'; });
    await p.page.getByRole('switch', { name: 'Tune to note' }).click();
    await p.page.clock.runFor(500);
    await p.page.evaluate(() => { document.querySelector('.views').style.display = ''; });
    assert.deepEqual([await pixels(p, 'obj'), await pixels(p, 'spec'), await p.page.textContent('#pitch')], shown);
    await p.page.clock.runFor(50);
    assert.notEqual(await p.page.textContent('#pitch'), shown[2], 'the free object has its own pitch');
    assert.notEqual(await pixels(p, 'obj'), shown[0]);
  });

  it('adds nothing for a voice of frequency 0; a sounding voice turns partials gold', async () => {
    const p = await pageAt();
    await p.page.clock.runFor(50);
    const quiet = await pixels(p, 'spec');
    const viz = chordSnapshot({}, [57]);
    const silent = viz.slice();
    silent[6] = 0; // the voice's frequency
    await p.deliver(tick(silent));
    await p.page.clock.runFor(50);
    assert.equal(await pixels(p, 'spec'), quiet);
    await p.deliver(tick(viz));
    await p.page.clock.runFor(50);
    const gold = await p.page.evaluate(() => {
      const c = document.getElementById('spec');
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let n = 0;
      for (let k = 0; k < d.length; k += 4) if (d[k] > 150 && d[k + 2] < 110) n++;
      return n;
    });
    assert.ok(gold > 50, `gold pixels: ${gold}`);
  });

  it('a press lands where the picture shows the point, at zoom 1 and 1.5', async () => {
    for (const zoom of [1, 1.5]) {
      // The N-Ball at rest: its surface is drawn as a circle of the view's radius
      // around the view's centre; a press there plays by its distance from the centre.
      const p = await pageAt(zoom);
      // (A page that earlier tests played on is made silent again.)
      await p.deliver({ t: 'state', p: { shape: 1, geo: 0.5 }, name: '' });
      await p.deliver(tick(chordSnapshot({}, [])));
      await p.page.clock.runFor(50);
      const box = await p.page.locator('#obj').boundingBox();
      const shot = decodePng(await p.page.screenshot({ clip: box }));
      let x0 = Infinity, x1 = -Infinity, y0 = Infinity, y1 = -Infinity;
      for (let y = 3; y < shot.H - 3; y++)
        for (let x = 3; x < shot.W - 3; x++)
          if (shot.data[4 * (y * shot.W + x)] > 45) {
            x0 = Math.min(x0, x);
            x1 = Math.max(x1, x + 1);
            y0 = Math.min(y0, y);
            y1 = Math.max(y1, y + 1);
          }
      // The outermost squares stick out by half their side, 2.25 r wide at the
      // silhouette; where the points fall on it moves the edge by a pixel or so.
      const cx = box.x + (x0 + x1) / 2, cy = box.y + (y0 + y1) / 2;
      const R = (x1 - x0 + y1 - y0) / 4 - 1.125 * zoom;
      assert.ok(Math.abs((y1 - y0) - (x1 - x0)) <= 3, `a circle: ${x1 - x0} x ${y1 - y0}`);
      const press = async (x, y) => {
        await p.clearSent();
        await p.page.mouse.click(x, y);
        return (await p.sent()).filter((m) => m.t === 'set' || m.t === 'on').map((m) => (m.t === 'set' ? m.v : m.v));
      };
      for (const [x, y, pos, v] of [[cx, cy, 0, 0.95], [cx + R, cy, 1, 0.45], [cx, cy - R, 1, 0.45]]) {
        const [gotPos, gotV] = await press(x, y);
        assert.ok(Math.abs(gotPos - pos) < 0.02 && Math.abs(gotV - v) < 0.02,
          `zoom ${zoom} at ${(x - cx).toFixed(1)}, ${(y - cy).toFixed(1)}: pos ${gotPos}, velocity ${gotV}`);
      }
    }
  });
});

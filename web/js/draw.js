// Puts the two pictures on their canvases: sizes each backing store to the
// canvas as displayed, rasterises the object view's squares and draws the
// partials view's bars, marks and pitch (the geometry is pictures.js').
//
// The object view's squares are added straight into a floating-point copy of
// the backing store, each weighted by the part of every pixel it covers, then
// written out once with putImageData: the same picture as one antialiased
// fillRect per square with additive ("lighter") compositing on an opaque
// background, without thousands of fill-style changes per frame.
function quorlithDraw(pictures, lengthOf) {
  "use strict";

  var BG = "#121315", BG_RGB = [0x12, 0x13, 0x15];
  var ACCENT = "#c99a4b", MARK = "#5c5f5d";
  var FONT = "px -apple-system, Helvetica, Arial";
  var COLOURS = pictures.COLOURS;
  var MARK_TEXT = pictures.MARKS.map(pictures.markText);

  // One canvas and its backing store; r is backing pixels per layout pixel
  // (the device-pixel ratio times the interface zoom).
  function Surface(el) {
    this.el = el;
    this.ctx = el.getContext("2d");
    this.W = 0;
    this.H = 0;
    this.r = 1;
    this.left = 0; // content box in pointer (viewport) pixels
    this.top = 0;
    this.width = 0;
    this.height = 0;
    this.rw = -1; // displayed and layout widths when the borders were read
    this.ow = -1;
    this.border = [0, 0, 0, 0]; // left, top, right, bottom (layout pixels)
  }

  // Measures the canvas's content box as displayed (the border left out).
  // Returns false when it is not displayed.
  Surface.prototype.box = function () {
    var el = this.el, ow = el.offsetWidth, oh = el.offsetHeight;
    if (!(ow > 0 && oh > 0)) {
      this.W = this.H = 0;
      return false;
    }
    var rect = el.getBoundingClientRect();
    if (rect.width !== this.rw || ow !== this.ow) { // borders as laid out, read again on a change of size or zoom
      var cs = getComputedStyle(el);
      this.rw = rect.width;
      this.ow = ow;
      this.border = [cs.borderLeftWidth, cs.borderTopWidth, cs.borderRightWidth, cs.borderBottomWidth]
        .map(function (b) { return parseFloat(b) || 0; });
    }
    var k = lengthOf(rect.width, ow) / ow; // pointer pixels per layout pixel
    var kr = rect.width > 0 ? k * ow / rect.width : 1; // rect units to pointer pixels
    var dpr = window.devicePixelRatio || 1, b = this.border;
    this.left = rect.left * kr + b[0] * k;
    this.top = rect.top * kr + b[1] * k;
    this.width = Math.max(0, rect.width * kr - (b[0] + b[2]) * k);
    this.height = Math.max(0, rect.height * kr - (b[1] + b[3]) * k);
    this.r = dpr * k;
    this.W = Math.round(this.width * dpr);
    this.H = Math.round(this.height * dpr);
    return this.W > 0 && this.H > 0;
  };

  // Measures the canvas and sizes its backing store to it; false when there
  // is nothing to draw on.
  Surface.prototype.measure = function () {
    if (!this.box()) return false;
    if (this.el.width !== this.W) this.el.width = this.W;
    if (this.el.height !== this.H) this.el.height = this.H;
    return true;
  };

  // A pointer position (client pixels) in backing pixels of the canvas as it
  // stands, by the same measure as the drawing; null when it is not displayed.
  Surface.prototype.pointAt = function (clientX, clientY) {
    if (!this.box()) return null;
    var s = this.el.width / this.width;
    return [(clientX - this.left) * s, (clientY - this.top) * s];
  };

  // ---- pixels ----

  // Image data is RGBA bytes; written four at a time as one 32-bit word.
  var LITTLE = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;

  function pack(r, g, b) {
    r = r + 0.5 | 0;
    g = g + 0.5 | 0;
    b = b + 0.5 | 0;
    if (r > 255) r = 255;
    if (g > 255) g = 255;
    if (b > 255) b = 255;
    return LITTLE ? (0xff000000 | b << 16 | g << 8 | r) : (r << 24 | g << 16 | b << 8 | 0xff);
  }

  var BG_WORD = pack(BG_RGB[0], BG_RGB[1], BG_RGB[2]);

  function image(ctx, W, H) {
    var img = ctx.createImageData(W, H);
    return { img: img, words: new Uint32Array(img.data.buffer).fill(BG_WORD) };
  }

  // ---- object view ----

  // acc holds the frame's RGB per pixel, unclamped; outside the squares of
  // the frame being drawn it always holds the background. Only the box that
  // the previous and the current squares cover is written out.
  function Raster() {
    this.W = 0;
    this.H = 0;
    this.acc = null;
    this.px = null; // image and its words
    this.box = [0, 0, 0, 0]; // x0, y0, x1, y1 (pixels, ends excluded) of the previous frame
    this.cur = [0, 0, 0, 0];
  }

  Raster.prototype.resize = function (ctx, W, H) {
    if (W === this.W && H === this.H) return;
    this.W = W;
    this.H = H;
    this.acc = new Float32Array(W * H * 3);
    for (var i = 0; i < W * H * 3; i += 3) {
      this.acc[i] = BG_RGB[0];
      this.acc[i + 1] = BG_RGB[1];
      this.acc[i + 2] = BG_RGB[2];
    }
    this.px = image(ctx, W, H);
    this.box = [0, 0, W, H]; // a resized canvas is blank: write it whole
  };

  // Adds each square (colour times opacity times the covered part of each
  // pixel) and notes the box they cover.
  Raster.prototype.splat = function (fr) {
    var acc = this.acc, W = this.W, H = this.H, box = this.cur;
    box[0] = W;
    box[1] = H;
    box[2] = box[3] = 0;
    for (var i = 0; i < fr.n; i++) {
      var half = fr.side[i] / 2, x0 = fr.x[i] - half, x1 = fr.x[i] + half;
      var y0 = fr.y[i] - half, y1 = fr.y[i] + half;
      if (!(x1 > 0 && y1 > 0 && x0 < W && y0 < H)) continue; // off the canvas (or NaN)
      if (x0 < 0) x0 = 0;
      if (y0 < 0) y0 = 0;
      if (x1 > W) x1 = W;
      if (y1 > H) y1 = H;
      var c = 3 * fr.colour[i], a = fr.alpha[i];
      var cr = COLOURS[c] * a, cg = COLOURS[c + 1] * a, cb = COLOURS[c + 2] * a;
      var px0 = Math.floor(x0), px1 = Math.ceil(x1), py0 = Math.floor(y0), py1 = Math.ceil(y1);
      if (px0 < box[0]) box[0] = px0;
      if (py0 < box[1]) box[1] = py0;
      if (px1 > box[2]) box[2] = px1;
      if (py1 > box[3]) box[3] = py1;
      for (var py = py0; py < py1; py++) {
        var cy = (py + 1 < y1 ? py + 1 : y1) - (py > y0 ? py : y0);
        for (var px = px0, o = 3 * (py * W + px0); px < px1; px++, o += 3) {
          var cov = cy * ((px + 1 < x1 ? px + 1 : x1) - (px > x0 ? px : x0));
          acc[o] += cr * cov;
          acc[o + 1] += cg * cov;
          acc[o + 2] += cb * cov;
        }
      }
    }
  };

  Raster.prototype.draw = function (ctx, fr) {
    this.splat(fr);
    var acc = this.acc, words = this.px.words, W = this.W, b = this.box, c = this.cur;
    var x0 = Math.min(b[0], c[0]), y0 = Math.min(b[1], c[1]), x1 = Math.max(b[2], c[2]), y1 = Math.max(b[3], c[3]);
    for (var y = y0; y < y1; y++) {
      for (var i = y * W + x0, o = 3 * i, end = y * W + x1; i < end; i++, o += 3) {
        words[i] = pack(acc[o], acc[o + 1], acc[o + 2]); // clipped at 255, as "lighter" is
        acc[o] = BG_RGB[0];
        acc[o + 1] = BG_RGB[1];
        acc[o + 2] = BG_RGB[2];
      }
    }
    if (x1 > x0 && y1 > y0) ctx.putImageData(this.px.img, 0, 0, x0, y0, x1 - x0, y1 - y0);
    this.box = c;
    this.cur = b;
  };

  // Notes that the canvas was drawn on within [x0, x1) x [y0, y1) beside the
  // squares, so that the next frame writes that part over as well.
  Raster.prototype.touched = function (x0, y0, x1, y1) {
    var b = this.box;
    b[0] = Math.max(0, Math.min(b[0], Math.floor(x0)));
    b[1] = Math.max(0, Math.min(b[1], Math.floor(y0)));
    b[2] = Math.min(this.W, Math.max(b[2], Math.ceil(x1)));
    b[3] = Math.min(this.H, Math.max(b[3], Math.ceil(y1)));
  };

  // ---- partials view ----

  var BLUE_RGB = [111, 183, 201], BLUE_A = 0.45, GOLD_RGB = [201, 154, 75], GOLD_A = 0.9;

  // The bars of the partials view, which all stand on one baseline, are
  // composited per pixel column: a bar mixes its colour in by its opacity times
  // the part of the pixel it covers, so down a column the mix is a product of
  // factors that changes only in the rows where a bar's top lies (the row the
  // top cuts and the first row it covers whole) and in the row that the
  // baseline cuts. Each bar marks those pixels; going down, a row is the row
  // above with only its marked pixels worked out again. The same picture as
  // one antialiased fillRect per bar in source-over order (blue, then gold),
  // at a cost that does not grow with the bars' heights.
  function BarRaster() {
    this.W = 0;
    this.rows = 0;
    this.px = null;
    // Per pixel, blue (b) and gold (g): the factor of the bars whose whole-row
    // cover starts in this row (f), and of the bars whose top cuts it (p).
    this.fb = this.fg = this.pb = this.pg = null;
    this.cb = this.cg = null; // per column: the factor of the row that the baseline cuts
    this.tb = this.tg = null; // per column: what the bars covering the current whole row let through
    this.cap = 0;
    this.n = 0;
    this.evRow = this.evPx = this.byRow = null; // marked pixels, and their columns by row
    this.rowStart = null;
  }

  BarRaster.prototype.resize = function (ctx, W, rows, bars) {
    if (W !== this.W || rows !== this.rows) {
      this.W = W;
      this.rows = rows;
      this.px = image(ctx, W, rows);
      var n = W * rows;
      this.fb = new Float32Array(n).fill(1);
      this.fg = new Float32Array(n).fill(1);
      this.pb = new Float32Array(n).fill(1);
      this.pg = new Float32Array(n).fill(1);
      this.cb = new Float32Array(W).fill(1);
      this.cg = new Float32Array(W).fill(1);
      this.tb = new Float32Array(W);
      this.tg = new Float32Array(W);
      this.rowStart = new Int32Array(rows + 1);
    }
    if (bars > this.cap) { // grows only: a steady frame allocates nothing
      this.cap = bars;
      this.evRow = new Int32Array(bars);
      this.evPx = new Int32Array(bars);
      this.byRow = new Int32Array(bars);
    }
  };

  // Marks one bar [x0, x0 + w) x [t, base) of opacity a.
  BarRaster.prototype.mark = function (x0, w, t, base, a, f, p, cut) {
    var W = this.W, x1 = x0 + w, full = Math.floor(base);
    if (!(x1 > 0 && x0 < W && t < base)) return;
    if (x0 < 0) x0 = 0;
    if (x1 > W) x1 = W;
    if (t < 0) t = 0;
    var rt = Math.floor(t), start = t > rt ? rt + 1 : rt;
    for (var px = Math.floor(x0); px < x1; px++) {
      var ac = a * ((px + 1 < x1 ? px + 1 : x1) - (px > x0 ? px : x0));
      if (rt >= full) { // the top lies in the row that the baseline cuts
        p[rt * W + px] *= 1 - ac * (base - t);
        continue;
      }
      if (t > rt) {
        p[rt * W + px] *= 1 - ac * (rt + 1 - t);
        this.event(rt, px);
      }
      if (start < full) {
        f[start * W + px] *= 1 - ac;
        this.event(start, px);
      }
      if (base > full) cut[px] *= 1 - ac * (base - full);
    }
  };

  BarRaster.prototype.event = function (row, px) {
    this.evRow[this.n] = row;
    this.evPx[this.n++] = px;
  };

  function colour(b, g) {
    return b === 1 && g === 1 ? BG_WORD : pack(
      GOLD_RGB[0] * (1 - g) + (BLUE_RGB[0] * (1 - b) + BG_RGB[0] * b) * g,
      GOLD_RGB[1] * (1 - g) + (BLUE_RGB[1] * (1 - b) + BG_RGB[1] * b) * g,
      GOLD_RGB[2] * (1 - g) + (BLUE_RGB[2] * (1 - b) + BG_RGB[2] * b) * g);
  }

  // Draws the rows from the tallest bar's top down to base (the rows above are
  // the background that the canvas was cleared to); every factor read is set
  // back to 1.
  BarRaster.prototype.draw = function (ctx, base, r, blue, gold) {
    var W = this.W, rows = this.rows, full = Math.floor(base), words = this.px.words, i, j, k, px, y;
    var fb = this.fb, fg = this.fg, pb = this.pb, pg = this.pg, tb = this.tb, tg = this.tg;
    var top = rows;
    this.n = 0;
    for (i = 0; i < blue.n; i++) {
      top = Math.min(top, base - blue.h[i]);
      this.mark(blue.x[i], r, base - blue.h[i], base, BLUE_A, fb, pb, this.cb);
    }
    for (i = 0; i < gold.n; i++) {
      top = Math.min(top, base - gold.h[i]);
      this.mark(gold.x[i] - r, 2 * r, base - gold.h[i], base, GOLD_A, fg, pg, this.cg);
    }
    var from = Math.max(0, Math.floor(top));
    if (from >= rows) return;

    // The marked pixels by row (counting sort).
    var rowStart = this.rowStart, byRow = this.byRow, evRow = this.evRow;
    rowStart.fill(0);
    for (i = 0; i < this.n; i++) rowStart[evRow[i] + 1]++;
    for (y = 0; y < rows; y++) rowStart[y + 1] += rowStart[y];
    for (i = 0; i < this.n; i++) byRow[rowStart[evRow[i]]++] = this.evPx[i];
    for (y = rows; y > 0; y--) rowStart[y] = rowStart[y - 1];
    rowStart[0] = 0;

    tb.fill(1);
    tg.fill(1);
    words.fill(BG_WORD, from * W, (from + 1) * W);
    for (y = from; y < full; y++) {
      var row = y * W, a = rowStart[y], e = rowStart[y + 1];
      if (y > from) words.copyWithin(row, row - W, row);
      for (j = a; j < e; j++) { // a pixel may be marked twice: these steps are idempotent
        px = byRow[j];
        k = row + px;
        tb[px] *= fb[k];
        tg[px] *= fg[k];
        fb[k] = fg[k] = 1;
      }
      for (j = a; j < e; j++) {
        px = byRow[j];
        k = row + px;
        words[k] = colour(tb[px] * pb[k], tg[px] * pg[k]);
      }
      for (j = a; j < e; j++) {
        k = row + byRow[j];
        pb[k] = pg[k] = 1;
      }
    }
    if (full < rows) { // the row that the baseline cuts
      for (px = 0, k = full * W; px < W; px++, k++) {
        words[k] = colour(this.cb[px] * pb[k], this.cg[px] * pg[k]);
        pb[k] = pg[k] = 1;
      }
    }
    this.cb.fill(1);
    this.cg.fill(1);
    ctx.putImageData(this.px.img, 0, 0, 0, from, W, rows - from);
  };

  function Views(objEl, specEl, pitchEl) {
    this.obj = new Surface(objEl);
    this.spec = new Surface(specEl);
    this.pitchEl = pitchEl;
    this.pitchText = pitchEl.textContent;
    this.model = new pictures.ObjectView();
    this.view = this.model.view;
    // Until the first frame: an unturned view centred on the backing store as it is.
    this.view.cx = objEl.width / 2;
    this.view.cy = objEl.height / 2;
    this.view.R = Math.min(0.4 * objEl.width, 0.46 * objEl.height);
    this.S = this.model.S;
    this.raster = new Raster();
    this.blue = new pictures.Bars(256);
    this.gold = new pictures.Bars(pictures.MAX_GOLD);
    this.bars = new BarRaster();
    this.labelR = 0; // r the label widths were measured at
    this.labelW = new Float64Array(pictures.MARKS.length);
  }

  // The object view at time now (ms); false when nothing was drawn: before
  // the first table, or while the canvas is not displayed (the motion's clock
  // then stands).
  Views.prototype.drawObj = function (now, table, id, geoEff, pos, viz) {
    var s = this.obj;
    if (!table || !s.measure()) return false;
    var fr = this.model.frame, ctx = s.ctx, r = s.r;
    this.model.build(now, s.W, s.H, r, id, geoEff, pos, table, viz);
    this.raster.resize(ctx, s.W, s.H);
    this.raster.draw(ctx, fr);
    if (fr.marker.on) {
      ctx.globalCompositeOperation = "lighter";
      ctx.globalAlpha = fr.marker.z2 > 0 ? 1 : 0.3;
      ctx.strokeStyle = ACCENT;
      ctx.lineWidth = 2 * r;
      ctx.beginPath();
      ctx.arc(fr.marker.x, fr.marker.y, 6 * r, 0, 2 * Math.PI);
      ctx.stroke();
      ctx.globalAlpha = 1;
      ctx.globalCompositeOperation = "source-over";
      var reach = 7 * r + 1; // the ring's outer edge, and the antialiasing beyond it
      this.raster.touched(fr.marker.x - reach, fr.marker.y - reach, fr.marker.x + reach, fr.marker.y + reach);
    }
    return true;
  };

  // The partials view: marks, the table's partials at the last note (blue),
  // the sounding partials (gold), the pitch marker and its label.
  Views.prototype.drawSpec = function (table, viz, lastNote, bendSemis) {
    var s = this.spec;
    if (!table || !s.measure()) return;
    var ctx = s.ctx, W = s.W, H = s.H, r = s.r, i, x, end;
    ctx.globalCompositeOperation = "source-over";
    ctx.globalAlpha = 1;
    ctx.fillStyle = BG;
    ctx.fillRect(0, 0, W, H);

    // A label that would run into the one before it is left out (on a narrow
    // view); its mark stays.
    ctx.fillStyle = MARK;
    ctx.font = 10 * r + FONT;
    if (this.labelR !== r) {
      this.labelR = r;
      for (i = 0; i < MARK_TEXT.length; i++) this.labelW[i] = ctx.measureText(MARK_TEXT[i]).width;
    }
    for (i = 0, end = -Infinity; i < MARK_TEXT.length; i++) {
      x = pictures.specX(pictures.MARKS[i], W);
      ctx.fillRect(x, H - 3 * r, r, 3 * r);
      if (x < end) continue; // it would start less than 3r px after the last label's end
      ctx.fillText(MARK_TEXT[i], x + 3 * r, H - 3 * r);
      end = x + 3 * r + this.labelW[i];
    }

    // The bars stand on base and reach no lower: the rows from the tallest
    // bar's top down to base are written as pixels.
    var f0 = pictures.noteHz(lastNote, bendSemis), base = H - 14 * r;
    var b = pictures.blueBars(table, f0, W, base, this.blue);
    var g = pictures.goldBars(viz, table, W, base, r, this.gold);
    if (base > 0) {
      this.bars.resize(ctx, W, Math.ceil(base), 2 * (b.n + g.n) * (Math.ceil(2 * r) + 1));
      this.bars.draw(ctx, base, r, b, g);
    }

    var fp = f0 * table.pitch;
    ctx.fillStyle = ACCENT;
    ctx.fillRect(pictures.specX(fp, W) - r, 0, 2 * r, 6 * r);
    var text = pictures.pitchLabel(fp);
    if (text !== this.pitchText) {
      this.pitchText = text;
      this.pitchEl.textContent = text;
    }
  };

  return { Views: Views, Surface: Surface, Raster: Raster, BarRaster: BarRaster };
}
if (typeof module !== "undefined" && module.exports) module.exports = quorlithDraw;

// What the page's two pictures show, worked out without a canvas: the object
// view's point sets (a Fibonacci sphere with inner shells for the N-Sphere and
// N-Ball, a cloud per other object), their motion from the display snapshot
// and the display table, and the partials view's bars and pitch label.
//
// Each frame the object view is reduced to a list of squares in backing
// pixels (centre, side, opacity, colour) and the partials view to two lists of
// bars; draw.js puts them on the canvases. Every per-point array is allocated
// once (a cloud when its key changes), so a steady frame allocates nothing per
// point.
function quorlithPictures(core, shapes) {
  "use strict";

  var L = core.L, NV = core.NV, HEAD = core.VIZ_HEAD, STRIDE = 2 + core.L;
  var VIZ_SIZE = HEAD + NV * STRIDE;
  var clamp = core.clamp, sqrt = Math.sqrt, cos = Math.cos, sin = Math.sin, PI = Math.PI;
  var TPAIRS = shapes.TPAIRS, MPAIRS = shapes.MPAIRS;

  var NP = 2200; // points of the Fibonacci sphere
  var GOLDEN = 2.399963229728653; // pi (3 - sqrt 5)
  var MAX_TOP = 14; // degrees that move a cloud
  var TOP_AMP = 3e-4; // amplitude for a degree to move a cloud
  var ZONAL_AMP = 2e-4; // amplitude for a degree to count in the sphere's and ball's order
  var MAX_DT = 0.05; // s: the phases advance at most this much per frame
  var MAX_SHELLS = 8;
  var SPIN = 0.00013; // rad/ms: the turn about the vertical axis (one turn in about 48.3 s)
  var SWAY = 0.25, SWAY_RATE = 0.0002; // the fractal string's sway: rad, rad/ms
  var SHELL_TURN = 0.00007; // rad/ms per shell number: the N-Sphere's inner shells
  var MARKER_AT = 1.03; // radius factor of the strike marker
  var CLOUD_AT = 0.95; // radius factor of the clouds
  // Squares a frame can hold: the N-Sphere's surface and eight inner shells of at most 734 points.
  var MAX_SQUARES = NP + MAX_SHELLS * 734;

  // ---- colours ----

  var WARM = [240, 186, 96], COOL = [111, 183, 201];

  // 33 colours from the base: blue at entry 0, the base at 16, gold at 32.
  function paletteRgb(base) {
    var out = new Uint8Array(33 * 3);
    for (var j = 0; j <= 32; j++) {
      var t = j / 16 - 1, target = t > 0 ? WARM : COOL;
      for (var c = 0; c < 3; c++) out[3 * j + c] = Math.round(base[c] + (target[c] - base[c]) * Math.abs(t));
    }
    return out;
  }

  function palette(base) {
    var rgb = paletteRgb(base), out = [];
    for (var j = 0; j <= 32; j++) out.push("rgb(" + rgb[3 * j] + "," + rgb[3 * j + 1] + "," + rgb[3 * j + 2] + ")");
    return out;
  }

  var PAL_BASE = [150, 150, 144], PAL2_BASE = [120, 110, 150];
  var PAL = palette(PAL_BASE), PAL2 = palette(PAL2_BASE);
  // Colour numbers of the squares: 0..32 PAL, 33..65 PAL2; COLOURS holds their channels.
  var COLOURS = new Uint8Array(66 * 3);
  COLOURS.set(paletteRgb(PAL_BASE), 0);
  COLOURS.set(paletteRgb(PAL2_BASE), 33 * 3);

  // Palette entry of a displacement value d (-1 < d < 1).
  function shade(d) {
    return Math.round(16 + 16 * d);
  }

  // ---- vectors ----

  var PTS = new Float64Array(3 * NP);
  for (var i = 0; i < NP; i++) {
    var y = 1 - 2 * (i + 0.5) / NP, r = sqrt(1 - y * y), phi = GOLDEN * i;
    PTS[3 * i] = r * cos(phi);
    PTS[3 * i + 1] = y;
    PTS[3 * i + 2] = r * sin(phi);
  }

  // Shrinks the latitude of (x, y, z) by f (f >= 1: unchanged) into out.
  function squashInto(x, y, z, f, out) {
    if (f >= 1) {
      out[0] = x;
      out[1] = y;
      out[2] = z;
      return out;
    }
    var lat = Math.asin(clamp(y, -1, 1)) * f, h = sqrt(x * x + z * z) || 1e-6, cl = cos(lat);
    out[0] = x / h * cl;
    out[1] = sin(lat);
    out[2] = z / h * cl;
    return out;
  }

  function squash(p, f) {
    return squashInto(p[0], p[1], p[2], f, [0, 0, 0]);
  }

  function norm3(v) {
    var n = sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return n > 0 ? [v[0] / n, v[1] / n, v[2] / n] : [v[0], v[1], v[2]];
  }

  // The strike direction for the strike position p (0..1), into out.
  function strikeFromPos(p, out) {
    var th = 0.06 + p * (PI - 0.12);
    out[0] = cos(th);
    out[1] = 0.25 * sin(th);
    out[2] = 0.968 * sin(th);
    return out;
  }

  // ---- N-Sphere and N-Ball ----

  // Dimension value n, Gegenbauer alpha and squash factor f of the sphere or ball.
  function dimension(isBall, geoEff) {
    var n = isBall ? Math.max(0.05, 7 * geoEff) : 1 + 9 * geoEff;
    return { n: n, alpha: 0.5 * (n - 1), f: clamp(isBall ? n : n - 1, 0, 1) };
  }

  function shellCount(isBall, n) {
    return isBall ? 5 : Math.min(MAX_SHELLS, Math.ceil(Math.max(0, n - 2)));
  }

  // Shell k (0 the surface) into out: opacity, radius, first point, point step,
  // rotation angle at time now (ms).
  function shell(isBall, n, k, now, out) {
    if (k === 0) {
      out.opacity = 1;
      out.radius = 1;
      out.start = 0;
      out.step = 1;
      out.angle = 0;
    } else if (isBall) {
      out.opacity = 0.5;
      out.radius = 1 - 0.17 * k;
      out.step = 2 + k;
      out.start = (7 * k) % out.step;
      out.angle = k;
    } else {
      out.opacity = 0.45 * clamp(n - 1 - k, 0, 1);
      out.radius = 1 - 0.105 * k;
      out.step = 3;
      out.start = (7 * k) % 3;
      out.angle = SHELL_TURN * k * now + k;
    }
    return out;
  }

  // Zonal weights DL (66) of the current frame; returns lmax, the highest order
  // with a degree above ZONAL_AMP (0 when none).
  function zonalWeights(m, isBall, n, DL) {
    DL.fill(0);
    var lmax = 0, d;
    for (d = 0; d < L; d++) {
      if (isBall) DL[d >> 2] += m.omega[d];
      else DL[d + 1] = m.omega[d] * sqrt(Math.min(400, core.sphereMult(d + 1, n)));
      if (m.amp[d] > ZONAL_AMP) lmax = isBall ? d >> 2 : d + 1;
    }
    return lmax;
  }

  // Recurrence factors of the normalised zonal harmonics for alpha, orders 1..63:
  // R(k+1) = A[k] c R(k) - B[k] R(k-1), with k + 2 alpha taken as 1e-6 where it is 0.
  function zonalFactors(alpha, A, B) {
    for (var k = 1; k < A.length; k++) {
      var q = k + 2 * alpha;
      if (q === 0) q = 1e-6;
      A[k] = 2 * (k + alpha) / q;
      B[k] = k / q;
    }
  }

  // The field at c = p . s (dot product): the normalised zonal harmonics of order 0..lmax,
  // order by order, weighted by DL.
  function zonalAt(DL, lmax, A, B, c) {
    var F = DL[0];
    if (lmax > 0) {
      var R0 = 1, R1 = c;
      F += DL[1] * R1;
      for (var k = 1; k < lmax; k++) {
        var R2 = A[k] * c * R1 - B[k] * R0;
        R0 = R1;
        R1 = R2;
        F += DL[k + 1] * R2;
      }
    }
    return F;
  }

  function zonal(DL, lmax, alpha, c) {
    var A = new Float64Array(L), B = new Float64Array(L);
    zonalFactors(alpha, A, B);
    return zonalAt(DL, lmax, A, B, c);
  }

  // ---- point clouds of the other objects ----

  var SQRT3 = sqrt(3);
  var SURFACE = 0, RIM = 1, STRING = 2; // point kinds
  var RIM_U = 9; // u of rim and edge points: no surface coordinate reaches it

  // Koch snowflake of the given level: flat [x0, y0, x1, y1, ...], anticlockwise.
  function kochPoly(level) {
    var p = [-0.5, -SQRT3 / 6, 0.5, -SQRT3 / 6, 0, SQRT3 / 3];
    for (var l = 0; l < level; l++) {
      var q = [], n = p.length / 2;
      for (var i = 0; i < n; i++) {
        var ax = p[2 * i], ay = p[2 * i + 1];
        var bx = p[2 * ((i + 1) % n)], by = p[2 * ((i + 1) % n) + 1];
        var dx = (bx - ax) / 3, dy = (by - ay) / 3;
        q.push(ax, ay, ax + dx, ay + dy,
          ax + 1.5 * dx + dy * SQRT3 / 2, ay + 1.5 * dy - dx * SQRT3 / 2,
          ax + 2 * dx, ay + 2 * dy);
      }
      p = q;
    }
    return p;
  }

  // Even-odd test: does a horizontal ray from (x, y) cross the polygon an odd number of times?
  function inPoly(poly, x, y) {
    var inside = false, n = poly.length / 2;
    for (var i = 0, j = n - 1; i < n; j = i++) {
      var xi = poly[2 * i], yi = poly[2 * i + 1], xj = poly[2 * j], yj = poly[2 * j + 1];
      if ((yi > y) !== (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
  }

  function cloudKey(id, geoEff) {
    return id + ":" + (id === "koch" ? String(Math.round(3 * geoEff)) : geoEff.toFixed(2));
  }

  // Growable point list; packed into typed arrays by done().
  function points() {
    var a = { x: [], y: [], z: [], u: [], w: [], kind: [] };
    return {
      add: function (x, y, z, u, w, kind) {
        a.x.push(x);
        a.y.push(y);
        a.z.push(z);
        a.u.push(u);
        a.w.push(w);
        a.kind.push(kind);
      },
      done: function (id, key) {
        var reach = 0; // largest distance of a point from the vertical axis
        for (var i = 0; i < a.x.length; i++) reach = Math.max(reach, sqrt(a.x[i] * a.x[i] + a.z[i] * a.z[i]));
        return {
          id: id, key: key, n: a.x.length, reach: reach,
          x: Float64Array.from(a.x), y: Float64Array.from(a.y), z: Float64Array.from(a.z),
          u: Float64Array.from(a.u), w: Float64Array.from(a.w), kind: Uint8Array.from(a.kind)
        };
      }
    };
  }

  function torusCloud(g, pts) {
    var rho = 0.4 / sqrt(1 + 2 * g) + 0.06;
    for (var a = 0; a < 64; a++)
      for (var b = 0; b < 32; b++) {
        var u = 2 * PI * a / 64, v = 2 * PI * b / 32, ring = 0.72 + rho * cos(v);
        pts.add(ring * cos(u), rho * sin(v), ring * sin(u), u, v, SURFACE);
      }
  }

  function kleinCloud(g, pts) {
    for (var a = 0; a < 70; a++)
      for (var b = 0; b < 30; b++) {
        var u = 2 * PI * a / 70, v = 2 * PI * b / 30;
        var q = 2 + cos(u / 2) * sin(v) - sin(u / 2) * sin(2 * v);
        pts.add(0.3 * q * cos(u), 0.3 * (sin(u / 2) * sin(v) + cos(u / 2) * sin(2 * v)), 0.3 * q * sin(u),
          u, v, SURFACE);
      }
  }

  function mobiusCloud(g, pts) {
    var h = clamp(0.9 / sqrt(2 + 10 * g), 0.18, 0.5);
    for (var a = 0; a < 120; a++)
      for (var b = 0; b < 15; b++) {
        var u = 2 * PI * a / 120, t = -1 + 2 * b / 14, ring = 0.8 + h * t * cos(u / 2);
        pts.add(ring * cos(u), h * t * sin(u / 2), ring * sin(u), u, PI * (t + 1) / 2, SURFACE);
      }
  }

  function kochCloud(g, pts) {
    var poly = kochPoly(Math.round(3 * g)), a, b, i;
    for (a = -40; a <= 40; a++)
      for (b = -40; b <= 40; b++) {
        var x = 0.027 * (a + b / 2), y = 0.027 * 0.866 * b;
        if (inPoly(poly, x, y)) pts.add(1.55 * x, 0, 1.55 * y, x, y + 0.096, SURFACE);
      }
    var n = poly.length / 2;
    for (i = 0; i < n; i++) {
      var px = poly[2 * i], py = poly[2 * i + 1];
      var dx = poly[2 * ((i + 1) % n)] - px, dy = poly[2 * ((i + 1) % n) + 1] - py;
      var steps = Math.max(2, Math.round(sqrt(dx * dx + dy * dy) / 0.012));
      for (var s = 0; s < steps; s++)
        pts.add(1.55 * (px + dx * s / steps), 0, 1.55 * (py + dy * s / steps), RIM_U, RIM_U, RIM);
    }
  }

  // Radius of the hyperbolic octagon's boundary in the direction u: circular
  // arcs with the eight corners at radius 2^(-1/4).
  function octagonRadius(u) {
    var rv = Math.pow(2, -0.25), cc = (rv * rv + 1) / (2 * rv * cos(PI / 8));
    var d = u - PI / 4 * Math.round(u / (PI / 4)), c = cos(d);
    return cc * c - sqrt(Math.max(0, cc * cc * c * c - 1));
  }

  function bolzaCloud(g, pts) {
    for (var a = 0; a < 128; a++) {
      var u = 2 * PI * a / 128, rho = octagonRadius(u), cu = cos(u), su = sin(u);
      for (var b = 1; b <= 20; b++) {
        var t = Math.tanh(0.092 * b) / Math.tanh(1.84);
        pts.add(1.15 * t * rho * cu, 0, 1.15 * t * rho * su, t * rho * cu, t * rho * su, SURFACE);
      }
      pts.add(1.15 * cu, 0, 1.15 * su, RIM_U, RIM_U, RIM);
    }
  }

  // Left ends of the 128 intervals of the Cantor set with ratio r, after seven divisions.
  function cantorEnds(r) {
    var q = [0];
    for (var level = 0; level < 7; level++) {
      var next = [];
      for (var i = 0; i < q.length; i++) next.push(q[i] * r, 1 - r + q[i] * r);
      q = next;
    }
    return q;
  }

  function cantorCloud(g, pts) {
    var r = Math.pow(2, -1 / (0.5 + 0.5 * g)), q = cantorEnds(r), half = 0.5 * Math.pow(r, 7), a, b;
    for (a = 0; a < q.length; a++) {
      var x = q[a] + half;
      for (b = -2; b <= 2; b++) pts.add(2 * (x - 0.5), 0.012 * b, 0, x, 0, SURFACE);
    }
    for (a = 0; a <= 300; a++) pts.add(2 * (a / 300 - 0.5), 0, 0, a / 300, 1, STRING);
  }

  var CLOUDS = {
    torus: torusCloud, klein: kleinCloud, mobius: mobiusCloud, koch: kochCloud, bolza: bolzaCloud,
    cantor: cantorCloud
  };

  function makeCloud(id, geoEff) {
    var pts = points();
    CLOUDS[id](geoEff, pts);
    return pts.done(id, cloudKey(id, geoEff));
  }

  // ---- motion ----

  // Per-degree amplitude, phase and weight, and the degrees that move a cloud.
  // Phases start at 0 and are never reset.
  function Motion() {
    this.amp = new Float64Array(L);
    this.phase = new Float64Array(L);
    this.omega = new Float64Array(L);
    this.top = new Int32Array(MAX_TOP);
    this.nTop = 0;
    this.tot = 0;
    this.gain = 0;
    this.lastT = 0; // ms: time of the previous drawn frame
    this.picked = new Uint8Array(L);
  }

  // A usable display snapshot, or null.
  function snapshotOf(viz) {
    return viz && typeof viz.length === "number" && viz.length >= VIZ_SIZE ? viz : null;
  }

  // Does a voice of the snapshot sound (its frequency above 0)? Only then do
  // the snapshot's amplitudes move the object or turn partials gold.
  function sounding(viz) {
    viz = snapshotOf(viz);
    for (var v = 0; viz && v < NV; v++) if (viz[HEAD + STRIDE * v] > 0) return true;
    return false;
  }

  // One frame at time now (ms): amplitudes from the snapshot, phases from the
  // table's ratios, weights, the strongest degrees and the gain.
  Motion.prototype.step = function (now, viz, table) {
    var dt = Math.min(MAX_DT, (now - this.lastT) / 1000), d, v;
    this.lastT = now;
    viz = snapshotOf(viz);
    var tot = 0, n = 0;
    for (d = 0; d < L; d++) {
      var s = 0;
      if (viz)
        for (v = 0; v < NV; v++) {
          if (!(viz[HEAD + STRIDE * v] > 0)) continue;
          var a = +viz[HEAD + STRIDE * v + 2 + d] || 0;
          s += a * a;
        }
      this.amp[d] = sqrt(s);
      tot += this.amp[d];
      var ratio = table.ratio[4 * d] / table.pitch;
      if (ratio > 0 && ratio < Infinity) this.phase[d] += dt * 2 * PI * 0.5 * sqrt(ratio);
      this.omega[d] = this.amp[d] * cos(this.phase[d]);
      if (this.amp[d] > TOP_AMP) n++;
    }
    this.tot = tot;
    this.gain = 1.6 / (0.2 + tot);
    this.chooseTop(n);
  };

  // The degrees above TOP_AMP in ascending order, or, when there are more than
  // MAX_TOP, the MAX_TOP strongest, largest first, an equal amplitude keeping
  // the lower degree first (a stable sort).
  Motion.prototype.chooseTop = function (n) {
    var d, k = 0;
    if (n <= MAX_TOP) {
      for (d = 0; d < L; d++) if (this.amp[d] > TOP_AMP) this.top[k++] = d;
      this.nTop = k;
      return;
    }
    this.picked.fill(0);
    for (k = 0; k < MAX_TOP; k++) {
      var best = -1;
      for (d = 0; d < L; d++)
        if (this.amp[d] > TOP_AMP && !this.picked[d] && (best < 0 || this.amp[d] > this.amp[best])) best = d;
      this.picked[best] = 1;
      this.top[k] = best;
    }
    this.nTop = MAX_TOP;
  };

  // ---- the object view's frame ----

  // Squares of one frame in backing pixels, and the projection they used.
  function Frame() {
    this.n = 0;
    this.x = new Float32Array(MAX_SQUARES);
    this.y = new Float32Array(MAX_SQUARES);
    this.side = new Float32Array(MAX_SQUARES);
    this.alpha = new Float32Array(MAX_SQUARES);
    this.colour = new Uint8Array(MAX_SQUARES); // 0..32 PAL, 33..65 PAL2
    // The projection (the object click reads it): centre and radius in
    // backing pixels, sine and cosine of the spin (sy, cyy) and tilt (sx, cxx).
    this.view = { cx: 0, cy: 0, R: 0, sy: 0, cyy: 1, sx: 0, cxx: 1 };
    // Strike marker (N-Sphere only): centre, depth, shown.
    this.marker = { x: 0, y: 0, z2: 0, on: false };
    // Backing pixels per ms that the fastest point moves at most while nothing
    // sounds: the turn (and the N-Sphere's shells) alone.
    this.restSpeed = 0;
  }

  Frame.prototype.add = function (x, y, side, alpha, colour) {
    var i = this.n++;
    this.x[i] = x;
    this.y[i] = y;
    this.side[i] = side;
    this.alpha[i] = alpha;
    this.colour[i] = colour;
  };

  // Camera for the object at time now (ms) on a W x H backing store.
  function camera(view, id, now, W, H) {
    var spin = id === "cantor" ? SWAY * sin(SWAY_RATE * now) : SPIN * now;
    var tilt = id === "koch" || id === "bolza" ? 0.95 : (id === "cantor" ? 0.25 : 0.45);
    view.cx = W / 2;
    view.cy = H / 2;
    view.R = Math.min(0.4 * W, 0.46 * H);
    view.sy = sin(spin);
    view.cyy = cos(spin);
    view.sx = sin(tilt);
    view.cxx = cos(tilt);
  }

  // Screen position and depth of (x, y, z) at the radius factor lam, into out [X, Y, z2].
  function projectInto(view, x, y, z, lam, out) {
    var x1 = x * view.cyy + z * view.sy, z1 = -x * view.sy + z * view.cyy;
    out[0] = view.cx + view.R * lam * x1;
    out[1] = view.cy - view.R * lam * (y * view.cxx - z1 * view.sx);
    out[2] = y * view.sx + z1 * view.cxx;
    return out;
  }

  function project(view, p, lam) {
    return projectInto(view, p[0], p[1], p[2], lam, [0, 0, 0]);
  }

  // The object view's model: motion, strike direction, cloud, and the squares
  // of the latest frame.
  function ObjectView() {
    this.motion = new Motion();
    this.S = strikeFromPos(0, new Float64Array(3));
    this.frame = new Frame();
    this.view = this.frame.view;
    this.cloud = null;
    this.cloudKey = "";
    this.DL = new Float64Array(66);
    this.sh = {};
    this.s = new Float64Array(3);
    this.q = new Float64Array(3);
    this.P = new Float64Array(3 * NP); // PTS squashed for the current frame
    this.Fz = new Float64Array(NP); // field at each point of PTS (the N-Sphere: its displacement)
    this.A = new Float64Array(L); // zonal recurrence factors
    this.B = new Float64Array(L);
    this.coef = new Float64Array(5 * MAX_TOP); // per moving degree: weight and wave terms
  }

  ObjectView.prototype.setStrikeFromPos = function (p) {
    strikeFromPos(p, this.S);
  };

  // One frame: id the object, r the device-pixel ratio, pos the strike position.
  ObjectView.prototype.build = function (now, W, H, r, id, geoEff, pos, table, viz) {
    this.motion.step(now, viz, table);
    this.frame.n = 0;
    this.frame.marker.on = false;
    camera(this.view, id, now, W, H);
    if (id === "sphere" || id === "ball") this.sphere(id === "ball", geoEff, now, r);
    else this.cloudFrame(id, geoEff, pos, table, r);
    this.frame.restSpeed = this.view.R * this.restRate(id, geoEff);
  };

  // How fast, in view radii per ms, a point of the object moves at most while
  // nothing sounds: a point at distance rho from an axis turning at w rad/ms
  // moves rho w. Every point of the sphere and the ball lies within radius 1
  // (the marker at MARKER_AT); an inner shell of the N-Sphere also turns in
  // its own plane. A cloud's points lie within its reach of the axis.
  ObjectView.prototype.restRate = function (id, geoEff) {
    if (id === "ball") return SPIN;
    if (id === "sphere") {
      var n = dimension(false, geoEff).n, rate = MARKER_AT * SPIN;
      for (var k = 1; k <= shellCount(false, n); k++) {
        var sh = shell(false, n, k, 0, this.sh);
        if (sh.opacity > 0) rate = Math.max(rate, sh.radius * (SPIN + SHELL_TURN * k));
      }
      return rate;
    }
    return CLOUD_AT * this.cloud.reach * (id === "cantor" ? SWAY * SWAY_RATE : SPIN);
  };

  // Every shell takes its points from PTS, and a point's field depends only on
  // the point and the strike direction, so it is worked out once per point of
  // PTS (with the squashed point) and shared by the shells; so is the
  // N-Sphere's displacement, which has no radial wave.
  ObjectView.prototype.sphere = function (isBall, geoEff, now, r) {
    var m = this.motion, dim = dimension(isBall, geoEff), n = dim.n, f = dim.f;
    var DL = this.DL, lmax = zonalWeights(m, isBall, n, DL), gain = m.gain, A = this.A, B = this.B;
    var s = squashInto(this.S[0], this.S[1], this.S[2], f, this.s), q = this.q, P = this.P, Fz = this.Fz, i;
    zonalFactors(dim.alpha, A, B);
    for (i = 0; i < NP; i++) {
      var o = 3 * i;
      squashInto(PTS[o], PTS[o + 1], PTS[o + 2], f, q);
      P[o] = q[0];
      P[o + 1] = q[1];
      P[o + 2] = q[2];
      Fz[i] = zonalAt(DL, lmax, A, B, q[0] * s[0] + q[1] * s[1] + q[2] * s[2]);
      if (!isBall) Fz[i] = Math.tanh(Fz[i] * gain); // the displacement itself
    }
    var view = this.view, fr = this.frame, shells = shellCount(isBall, n);
    for (var k = 0; k <= shells; k++) {
      var sh = shell(isBall, n, k, now, this.sh);
      if (sh.opacity <= 0) continue;
      var g = isBall ? 0.6 + 0.4 * cos(6 * sh.radius + m.phase[0]) : 1;
      var ca = cos(sh.angle), sa = sin(sh.angle), base = k === 0 ? 0 : 33, sideK = k === 0 ? r : 0.8 * r;
      for (i = sh.start; i < NP; i += sh.step) {
        var d = isBall ? Math.tanh(Fz[i] * gain * g) : Fz[i], x = P[3 * i], y = P[3 * i + 1];
        if (k > 0) {
          var xr = x * ca - y * sa;
          y = x * sa + y * ca;
          x = xr;
        }
        projectInto(view, x, y, P[3 * i + 2], sh.radius * (1 + 0.2 * d), q);
        var e = 0.5 + 0.5 * q[2];
        fr.add(q[0], q[1], sideK * (1.4 + 1.7 * e), (0.3 + 0.7 * e) * sh.opacity * (0.6 + 0.4 * Math.abs(d)),
          base + shade(d));
      }
    }
    if (!isBall) {
      projectInto(view, s[0], s[1], s[2], MARKER_AT, q);
      fr.marker.x = q[0];
      fr.marker.y = q[1];
      fr.marker.z2 = q[2];
      fr.marker.on = true;
    }
  };

  // Per moving degree j, coef[5j ..]: its weight omega and the wave terms of the
  // object's field (see fieldAt).
  ObjectView.prototype.prepareField = function (id, pos, table) {
    var m = this.motion, c = this.coef;
    for (var j = 0; j < m.nTop; j++) {
      var d = m.top[j], o = 5 * j, pair;
      c[o] = m.omega[d];
      if (id === "torus" || id === "klein") {
        pair = TPAIRS[d];
        c[o + 1] = id === "torus" ? pair[0] : 0.5 * pair[0];
        c[o + 2] = pair[1];
        c[o + 3] = id === "torus" ? PI * pos : 0;
        c[o + 4] = id === "klein" && pair[0] % 2 === 1 ? 1 : 0; // sin in w instead of cos
      } else if (id === "mobius") {
        pair = MPAIRS[d];
        c[o + 1] = 0.5 * pair[0];
        c[o + 2] = pair[1];
      } else if (id === "cantor") {
        c[o + 1] = (4 * d + 1.5) * PI;
      } else {
        var kappa = 5 * sqrt(table.ratio[4 * d] / table.pitch);
        c[o + 1] = kappa * cos(2.4 * d);
        c[o + 2] = kappa * sin(2.4 * d);
      }
    }
  };

  // The field F at the surface coordinates (u, w) of a point of the object id.
  ObjectView.prototype.fieldAt = function (id, u, w) {
    var c = this.coef, nTop = this.motion.nTop, F = 0, j, o;
    if (id === "torus" || id === "klein") {
      for (j = 0, o = 0; j < nTop; j++, o += 5) {
        var bw = c[o + 2] * (w - c[o + 3]);
        F += c[o] * cos(c[o + 1] * u) * (c[o + 4] ? sin(bw) : cos(bw));
      }
    } else if (id === "mobius") {
      for (j = 0, o = 0; j < nTop; j++, o += 5) F += c[o] * cos(c[o + 1] * u) * sin(c[o + 2] * w);
    } else if (id === "cantor") {
      for (j = 0, o = 0; j < nTop; j++, o += 5) F += c[o] * sin(c[o + 1] * u);
    } else {
      for (j = 0, o = 0; j < nTop; j++, o += 5) F += c[o] * cos(c[o + 1] * u + c[o + 2] * w);
    }
    return F;
  };

  ObjectView.prototype.cloudFrame = function (id, geoEff, pos, table, r) {
    var key = cloudKey(id, geoEff);
    if (key !== this.cloudKey) {
      this.cloud = makeCloud(id, geoEff);
      this.cloudKey = key;
    }
    this.prepareField(id, pos, table);
    var cl = this.cloud, view = this.view, fr = this.frame, q = this.q, gain = this.motion.gain;
    var flat = id === "koch" || id === "bolza" || id === "cantor";
    for (var i = 0; i < cl.n; i++) {
      var kind = cl.kind[i], rim = kind === RIM;
      var d = rim ? 0 : Math.tanh(1.4 * this.fieldAt(id, cl.u[i], cl.w[i]) * gain);
      var x = cl.x[i], y = cl.y[i], z = cl.z[i];
      if (flat) {
        y += 0.3 * d;
      } else {
        var grow = 1 + 0.1 * d;
        x *= grow;
        y *= grow;
        z *= grow;
      }
      projectInto(view, x, y, z, CLOUD_AT, q);
      var e = clamp(0.5 + 0.4 * q[2], 0, 1);
      fr.add(q[0], q[1], r * (1.3 + 1.6 * e) * (kind === SURFACE ? 1 : 0.7),
        (0.3 + 0.7 * e) * (rim ? 0.5 : 0.6 + 0.4 * Math.abs(d)), (rim ? 33 : 0) + shade(d));
    }
  };

  // ---- partials view ----

  var F_LO = 30, F_HI = 21000; // Hz: ends of the frequency axis
  var LN_LO = Math.log(F_LO), LN_SPAN = Math.log(F_HI) - Math.log(F_LO);
  var MARKS = [50, 100, 200, 500, 1000, 2000, 5000, 10000];
  var NN = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];

  function specX(f, W) {
    return W * (Math.log(f) - LN_LO) / LN_SPAN;
  }

  function onAxis(f) {
    return f >= F_LO && f <= F_HI;
  }

  function markText(f) {
    return f < 1000 ? String(f) : f / 1000 + "k";
  }

  // Reference frequency of the last note with the bend (Hz).
  function noteHz(note, bend) {
    return 440 * Math.pow(2, (note - 69 + bend) / 12);
  }

  // "pitch " and the note name, octave and cents of fp (Hz), then fp.
  function pitchLabel(fp) {
    if (!(fp > 0 && fp < Infinity)) return "pitch";
    var m = 69 + 12 * Math.log2(fp / 440), nr = Math.round(m), c = Math.round(100 * (m - nr));
    var text = "pitch " + NN[((nr % 12) + 12) % 12] + (Math.floor(nr / 12) - 1);
    if (c > 0) text += " +" + c + "c";
    else if (c < 0) text += " " + c + "c";
    return text + "  " + fp.toFixed(1) + " Hz";
  }

  // Bars of one partials frame in backing pixels: x (left edge), h (height).
  function Bars(capacity) {
    this.n = 0;
    this.x = new Float32Array(capacity);
    this.h = new Float32Array(capacity);
    this.table = null; // the table whose ratios' logarithms lnRatio holds
    this.lnRatio = new Float64Array(L * 4);
  }

  // ln ratio[k] of the table's slots, worked out once per table.
  Bars.prototype.logs = function (table) {
    if (this.table !== table) {
      for (var k = 0; k < this.lnRatio.length; k++) this.lnRatio[k] = Math.log(table.ratio[k]);
      this.table = table;
    }
    return this.lnRatio;
  };

  // The blue layer: every used slot of the table at f0 (its strike gain over 70 dB).
  function blueBars(table, f0, W, base, out) {
    out.n = 0;
    for (var k = 0; k < table.gi.length; k++) {
      var g = table.gi[k], f = f0 * table.ratio[k];
      if (g === 0 || !onAxis(f)) continue;
      out.x[out.n] = specX(f, W);
      out.h[out.n++] = clamp((20 * Math.log10(Math.abs(g)) + 70) / 70, 0.04, 1) * 0.3 * base;
    }
    return out;
  }

  // The gold layer: each sounding voice's degrees of at least 1e-4 at their
  // four slots (-80 dB to -6 dB over the height above base - 4r). x is the
  // bar's centre.
  function goldBars(viz, table, W, base, r, out) {
    out.n = 0;
    viz = snapshotOf(viz);
    if (!viz) return out;
    var lnRatio = out.logs(table), xPerLn = W / LN_SPAN;
    for (var v = 0; v < NV; v++) {
      var fv = viz[HEAD + STRIDE * v];
      if (!(fv > 0)) continue;
      var x0 = (Math.log(fv) - LN_LO) * xPerLn; // X(fv); X(fv ratio) = x0 + ln ratio (W / LN_SPAN)
      for (var d = 0; d < L; d++) {
        var a = viz[HEAD + STRIDE * v + 2 + d];
        if (!(a >= 1e-4)) continue;
        var h = clamp((20 * Math.log10(a) + 80) / 74, 0, 1) * (base - 4 * r);
        for (var q = 4 * d; q < 4 * d + 4; q++) {
          var f = fv * table.ratio[q];
          if (table.gi[q] === 0 || !onAxis(f)) continue;
          out.x[out.n] = x0 + lnRatio[q] * xPerLn;
          out.h[out.n++] = h;
        }
      }
    }
    return out;
  }

  return {
    NP: NP, PTS: PTS, MAX_TOP: MAX_TOP, MAX_SQUARES: MAX_SQUARES,
    palette: palette, paletteRgb: paletteRgb, PAL: PAL, PAL2: PAL2, COLOURS: COLOURS, shade: shade,
    squash: squash, norm3: norm3, strikeFromPos: strikeFromPos,
    dimension: dimension, shellCount: shellCount, shell: shell, zonalWeights: zonalWeights, zonal: zonal,
    kochPoly: kochPoly, inPoly: inPoly, cloudKey: cloudKey, makeCloud: makeCloud, RIM_U: RIM_U,
    Motion: Motion, ObjectView: ObjectView, project: project, sounding: sounding,
    F_LO: F_LO, F_HI: F_HI, MARKS: MARKS, specX: specX, onAxis: onAxis, markText: markText,
    noteHz: noteHz, pitchLabel: pitchLabel, Bars: Bars, blueBars: blueBars, goldBars: goldBars,
    MAX_GOLD: NV * L * 4
  };
}
if (typeof module !== "undefined" && module.exports) module.exports = quorlithPictures;

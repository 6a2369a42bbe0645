// The page's mode-table builder: the eight objects, the fixed random tables and
// pair lists, and build(), the same algorithm and data as the engine's builder.
// Creating the module prepares the stored sets of `T` in place.
function quorlithShapes(core, T) {
  "use strict";

  var L = core.L, K = core.K, M = core.M, NS = 9;
  var PI = Math.PI;
  var clamp = core.clamp;

  function round(x) {
    return Math.floor(x + 0.5);
  }

  // Per-slot random tables: six draws per slot from one generator.
  var ra = new Float64Array(M), rc = new Float64Array(M), rc2 = new Float64Array(M);
  var det = new Float64Array(M), gdet = new Float64Array(M);
  (function () {
    var draw = core.mulberry(20261110);
    for (var i = 0; i < M; i++) {
      var u1 = draw(), u2 = draw(), u3 = draw(), u4 = draw(), u5 = draw(), u6 = draw();
      ra[i] = (0.35 + 0.65 * u1) * (u2 < 0.5 ? -1 : 1);
      rc[i] = 2 * u3 - 1;
      rc2[i] = 2 * u4 - 1;
      det[i] = 2 * u5 - 1;
      gdet[i] = 2 * u6 - 1;
    }
    ra[0] = Math.abs(ra[0]);
  })();

  var W = {
    nat: new Float64Array(M), lam: new Float64Array(M), gi: new Float64Array(M),
    gl: new Float64Array(M), gr: new Float64Array(M), ok: new Uint8Array(M)
  };
  var RG = new Float64Array(66), RG2 = new Float64Array(66);

  // Stable sort of [a, b, key] candidates by key; the first L are kept.
  function lowest(candidates) {
    return candidates.sort(function (x, y) { return x[2] - y[2]; }).slice(0, L);
  }

  var TPAIRS = [], MPAIRS = [];
  (function () {
    var a, b;
    for (a = 0; a <= 12; a++)
      for (b = 0; b <= 12; b++)
        if (a !== 0 || b !== 0) TPAIRS.push([a, b, a * a + b * b + 0.001 * a]);
    TPAIRS = lowest(TPAIRS);
    for (a = 0; a <= 60; a++)
      for (b = 1; b <= 9; b++)
        if ((a + b) % 2 === 1) MPAIRS.push([a, b, b * b + a * a / 36]);
    MPAIRS = lowest(MPAIRS);
  })();

  // In place: flips each mode whose first strike value is negative, then (for
  // tol > 0) averages runs of at most four near-degenerate eigenvalues, found
  // on the stored values before each run is merged.
  function prep(set, tol) {
    var n = set.lam.length, j, i;
    for (j = 0; j < n; j++) {
      if (set.s[NS * j] < 0) {
        for (i = 0; i < NS; i++) set.s[NS * j + i] = -set.s[NS * j + i];
        set.l[j] = -set.l[j];
        set.r[j] = -set.r[j];
      }
    }
    if (!(tol > 0)) return;
    var ev = set.lam;
    j = 0;
    while (j < n) {
      var k = j, e = ev[j];
      while (k + 1 < n && ev[k + 1] - ev[k] < tol * ev[k] && k - j < 3) {
        k++;
        e += ev[k];
      }
      var mean = e / (k - j + 1);
      for (i = j; i <= k; i++) ev[i] = mean;
      j = k + 1;
    }
  }

  T.cantor.sets.forEach(function (set) { prep(set, 0); });
  prep(T.bolza, 0.004);

  function clearW() {
    W.nat.fill(1);
    W.lam.fill(0);
    W.gi.fill(0);
    W.gl.fill(0);
    W.gr.fill(0);
    W.ok.fill(0);
  }

  // One eigenvalue of multiplicity mult split into four sub-partials in slots
  // 4d .. 4d + 3. Kpp, KqqL, KpqL (KqqR, KpqR): kernel sums of the degenerate
  // eigenfunctions at the strike point p and the left (right) pickup q.
  function degree(d, nat, lam, mult, Kpp, KqqL, KpqL, KqqR, KpqR) {
    var base = 4 * d, used = mult > 1e-9, j;
    for (j = 0; j < K; j++) {
      W.nat[base + j] = nat;
      W.lam[base + j] = lam;
      W.ok[base + j] = used ? 1 : 0;
    }
    if (!used || !(Kpp > 1e-14)) return;

    var a = [0, 0, 0, 0], c = [0, 0, 0, 0], c2 = [0, 0, 0, 0];
    for (j = 0; j < K; j++) {
      var w = Math.sqrt(clamp(mult - j, 0, 1));
      a[j] = w * ra[base + j];
      c[j] = w * rc[base + j];
      c2[j] = w * rc2[base + j];
    }
    var aa = 0;
    for (j = 0; j < K; j++) aa += a[j] * a[j];
    var an = Math.sqrt(aa);
    for (j = 0; j < K; j++) a[j] /= an;

    var ca = 0, c2a = 0, cc = 0, c2c2 = 0;
    for (j = 0; j < K; j++) {
      ca += c[j] * a[j];
      c2a += c2[j] * a[j];
    }
    for (j = 0; j < K; j++) {
      c[j] -= ca * a[j];
      c2[j] -= c2a * a[j];
      cc += c[j] * c[j];
      c2c2 += c2[j] * c2[j];
    }

    var cs = Math.sqrt(clamp(mult - 1, 0, 1));
    var nc = cc > 1e-12 ? cs / Math.sqrt(cc) : 0;
    var nc2 = c2c2 > 1e-12 ? cs / Math.sqrt(c2c2) : 0;
    var Ain = Math.sqrt(Kpp);
    var AL = Math.sqrt(Math.max(KqqL, 0)), AR = Math.sqrt(Math.max(KqqR, 0));
    var RL = AL > 1e-9 ? clamp(KpqL / (Ain * AL), -1, 1) : 0;
    var RR = AR > 1e-9 ? clamp(KpqR / (Ain * AR), -1, 1) : 0;
    var SL = Math.sqrt(1 - RL * RL), SR = Math.sqrt(1 - RR * RR);
    for (j = 0; j < K; j++) {
      W.gi[base + j] = Ain * a[j];
      W.gl[base + j] = AL * (RL * a[j] + SL * nc * c[j]);
      W.gr[base + j] = AR * (RR * a[j] + SR * nc2 * c2[j]);
    }
  }

  // Power series of J_nu(x); for x <= 0, 1 at nu = 0 and 0 otherwise.
  function besselSeries(nu, x) {
    if (x <= 0) return nu === 0 ? 1 : 0;
    var q = x * x / 4;
    var t = Math.exp(nu * Math.log(x / 2) - core.lgamma(nu + 1));
    var sum = t;
    for (var k = 1; k <= 199; k++) {
      t *= -q / (k * (k + nu));
      sum += t;
      if (k > x && Math.abs(t) < 1e-17 * Math.abs(sum)) break;
    }
    return sum;
  }

  // J_nu tabulated at x0 + 0.01 i by RK4 on Bessel's equation, with the first
  // eight zeros above x0 and the derivative at each.
  function integrateBessel(nu) {
    var h = 0.01;
    var x0 = clamp(nu / 2, 0.5, 8);
    var n = Math.floor((44 - x0) / 0.01);
    var tab = { x0: x0, y: new Float64Array(n + 1), zeros: [], dz: [], nu: nu };
    var nu2 = nu * nu;
    var x = x0, y = besselSeries(nu, x0);
    var yp = (nu / x0) * y - besselSeries(nu + 1, x0);
    tab.y[0] = y;
    for (var s = 0; s < n; s++) {
      // y'' = -y'/x - (1 - nu^2/x^2) y, with the factors of x alone set apart.
      var xm = x + h / 2, xe = x + h;
      var i0 = 1 / x, im = 1 / xm, ie = 1 / xe;
      var c0 = 1 - nu2 * i0 * i0, cm = 1 - nu2 * im * im, ce = 1 - nu2 * ie * ie;
      var k1 = yp;
      var l1 = -yp * i0 - c0 * y;
      var k2 = yp + (h / 2) * l1;
      var l2 = -k2 * im - cm * (y + (h / 2) * k1);
      var k3 = yp + (h / 2) * l2;
      var l3 = -k3 * im - cm * (y + (h / 2) * k2);
      var k4 = yp + h * l3;
      var l4 = -k4 * ie - ce * (y + h * k3);
      var yo = y;
      y += h * (k1 + 2 * k2 + 2 * k3 + k4) / 6;
      yp += h * (l1 + 2 * l2 + 2 * l3 + l4) / 6;
      x += h;
      tab.y[s + 1] = y;
      if ((yo < 0) !== (y < 0) && tab.zeros.length < 8) {
        tab.zeros.push((x - h) + h * yo / (yo - y));
        tab.dz.push(yp);
      }
    }
    return tab;
  }

  // Tables by order written with four decimals; past 400 keys the oldest goes.
  var besselCache = new Map();
  function besselTable(nu) {
    var key = nu.toFixed(4);
    var tab = besselCache.get(key);
    if (tab) return tab;
    tab = integrateBessel(nu);
    if (besselCache.size > 400) besselCache.delete(besselCache.keys().next().value);
    besselCache.set(key, tab);
    return tab;
  }

  // J_nu(x): the series below x0, linear interpolation inside, the last entry beyond.
  function besselAt(tab, x) {
    if (x < tab.x0) return besselSeries(tab.nu, x);
    var u = (x - tab.x0) / 0.01;
    var i = Math.floor(u);
    var last = tab.y.length - 1;
    if (!(i < last)) return last < 0 ? 0 : tab.y[last];
    return tab.y[i] + (u - i) * (tab.y[i + 1] - tab.y[i]);
  }

  // Strike value of mode j of `set` at position p, between its 9 profile points.
  function strikeAt(set, j, p) {
    var u = p * 8;
    var i0 = u > 0 ? Math.min(7, Math.floor(u)) : 0;
    var f = u - i0;
    var at = NS * j + i0;
    return set.s[at] * (1 - f) + set.s[at + 1] * f;
  }

  // W from a stored set: nat = sqrt(max(1e-6, lambda - shift)), lam = scale * lambda.
  function numeric(set, p, scale, shift) {
    var n = Math.min(set.lam.length, M);
    for (var j = 0; j < n; j++) {
      var lambda = set.lam[j];
      W.nat[j] = Math.sqrt(Math.max(1e-6, lambda - shift));
      W.lam[j] = scale * lambda;
      W.ok[j] = 1;
      W.gl[j] = set.l[j];
      W.gr[j] = set.r[j];
      W.gi[j] = strikeAt(set, j, p);
    }
  }

  // Object build steps: fill W for geometry g and strike position p and return
  // the reference frequency used with tune off.

  // n-sphere, n = 1 + 9g: eigenvalue l(l + n - 1) of multiplicity sphereMult(l, n).
  function buildSphere(g, p) {
    var n = SHAPES[0].geo(g);
    var theta = 0.06 + p * (PI - 0.12);
    core.gegenbauerNorm(n, Math.cos(theta), RG);
    core.gegenbauerNorm(n, Math.cos(Math.min(PI - 0.02, theta + 0.25)), RG2);
    for (var l = 1; l <= L; l++) {
      var m = core.sphereMult(l, n);
      var lambda = l * (l + n - 1);
      degree(l - 1, Math.sqrt(lambda), lambda, m, m, m, m * RG[l], m, m * RG2[l]);
    }
    return Math.sqrt(2);
  }

  // n-ball, D = 1 + 7g: radial modes r^e J_nu(z r), nu = l + D/2 - 1, e = 1 - D/2.
  function buildBall(g, p) {
    var D = SHAPES[1].geo(g);
    var rs = 0.05 + 0.9 * p, rL = 0.62, rR = 0.74;
    var e = 1 - D / 2;
    var ns = Math.max(0.02, D - 1);
    core.gegenbauerNorm(ns, Math.cos(0.9), RG);
    core.gegenbauerNorm(ns, Math.cos(1.4), RG2);
    var ers = Math.pow(rs, e), erL = Math.pow(rL, e), erR = Math.pow(rR, e);
    var d = 0;
    for (var l = 0; l <= 15; l++) {
      var tab = besselTable(l + D / 2 - 1);
      var m = l === 0 ? 1 : (l === 1 ? D : core.sphereMult(l, D - 1));
      if (!isFinite(m)) m = 0;
      for (var k = 0; k < 4; k++) {
        var z = tab.zeros[k];
        var nrm = Math.sqrt(2) / Math.abs(tab.dz[k]);
        var fs = ers * besselAt(tab, z * rs) * nrm;
        var fl = erL * besselAt(tab, z * rL) * nrm;
        var fr = erR * besselAt(tab, z * rR) * nrm;
        degree(d, z, z * z, m, m * fs * fs, m * fl * fl, m * RG[l] * fs * fl, m * fr * fr,
          m * RG2[l] * fs * fr);
        d++;
      }
    }
    return PI;
  }

  // Flat torus of aspect a: eigenvalue m^2 + (n a)^2, 4-fold or 2-fold.
  function buildTorus(g, p) {
    var a = SHAPES[2].geo(g), es = p * PI;
    for (var d = 0; d < L; d++) {
      var m = TPAIRS[d][0], n = TPAIRS[d][1];
      var mu = (m > 0 && n > 0) ? 4 : 2;
      var lambda = m * m + n * n * a * a;
      degree(d, Math.sqrt(lambda), lambda, mu, mu, mu, mu * Math.cos(1.1 * m) * Math.cos(n * (es - 0.7)),
        mu, mu * Math.cos(1.9 * m) * Math.cos(n * (es - 2.1)));
    }
    return 1;
  }

  // Klein bottle: of the n = 0 family only even m survive; odd m pairs with
  // sines across the seam, even m with cosines.
  function buildKlein(g, p) {
    var a = SHAPES[3].geo(g), es = p * PI;
    for (var d = 0; d < L; d++) {
      var m = TPAIRS[d][0], n = TPAIRS[d][1];
      var lambda = m * m + n * n * a * a;
      var odd = m % 2 === 1;
      var mu, w, fp, fl, fr;
      if (n === 0) {
        mu = odd ? 0 : 2;
        w = 4;
        fp = fl = fr = 1;
      } else {
        mu = m === 0 ? 1 : 2;
        w = m === 0 ? 4 : 8;
        fp = odd ? Math.sin(n * es) : Math.cos(n * es);
        fl = odd ? Math.sin(0.7 * n) : Math.cos(0.7 * n);
        fr = odd ? Math.sin(2.1 * n) : Math.cos(2.1 * n);
      }
      degree(d, Math.sqrt(lambda), lambda, mu, w * fp * fp, w * fl * fl, w * fp * fl * Math.cos(1.1 * m),
        w * fr * fr, w * fp * fr * Math.cos(1.9 * m));
    }
    return 1;
  }

  // Moebius strip of length a held along its edge: n^2 + m^2 / a^2, m + n odd;
  // the damping sees 2 lambda.
  function buildMobius(g, p) {
    var a = SHAPES[4].geo(g), ys = PI * (0.08 + 0.42 * p);
    for (var d = 0; d < L; d++) {
      var m = MPAIRS[d][0], n = MPAIRS[d][1];
      var lambda = n * n + m * m / (a * a);
      var mu = m > 0 ? 2 : 1;
      var fp = Math.sin(n * ys), fl = Math.sin(0.3 * n * PI), fr = Math.sin(0.62 * n * PI);
      degree(d, Math.sqrt(lambda), 2 * lambda, mu, mu * fp * fp, mu * fl * fl,
        mu * fp * fl * Math.cos(0.9 * m), mu * fr * fr, mu * fp * fr * Math.cos(2.3 * m));
    }
    return 1;
  }

  function buildKoch(g, p) {
    numeric(T.koch[round(SHAPES[5].geo(g))], p, 0.06, 0);
    return Math.sqrt(39.57);
  }

  function buildBolza(g, p) {
    numeric(T.bolza, p, 1, 0.25 * g);
    return Math.sqrt(3.84);
  }

  // Fractal string of dimension 0.5 + 0.5g, between two neighbouring sets.
  function buildCantor(g, p) {
    var u = 10 * g;
    var i0 = Math.min(9, Math.floor(u));
    var f = u - i0;
    var A = T.cantor.sets[i0], B = T.cantor.sets[i0 + 1];
    var n = Math.min(A.lam.length, B.lam.length, M);
    for (var j = 0; j < n; j++) {
      W.nat[j] = Math.sqrt(A.lam[j]) * (1 - f) + Math.sqrt(B.lam[j]) * f;
      W.lam[j] = 0.1 * W.nat[j] * W.nat[j];
      W.ok[j] = 1;
      W.gi[j] = strikeAt(A, j, p) * (1 - f) + strikeAt(B, j, p) * f;
      W.gl[j] = A.l[j] * (1 - f) + B.l[j] * f;
      W.gr[j] = A.r[j] * (1 - f) + B.r[j] * f;
    }
    return PI;
  }

  function fixed(x) {
    return core.fixed(x, 2);
  }

  // An object of the table. Its knob's quantity (dimensions, aspect, length ...)
  // is geoBase + geoScale g at geometry g; fmt(q) gives its text and
  // strange(q, g) the strangeness, both from the quantity q.
  function object(id, name, pname, def, mod, geoBase, geoScale, posName, fmt, desc, strange, step) {
    var o = {
      id: id, name: name, pname: pname, def: def, mod: mod, geoBase: geoBase, geoScale: geoScale,
      posName: posName, desc: desc, build: step
    };
    o.geo = function (g) { return geoBase + geoScale * g; };
    o.fmt = function (g) { return fmt(o.geo(g)); };
    o.strange = function (g) { return strange(o.geo(g), g); };
    return o;
  }

  var SHAPES = [
    object("sphere", "N-Sphere", "Dimensions", 1 / 9, 4 / 9, 1, 9, "Strike angle", fixed,
      "The hollow surface of a ball in N dimensions. Partials are sqrt(l(l+N-1)).",
      function (n) { return clamp((n - 3) / 3, 0, 1); }, buildSphere),
    object("ball", "N-Ball", "Dimensions", 2 / 7, 3 / 7, 1, 7, "Strike depth", fixed,
      "A solid ball in N dimensions, vibrating through its interior. Partials are zeros of Bessel J of order l + N/2 - 1.",
      function (n) { return clamp((n - 3) / 3, 0, 1); }, buildBall),
    object("torus", "Flat Torus", "Aspect", 0.25, 0.5, 1, 2, "Strike point", fixed,
      "A rectangle whose opposite edges are glued. Partials are sqrt(m^2 + (n * aspect)^2), each one a 4-fold or 2-fold family.",
      function () { return 0; }, buildTorus),
    object("klein", "Klein Bottle", "Aspect", 0.25, 0.5, 1, 2, "Seam distance", fixed,
      "The same rectangle as the torus, but one pair of edges is glued with a flip. Only some torus modes survive the twist.",
      function () { return 1; }, buildKlein),
    object("mobius", "Mobius Strip", "Length", 0.4, 0.4, 2, 10, "Edge to middle", fixed,
      "A band with a half twist, held along its single edge. A mode survives only if its two wave numbers add to an odd number.",
      function () { return 0.6; }, buildMobius),
    object("koch", "Koch Drum", "Iterations", 1, 0, 0, 3, "Centre to tip",
      function (k) { return String(round(k)); },
      "A drum skin shaped like a Koch snowflake. 0 is a triangle, 1 a six-pointed star, then the edge crinkles. Solved numerically.",
      function (k) { return 0.25 * round(k); }, buildKoch),
    object("bolza", "Hyperbolic", "Curvature term", 0, 1, 0, 1, "Centre to edge", fixed,
      "The Bolza surface: a closed two-holed universe of constant negative curvature. The knob moves from the plain wave equation (0) to the curvature-corrected one (1). Solved numerically.",
      function () { return 1; }, buildBolza),
    object("cantor", "Fractal String", "Dimension", 0.6, -0.4, 0.5, 0.5, "End to middle", fixed,
      "A string whose mass sits on a Cantor set of the chosen dimension. At 1 it is an ordinary string; below 1 the harmonics stretch and bunch into clusters. Solved numerically.",
      function (d, g) { return clamp(1 - g, 0, 1); }, buildCantor)
  ];
  SHAPES[5].steps = 3;

  // Clamp to 0..1 that also takes NaN to 0, so no index is ever NaN.
  function unit(x) {
    return x > 0 ? (x < 1 ? x : 1) : 0;
  }

  function numberOr0(x) {
    return typeof x === "number" && x === x ? x : 0;
  }

  // o: {shape, geo, pos, tune, imperf, rho, bright, grain}. Returns a new table.
  function build(o) {
    clearW();
    var sh = SHAPES[round(o.shape)];
    var g = unit(o.geo), p = unit(o.pos);
    var bright = numberOr0(o.bright), grain = numberOr0(o.grain);
    var freeRef = sh.build(g, p);

    var lo = 0, found = false, k;
    for (k = 0; k < M; k++) {
      if (W.ok[k] !== 0 && (!found || W.nat[k] < lo)) {
        lo = W.nat[k];
        found = true;
      }
    }
    if (!found || !isFinite(lo)) lo = 1;

    var ref = o.tune ? lo : freeRef;
    var q = 0.25 * o.rho * o.rho;
    var dI = o.imperf * 0.02;
    var dG = grain / 1200 * 0.6931;
    var out = {
      ratio: new Float32Array(M), gi: new Float32Array(M), gl: new Float32Array(M),
      gr: new Float32Array(M), pitch: lo / ref, strange: sh.strange(g)
    };

    var e = 0, ratio = new Float64Array(M), lowest = 0, lowestSounding = 0;
    for (k = 0; k < M; k++) {
      ratio[k] = 1;
      if (W.ok[k] === 0) continue;
      W.gi[k] = W.gi[k] * Math.exp(-W.lam[k] * q) * Math.pow(W.nat[k] / lo, -bright);
      ratio[k] = (W.nat[k] / ref) * (1 + dI * det[k]) * (1 + dG * gdet[k]);
      e += W.gi[k] * W.gi[k];
      if (lowest === 0 || ratio[k] < lowest) lowest = ratio[k];
      if (W.gi[k] !== 0 && (lowestSounding === 0 || ratio[k] < lowestSounding)) lowestSounding = ratio[k];
    }
    // Tune on: the struck slot of lowest detuned frequency lands on the note
    // (any used slot when none is struck).
    var tuneTo = lowestSounding > 0 ? lowestSounding : lowest;
    var retune = o.tune && tuneTo > 0 && isFinite(tuneTo);
    for (k = 0; k < M; k++) out.ratio[k] = retune && W.ok[k] !== 0 ? ratio[k] / tuneTo : ratio[k];
    var gsc = e > 0 ? 1 / Math.sqrt(e) : 0;

    var eo = 0;
    for (k = 0; k < M; k++)
      eo += 0.5 * W.gi[k] * W.gi[k] * gsc * gsc * (W.gl[k] * W.gl[k] + W.gr[k] * W.gr[k]);
    var osc = eo > 0 ? 0.16 / Math.sqrt(eo) : 0;

    for (k = 0; k < M; k++) {
      out.gi[k] = W.gi[k] * gsc;
      out.gl[k] = W.gl[k] * osc;
      out.gr[k] = W.gr[k] * osc;
    }
    return out;
  }

  // nat of the used slots for an unclamped geometry, strike position 0.37.
  function spectrum(shape, geo) {
    clearW();
    SHAPES[shape].build(geo, 0.37);
    var out = [];
    for (var k = 0; k < M; k++) if (W.ok[k]) out.push(W.nat[k]);
    return out;
  }

  return {
    SHAPES: SHAPES, build: build, spectrum: spectrum, besselTable: besselTable, besselAt: besselAt,
    TPAIRS: TPAIRS, MPAIRS: MPAIRS, W: W,
    ra: ra, rc: rc, rc2: rc2, det: det, gdet: gdet
  };
}
if (typeof module !== "undefined" && module.exports) module.exports = quorlithShapes;

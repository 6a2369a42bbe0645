// Model sizes, the parameter and material tables, the shared maths of the
// page's model and its voice engine: the same constants and formulas as the
// processor's engine.
function quorlithCore() {
  "use strict";

  var L = 64, K = 4, M = 256;

  // id -> [minimum, maximum, default], in the order of the processor's table;
  // "strange" exists only in the page.
  var PARAMS = {
    shape: [0, 7, 0], geo: [0, 1, 0.111], pos: [0, 1, 0.3], imperf: [0, 1, 0.15],
    tune: [0, 1, 1], material: [0, 12, 2], decay: [0, 1, 0.5], exciter: [0, 2, 0],
    hard: [0, 1, 0.6], inc: [0, 1, 1], iContact: [0, 1, 0], iBuzz: [0, 1, 0],
    iMount: [0, 1, 0], iGlide: [0, 1, 0], iCouple: [0, 1, 0], iSymp: [0, 1, 0],
    iSlice: [0, 1, 0], micClose: [0, 1, 0.707], mic2m: [0, 1, 0.3], micAud: [0, 1, 0.4],
    micAmb: [0, 1, 0.15], hall: [0, 1, 0.575], dark: [0, 1, 0.5], mono: [0, 2, 0],
    glide: [0, 1, 0], ring: [0, 1, 0], vary: [0, 1, 0.15], body: [0, 6, 0],
    bodyMix: [0, 1, 0.3], vol: [0, 1, 0.7], width: [0, 1, 0.5], pan: [0, 1, 0.5],
    velCurve: [0, 1, 0.5], bendRange: [1, 24, 2], strange: [0, 1, 0]
  };

  function material(name, color, decay, hf, bright, grain) {
    return { name: name, color: color, decay: decay, hf: hf, bright: bright, grain: grain };
  }

  // decay: ring time at 500 Hz (s); hf: fall of the ring time with frequency;
  // bright: strike-spectrum tilt; grain: per-mode detune (cents).
  var MATERIALS = [
    material("Rosewood", "#b8643a", 0.9, 1.1, 0.35, 12),
    material("Steel", "#8fa3b3", 5, 0.55, 0.15, 3),
    material("Bronze", "#c99a4b", 8, 0.45, 0.2, 4),
    material("Brass", "#d8b04a", 4, 0.7, 0.25, 5),
    material("Aluminum", "#b9c4cc", 9, 0.4, 0.3, 2),
    material("Glass", "#7fd0d8", 3.5, 0.6, 0.2, 2),
    material("Porcelain", "#e6dccb", 1.8, 0.75, 0.3, 6),
    material("Slate", "#6f7a86", 1.2, 0.9, 0.35, 15),
    material("Ice", "#a9d9f5", 1.5, 0.5, 0.1, 20),
    material("Gut & Nylon", "#d7c48f", 3, 1.3, 0.5, 1),
    material("Hide", "#c48e6a", 0.6, 1.0, 0.6, 8),
    material("Aether", "#b48cf0", 40, 0.05, 0.15, 0),
    material("Inverse", "#ff4fb0", 6, -0.9, 0, 3)
  ];

  function clamp(x, a, b) {
    return x < a ? a : (x > b ? b : x);
  }

  // Nearest integer, an exact half going to the even neighbour (C's nearbyint).
  function roundEven(x) {
    var r = Math.round(x);
    return r - x === 0.5 && r % 2 !== 0 ? r - 1 : r;
  }

  // Fixed-point text with n decimals as C's printf writes it: the exact binary
  // value correctly rounded, an exact half going to the even neighbour (toFixed
  // sends it away from zero), a minus sign kept on a value that rounds to zero.
  function fixed(x, n) {
    var a = Math.abs(x);
    // An exact half at n decimals is an odd multiple of 2^-(n+1).
    if ((a * Math.pow(2, n + 1)) % 2 !== 1) return x.toFixed(n);
    var k = roundEven(a * Math.pow(10, n)); // exact for the magnitudes shown
    var d = String(k);
    while (d.length <= n) d = "0" + d;
    var text = n > 0 ? d.slice(0, d.length - n) + "." + d.slice(d.length - n) : d;
    return (x < 0 ? "-" : "") + text;
  }

  // mulberry32: 32-bit state, arithmetic modulo 2^32, draws in [0, 1).
  function mulberry(seed) {
    var a = seed >>> 0;
    return function () {
      a = (a + 0x6D2B79F5) >>> 0;
      var t = Math.imul(a ^ (a >>> 15), a | 1);
      t = (t + Math.imul(t ^ (t >>> 7), t | 61)) ^ t;
      return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
  }

  var LANCZOS = [0.99999999999980993, 676.5203681218851, -1259.1392167224028,
    771.32342877765313, -176.61502916214059, 12.507343278686905,
    -0.13857109526572012, 9.9843695780195716e-6, 1.5056327351493116e-7];

  // ln|Gamma(x)|: Lanczos with g = 7, reflection below 0.5.
  function lgamma(x) {
    if (x < 0.5) return Math.log(Math.PI / Math.abs(Math.sin(Math.PI * x))) - lgamma(1 - x);
    x -= 1;
    var s = LANCZOS[0];
    for (var i = 1; i < 9; i++) s += LANCZOS[i] / (x + i);
    var t = x + 7.5;
    return 0.9189385332046727 + (x + 0.5) * Math.log(t) - t + Math.log(s);
  }

  // Multiplicity of degree l on the n-sphere, continued to real n.
  function sphereMult(l, n) {
    if (l === 0) return 1;
    return Math.exp(Math.log(2 * l + n - 1) + lgamma(l + n - 1) - lgamma(l + 1) - lgamma(n));
  }

  // Zonal harmonics C_l^a(x) / C_l^a(1), a = (n - 1) / 2, into out[0 ..].
  function gegenbauerNorm(n, x, out) {
    var a = (n - 1) / 2;
    if (out.length > 0) out[0] = 1;
    if (out.length > 1) out[1] = x;
    for (var k = 1; k + 1 < out.length; k++)
      out[k + 1] = (2 * (k + a) * x * out[k] - k * out[k - 1]) / (k + 2 * a);
    return out;
  }

  // ---- Voice engine: the same steps, constants and random draws as the
  // processor's. The page loads it but never plays it.

  var NV = 16, VIZ_HEAD = 6, SLICE_MAX = 128, MONO_STACK = 32, NUM_TRAINS = 6, MOUNT_MODES = 5;
  var SYMPATHY_HISTORY = 1024; // samples of sympathy bus kept: 2.67 ms up to 384 kHz
  var U_REF = 0.03, E_REF = 0.08, TWO_PI = 6.283185307179586;
  // Below this strike velocity the bow plays the knee's stroke scaled by
  // velocity / knee (speed, pressure and the friction curve's speeds alike):
  // slower, the bow would sit below the curve's peak and never stick and slip.
  var BOW_KNEE_VELOCITY = 0.625;
  // Mount resonators: frequency (Hz), damping (1/s), output gain, input gain until the first retune.
  var MOUNT_TABLE = [[62, 148, 371, 923, 2140], [18, 30, 55, 90, 140], [1, 0.7, 0.5, 0.3, 0.2], [1, 1, 1, 1, 1]];

  // The C++ library's min and max: a NaN second argument yields the first.
  function min(a, b) { return b < a ? b : a; }
  function max(a, b) { return a < b ? b : a; }
  function rounded(x) { return Math.floor(x + 0.5); }

  // The bow's stroke for a strike velocity: speed, pressure scale and the
  // scale onto the knee's friction curve.
  function bowStroke(velocity) {
    var scale = min(1, velocity / BOW_KNEE_VELOCITY);
    var speed = velocity < BOW_KNEE_VELOCITY ? scale * (0.008 + 0.05 * BOW_KNEE_VELOCITY) : 0.008 + 0.05 * velocity;
    return { speed: speed, scale: scale, curveScale: 1 / scale };
  }
  // Below C3 the bow's pressure follows the square root of the fundamental
  // over C3's: a longer period takes the same force for longer and would lock flat.
  var BOW_PRESSURE_PITCH = 130.8;
  function bowPitchScale(fundamental) { return Math.sqrt(min(1, fundamental / BOW_PRESSURE_PITCH)); }
  // Glide reads a bowed voice's energy in units of the knee stroke's (the
  // energy a held bow keeps grows with the square of its speed).
  function bowGlideScale(velocity) {
    var ratio = (0.008 + 0.05 * BOW_KNEE_VELOCITY) / bowStroke(velocity).speed;
    return ratio * ratio;
  }

  // The slow steps (morph, Es smoothing, Glide, portamento, damper,
  // housekeeping) run at control points, every SLICE_MAX samples of the
  // engine's own clock; slices end there too. controlCoefficient: a one-pole
  // step's coefficient per control period at rate fs when c is its coefficient
  // per 128 samples at 48 kHz.
  function controlCoefficient(c, fs) { return fs === 48000 ? c : 1 - Math.pow(1 - c, 48000 / fs); }
  function noteFrequency(note) { return 440 * Math.pow(2, (note - 69) / 12); }

  function Voice() {
    this.x = new Float64Array(M); // velocity-like component
    this.y = new Float64Array(M); // displacement-like component
    this.a = new Float64Array(M); // r cos(omega)
    this.b = new Float64Array(M); // r sin(omega)
    this.vg = new Float64Array(M).fill(1); // per-hit variation gain
    this.active = false; this.held = false; this.sust = false; this.fresh = true;
    this.mFirst = false; this.pkOn = false;
    this.note = -1; this.kmax = M; this.hi = 0; this.ex = 0; this.th = 0; this.mt = 0; this.pt = 0; this.pTb = 1;
    this.f0 = 440; this.fT = 440; this.vel = 0; this.w0 = 0.05; this.us = 0; this.vs = 0; this.E = 0; this.Es = 0;
    this.glide = 1; this.glideScale = 1; this.d = 0; this.dT = 0; this.dRate = 0;
    this.mx = 0; this.mv = 0; this.mk = 0; this.mh = 0; this.mArm = 0; this.mGap = 0;
    this.pF = 0; this.pTau = 1; this.pkx = 0; this.pky = 0; this.pka = 0; this.pkb = 0;
    this.bEnv = 0; this.nlp = 0; this.nlp2 = 0; this.Fp = 0;
    this.noise = 0; // the voice's own noise generator, seeded at each strike
    this.fPeak = 0; // largest |F| since the last control point
    // Sympathy: the stable coupling gain, and this voice's own share of the
    // bus (left out of what it hears) at the history's positions: its strike
    // velocity, 0 where it was not rendered, and whether it was.
    this.symGain = 0;
    this.symOwn = new Float64Array(SYMPATHY_HISTORY);
    this.symIn = new Uint8Array(SYMPATHY_HISTORY);
  }

  function KnockTrain() {
    this.on = false; this.cnt = 0; this.t = 0; this.gap = 0; this.amp = 0;
  }

  // Parameter snapshot p: 0 material, 1 decay, 2 exciter, 3 hard, 4 inc,
  // 5 iContact, 6 iBuzz, 7 iMount, 8 iGlide, 9 iCouple, 10 iSymp, 11 iSlice,
  // 12 mono, 13 glide, 14 ring, 15 vary.
  function Engine() {
    this.p = new Float64Array(16);
    this.strange = 0;
    this.mF = new Float64Array(MOUNT_TABLE[0]);
    this.mS = new Float64Array(MOUNT_TABLE[1]);
    this.mG = new Float64Array(MOUNT_TABLE[2]);
    this.resetState();
    this.fs = 48000;
    this.sympathyDelay = SLICE_MAX; // samples; set from the rate by reset
    this.morphStep = 0.2; // per control period; set from the rate by reset
    this.energyStep = 0.3;
  }

  // Every voice and state to its start value at the given rate, then a mount
  // retune; p, strange and the mount constants stay.
  Engine.prototype.reset = function (sampleRate) {
    this.resetState();
    this.fs = sampleRate;
    this.sympathyDelay = min(SYMPATHY_HISTORY, max(SLICE_MAX, rounded(SLICE_MAX * sampleRate / 48000)));
    this.morphStep = controlCoefficient(0.2, sampleRate);
    this.energyStep = controlCoefficient(0.3, sampleRate);
    this.retuneMount();
  };

  Engine.prototype.resetState = function () {
    this.lastNote = 57;
    this.voices = [];
    for (var i = 0; i < NV; i++) this.voices.push(new Voice());
    this.bendMul = 1;
    this.matKey = -1e300;
    this.mDecay = 1;
    this.mHf = 0.5;
    this.monoVel = 0.7;
    this.ratio = new Float64Array(M).fill(1); this.tRatio = new Float64Array(M).fill(1);
    this.gi = new Float64Array(M); this.gl = new Float64Array(M); this.gr = new Float64Array(M);
    this.gd = new Float64Array(M);
    this.tGi = new Float64Array(M); this.tGl = new Float64Array(M); this.tGr = new Float64Array(M);
    this.hfRatio = new Float64Array(M); this.hfRatioExponent = 0; this.hfRatioStale = true;
    this.morph = false; this.hasTable = false; this.forceDirty = false; this.sus = false;
    this.nSlots = 0; this.tSlots = 0;
    this.monoStack = new Int32Array(MONO_STACK); this.monoN = 0;
    this.nPrev = 0; this.nModes = 0;
    this.controlPhase = 0; // samples since the last control point
    this.clockStarted = false; // a note has started the control clock since the reset
    // The generator serves the strikes and the knocks; each voice draws its noise from
    // its own stream, seeded at each strike from the generator's state and the strike count.
    this.seed = 12345;
    this.strikes = 0;
    // Sympathy bus: strike-point velocities of all voices summed per sample; a
    // voice reads the sum from sympathyDelay samples back (at least one slice:
    // a sample's sum is complete only at its slice's end), with the number of
    // voices rendered then; each voice leaves its own share out.
    this.busPrev = new Float64Array(SLICE_MAX); // this slice's samples, sympathyDelay back
    this.countPrev = new Int32Array(SLICE_MAX);
    this.busCur = new Float64Array(SLICE_MAX);
    this.busHistory = new Float64Array(SYMPATHY_HISTORY); // at (sample count) mod SYMPATHY_HISTORY
    this.countHistory = new Int32Array(SYMPATHY_HISTORY);
    this.busWrite = 0;
    this.mIn = new Float64Array(SLICE_MAX); // exciter force of all voices, input of the mount
    this.mIg = new Float64Array(MOUNT_TABLE[3]);
    this.mX = new Float64Array(MOUNT_MODES); this.mY = new Float64Array(MOUNT_MODES);
    this.mA = new Float64Array(MOUNT_MODES); this.mB = new Float64Array(MOUNT_MODES);
    this.trains = [];
    for (i = 0; i < NUM_TRAINS; i++) this.trains.push(new KnockTrain());
  };

  // The engine's generator: state * 1664525 + 1013904223 modulo 2^32, in [0, 1).
  Engine.prototype.rand = function () {
    this.seed = (Math.imul(this.seed, 1664525) + 1013904223) >>> 0;
    return this.seed / 4294967296;
  };

  // Start state of a voice's noise stream: murmur3's 32-bit finaliser over the
  // generator's state and the strike count, as the processor's engine.
  function noiseStreamSeed(seed, strikes) {
    var h = (seed ^ Math.imul(strikes, 0x9E3779B9)) >>> 0;
    h = (h ^ (h >>> 16)) >>> 0;
    h = Math.imul(h, 0x85EBCA6B) >>> 0;
    h = (h ^ (h >>> 13)) >>> 0;
    h = Math.imul(h, 0xC2B2AE35) >>> 0;
    return (h ^ (h >>> 16)) >>> 0;
  }

  // A table {ratio, gi, gl, gr, strange}: copied at once after a reset, morphed into afterwards.
  Engine.prototype.setTable = function (table) {
    var k;
    for (k = 0; k < M; k++) {
      this.tRatio[k] = table.ratio[k];
      this.tGi[k] = table.gi[k];
      this.tGl[k] = table.gl[k];
      this.tGr[k] = table.gr[k];
    }
    // Highest slot in use by the target or still sounding in the current table.
    var n = 0;
    for (k = M - 1; k >= 0; k--) {
      if (this.tGi[k] !== 0 || this.tGl[k] !== 0 || this.tGr[k] !== 0 || this.gi[k] !== 0 || this.gl[k] !== 0) {
        n = k + 1;
        break;
      }
    }
    this.nSlots = this.nSlots > n ? this.nSlots : n; // grows at once, shrinks when a morph ends
    this.tSlots = n;
    if (this.hasTable) {
      this.morph = true;
    } else {
      for (k = 0; k < M; k++) {
        this.ratio[k] = this.tRatio[k];
        this.gi[k] = this.tGi[k];
        this.gl[k] = this.tGl[k];
        this.gr[k] = this.tGr[k];
        this.gd[k] = this.gi[k] / this.ratio[k];
      }
      this.hfRatioStale = true;
      this.hasTable = true;
      this.forceDirty = true;
    }
    this.strange = table.strange;
  };

  Engine.prototype.bend = function (semitones) {
    this.bendMul = Math.pow(2, semitones / 12);
    this.forceDirty = true;
  };

  // type 2 sustain (value != 0 down), 1 panic, else a note: velocity > 0 on, else off with release 0.5.
  Engine.prototype.handlePageEvent = function (type, value, velocity) {
    if (type === 2) this.sustain(value !== 0);
    else if (type === 1) this.panic();
    else if (velocity > 0) this.noteOn(value, velocity);
    else this.noteOff(value, 0.5);
  };

  // ---- Notes

  Engine.prototype.resetVoice = function (v, note) {
    v.x.fill(0);
    v.y.fill(0);
    v.us = v.vs = v.E = v.Es = 0;
    v.glide = 1;
    v.d = 0;
    v.pkx = v.pky = 0;
    v.pkOn = false;
    v.bEnv = 0;
    v.th = 0;
    v.kmax = this.nSlots;
    v.note = note;
    v.f0 = v.fT = noteFrequency(note);
    v.active = true;
    v.fresh = true;
    this.updateVoice(v);
  };

  Engine.prototype.noteOn = function (note, velocity) {
    var mode = rounded(this.p[12]);
    velocity = min(1, max(0.01, velocity));
    this.lastNote = note;
    // The control clock starts at the first note after a reset.
    if (!this.clockStarted) {
      this.controlPhase = 0;
      this.clockStarted = true;
    }
    if (mode === 1 || mode === 2) {
      this.monoNoteOn(note, velocity, mode);
      return;
    }
    var chosen = null, i, v;
    for (i = 0; i < NV && !chosen; i++) {
      v = this.voices[i];
      if (v.active && v.note === note) chosen = v; // re-strike: the modes keep ringing
    }
    if (!chosen) {
      for (i = 0; i < NV && !chosen; i++) if (!this.voices[i].active) chosen = this.voices[i];
      if (!chosen) {
        // Steal the quietest voice, preferring released ones.
        var best = 0;
        for (i = 0; i < NV; i++) {
          v = this.voices[i];
          var score = v.E + (v.held ? 10 : 0) + (v.sust ? 1 : 0);
          if (!chosen || score < best) {
            chosen = v;
            best = score;
          }
        }
      }
      this.resetVoice(chosen, note);
    }
    chosen.fT = chosen.f0; // no portamento in polyphonic play
    chosen.held = true;
    chosen.sust = false;
    chosen.dT = 0;
    chosen.dRate = 1 / (0.004 * this.fs);
    this.startExciter(chosen, velocity);
  };

  Engine.prototype.removeFromStack = function (note) {
    for (var i = 0; i < this.monoN; i++) {
      if (this.monoStack[i] === note) {
        for (var j = i; j + 1 < this.monoN; j++) this.monoStack[j] = this.monoStack[j + 1];
        this.monoN--;
        return;
      }
    }
  };

  Engine.prototype.monoNoteOn = function (note, velocity, mode) {
    this.removeFromStack(note);
    if (this.monoN < MONO_STACK) this.monoStack[this.monoN++] = note;
    var v = this.voices[0];
    var was = v.active;
    var legato = mode === 2 && was && this.monoN >= 2;
    if (!was) this.resetVoice(v, note);
    v.fT = noteFrequency(note);
    if (!was || this.p[13] < 0.005) v.f0 = v.fT;
    v.note = note;
    v.held = true;
    v.sust = false;
    v.dT = 0;
    v.dRate = 1 / (0.004 * this.fs);
    v.fresh = true;
    this.monoVel = velocity;
    if (!legato) this.startExciter(v, velocity);
  };

  Engine.prototype.monoNoteOff = function (note, rv, mode) {
    var top = this.monoStack[this.monoN - 1];
    this.removeFromStack(note);
    var v = this.voices[0];
    if (this.monoN === 0) {
      if (v.active && v.held) this.release(v, rv);
    } else if (note === top && v.active) {
      // Back to the note below the top; mono strikes it again, legato only moves.
      var nn = this.monoStack[this.monoN - 1];
      v.note = nn;
      v.fT = noteFrequency(nn);
      if (this.p[13] < 0.005) v.f0 = v.fT;
      v.fresh = true;
      if (mode === 1) this.startExciter(v, 0.85 * this.monoVel);
    }
  };

  Engine.prototype.noteOff = function (note, releaseVelocity) {
    var mode = rounded(this.p[12]);
    if ((mode === 1 || mode === 2) && this.monoN > 0) {
      this.monoNoteOff(note, releaseVelocity, mode);
      return;
    }
    for (var i = 0; i < NV; i++) {
      var v = this.voices[i];
      if (v.active && v.note === note && v.held) this.release(v, releaseVelocity);
    }
  };

  Engine.prototype.release = function (v, rv) {
    v.held = false;
    if (this.p[14] >= 0.5) return; // ring out
    if (this.sus) v.sust = true;
    else this.damp(v, rv);
  };

  Engine.prototype.damp = function (v, rv) {
    rv = min(1, max(0.05, rv));
    v.dT = 1;
    v.dRate = 1 / (this.fs * 0.06 * Math.pow(0.1, rv)); // closes in 0.06 * 0.1^rv s
    v.th = rounded(0.004 * this.fs);
  };

  Engine.prototype.sustain = function (down) {
    if (down === this.sus) return;
    this.sus = down;
    for (var i = 0; i < NV; i++) {
      var v = this.voices[i];
      if (!v.active || v.held) continue;
      if (down) {
        // Catch released voices, also those whose damper is closing.
        v.sust = true;
        v.dT = 0;
        v.dRate = 1 / (0.01 * this.fs);
      } else if (v.sust) {
        v.sust = false;
        this.damp(v, 0.4);
      }
    }
  };

  Engine.prototype.panic = function () {
    this.monoN = 0;
    for (var i = 0; i < NV; i++) {
      this.voices[i].active = false;
      this.voices[i].ex = 0;
    }
  };

  // ---- Exciters, knock trains and the mount

  Engine.prototype.startExciter = function (v, velocity) {
    var p = this.p, fs = this.fs, k;
    var exciter = min(2, max(0, rounded(p[2])));
    var hard = p[3];
    var vary = p[15];
    var incS = 4 * p[4] * p[4];
    // A new noise stream for the voice, before this strike's draws.
    this.strikes = (this.strikes + 1) >>> 0;
    v.noise = noiseStreamSeed(this.seed, this.strikes);
    // Per-hit variation: six draws in this order. The phases are 6.283 * r,
    // not 2 pi * r, as in the processor's engine: it is the instrument's sound.
    if (vary > 0) {
      var f1 = 0.12 + 0.5 * this.rand();
      var f2 = 0.7 + 1.3 * this.rand();
      var ph1 = 6.283 * this.rand();
      var ph2 = 6.283 * this.rand();
      for (k = 0; k < M; k++)
        v.vg[k] = 1 + 0.7 * vary * (0.6 * Math.cos(k * f1 + ph1) + 0.4 * Math.cos(k * f2 + ph2));
      hard = min(1, max(0, hard + 0.2 * vary * (2 * this.rand() - 1)));
      velocity = min(1, max(0.01, velocity * (1 + 0.15 * vary * (2 * this.rand() - 1))));
    } else {
      v.vg.fill(1);
    }
    v.vel = velocity;
    v.glideScale = exciter === 2 ? bowGlideScale(velocity) : 1;

    if (exciter === 0) {
      // Mallet: Hertz contact; tau is the contact time at unit velocity, s.
      v.ex = 1;
      var vStart = max(0.02, 0.6 * velocity * velocity + 0.4 * velocity);
      var tau = 0.006 * Math.pow(0.02, hard);
      v.mk = Math.pow(3.218 / tau, 2.5);
      v.mh = 0.3 + 2.5 * (1 - hard);
      v.mArm = 60 * velocity * velocity * (1 - hard) * (1 - hard);
      var lvCon = 2 * p[5] * incS;
      v.mGap = vStart * 0.003 * min(1, lvCon);
      v.mx = -v.mGap;
      v.mv = vStart;
      v.mt = 0;
      v.mFirst = true;
    } else if (exciter === 1) {
      // Pluck: catch over pTb samples, release over pTau samples, pick click.
      v.ex = 2;
      v.pt = 0;
      v.pTb = max(8, rounded(0.030 * fs * Math.pow(0.15, velocity)));
      v.pTau = 0.0015 * fs * Math.pow(0.05, hard);
      v.pF = 1.2 * velocity;
      var fc = 2500 + 3000 * hard;
      var r = Math.exp(-250 / fs);
      v.pka = r * Math.cos(TWO_PI * fc / fs);
      v.pkb = r * Math.sin(TWO_PI * fc / fs);
    } else {
      v.ex = 3; // the bow follows the key in the render
    }
    v.hi = v.kmax;
    this.retuneMount();

    var lvMount = 2 * p[7] * incS;
    if (this.rand() < 0.1 * min(lvMount, 4) * velocity)
      this.train(2 + Math.floor(4 * this.rand()), 0.012, 0.25 * velocity);
  };

  Engine.prototype.train = function (cnt, gap, amp) {
    for (var i = 0; i < NUM_TRAINS; i++) {
      var t = this.trains[i];
      if (!t.on) {
        t.on = true;
        t.cnt = cnt;
        t.t = 0; // knocks in the next slice
        t.gap = gap;
        t.amp = amp;
        return;
      }
    }
  };

  Engine.prototype.retuneMount = function () {
    // Draws alternate: frequency of resonator i, then its input gain.
    for (var i = 0; i < MOUNT_MODES; i++) {
      var r = Math.exp(-this.mS[i] / this.fs);
      var w = TWO_PI * this.mF[i] * (1 + 0.08 * (this.rand() - 0.5)) / this.fs;
      this.mA[i] = r * Math.cos(w);
      this.mB[i] = r * Math.sin(w);
      this.mIg[i] = 0.55 + 0.9 * this.rand();
    }
  };

  // ---- Coefficients

  Engine.prototype.refreshHfRatio = function () {
    for (var k = 0; k < M; k++) this.hfRatio[k] = Math.pow(this.ratio[k], -this.mHf);
    this.hfRatioExponent = this.mHf;
    this.hfRatioStale = false;
  };

  // Pole radius and angle of every slot from the pitch, the material law and
  // the damper: ring time mDecay * 3 xi / (2 + xi), xi = (f / 500)^-mHf.
  Engine.prototype.updateVoice = function (v) {
    if (this.hfRatioStale || this.hfRatioExponent !== this.mHf) this.refreshHfRatio();
    var fs = this.fs;
    var f0e = v.f0 * this.bendMul * v.glide;
    var n = this.nSlots;
    var limit = 0.45 * fs, dsig = 120 * v.d * v.d, xi0 = Math.pow(f0e / 500, -this.mHf), mDecay = this.mDecay;
    var k;
    for (k = 0; k < n; k++) {
      var f = f0e * this.ratio[k];
      if (f >= limit || f < 10) {
        v.a[k] = v.b[k] = v.x[k] = v.y[k] = 0;
        continue;
      }
      var xi = xi0 * this.hfRatio[k];
      var T = min(200, max(0.004, mDecay * 3 * xi / (2 + xi)));
      // 6.908: ln(1000) to four figures, as the processor's engine writes it.
      var r = Math.exp(-(6.908 / T + dsig) / fs);
      var w = TWO_PI * f / fs;
      v.a[k] = r * Math.cos(w);
      v.b[k] = r * Math.sin(w);
    }
    for (k = n; k < v.kmax; k++) v.x[k] = v.y[k] = 0; // slots no longer in use
    v.kmax = n;
    v.hi = Math.min(v.hi, n);
    v.w0 = TWO_PI * f0e / fs;
    v.symGain = sympathyGain(v.a, v.b, this.gi, this.ratio, v.w0, n);
    v.fresh = false;
  };

  // Largest sympathy gain that keeps a voice stable whoever drives it: a slot
  // driven at its own frequency grows by at most c gi^2 / 2 per sample against
  // its loss of about (1 - r^2) / 2; slots whose resonances overlap (four on
  // either side) answer together, so the loss is set against their summed
  // gi^2; half that bound, for a margin. w0: angular frequency per sample.
  var symLoss = new Float64Array(M), symRings = new Uint8Array(M); // scratch of sympathyGain
  function sympathyGain(a, b, gi, ratio, w0, n) {
    var loss = symLoss, rings = symRings, k, j;
    for (k = 0; k < n; k++) {
      loss[k] = 1 - (a[k] * a[k] + b[k] * b[k]);
      rings[k] = gi[k] * gi[k] > 1e-12 && loss[k] > 0 && loss[k] < 1 ? 1 : 0;
    }
    var bound = 1e300;
    for (k = 0; k < n; k++) {
      if (!rings[k]) continue;
      var overlap = 0;
      for (j = Math.max(0, k - 4); j < Math.min(n, k + 5); j++)
        if (rings[j] && w0 * Math.abs(ratio[j] - ratio[k]) <= 0.5 * (loss[j] + loss[k])) overlap += gi[j] * gi[j];
      bound = min(bound, loss[k] / overlap);
    }
    return bound < 1e300 ? 0.5 * bound : 0;
  }

  // ---- Slice render

  // Renders n samples (1..128) into left and right: one slice, or two when a
  // control point falls inside.
  Engine.prototype.process = function (left, right, n) {
    var at = 0;
    while (at < n) {
      var m = min(n - at, SLICE_MAX - this.controlPhase);
      var control = this.controlPhase === 0;
      this.controlPhase = (this.controlPhase + m) % SLICE_MAX;
      this.processSlice(at === 0 ? left : left.subarray(at), at === 0 ? right : right.subarray(at), m, control,
        this.controlPhase === 0);
      at += m;
    }
  };

  Engine.prototype.processSlice = function (left, right, n, control, housekept) {
    var gDirty = this.forceDirty, i; // a new table or a bend takes effect at once
    this.forceDirty = false;
    if (control) gDirty = this.updateMaterialAndMorph(gDirty);
    var lv = this.computeLevels();
    var mask = SYMPATHY_HISTORY - 1;
    for (i = 0; i < n; i++) {
      var past = (this.busWrite + i - this.sympathyDelay + SYMPATHY_HISTORY) & mask;
      this.busPrev[i] = this.busHistory[past];
      this.countPrev[i] = this.countHistory[past];
      this.busCur[i] = this.mIn[i] = left[i] = right[i] = 0;
    }
    var nAct = 0, nBus = 0, modes = 0;
    for (i = 0; i < NV; i++) {
      var v = this.voices[i];
      if (!v.active) {
        this.leaveBus(v, n);
        continue;
      }
      nAct++;
      modes += this.renderVoice(v, lv, gDirty, control, housekept, left, right, n);
      if (v.symIn[this.busWrite]) nBus++; // rendered: in this slice's bus
    }
    this.nPrev = nAct;
    this.nModes = modes;
    for (i = 0; i < n; i++) {
      if (!isFinite(this.busCur[i])) this.busCur[i] = 0;
      this.busHistory[(this.busWrite + i) & mask] = this.busCur[i];
      this.countHistory[(this.busWrite + i) & mask] = nBus;
    }
    this.busWrite = (this.busWrite + n) & mask;
    if (control) this.runTrains();
    this.runMount(left, right, n, lv.mLv);
  };

  // Marks the voice out of this slice's sympathy bus: not rendered.
  Engine.prototype.leaveBus = function (v, n) {
    for (var i = 0; i < n; i++) {
      var at = (this.busWrite + i) & (SYMPATHY_HISTORY - 1);
      v.symOwn[at] = 0;
      v.symIn[at] = 0;
    }
  };

  // Material law on a change of material or decay; the morph closes 20 % of
  // each distance per control period (morphStep: 20 % per 128 samples at 48 kHz) until
  // within 1e-7. Returns the new dirty flag.
  Engine.prototype.updateMaterialAndMorph = function (gDirty) {
    var morphStep = this.morphStep;
    var p = this.p;
    var row = rounded(p[0]);
    var key = 1000 * row + p[1];
    if (key !== this.matKey) {
      this.matKey = key;
      var m = MATERIALS[min(MATERIALS.length - 1, max(0, row))];
      this.mDecay = m.decay * Math.pow(4, 2 * p[1] - 1);
      this.mHf = m.hf;
      gDirty = true;
    }
    if (!this.morph) return gDirty;
    var done = true;
    var step = function (cur, target, k) {
      var diff = target[k] - cur[k];
      if (Math.abs(diff) > 1e-7) {
        cur[k] += morphStep * diff;
        done = false;
      } else {
        cur[k] = target[k];
      }
    };
    for (var k = 0; k < M; k++) {
      step(this.ratio, this.tRatio, k);
      step(this.gi, this.tGi, k);
      step(this.gl, this.tGl, k);
      step(this.gr, this.tGr, k);
      this.gd[k] = this.gi[k] / this.ratio[k];
    }
    this.hfRatioStale = true;
    if (done) {
      this.morph = false;
      this.nSlots = this.tSlots;
    }
    return true;
  };

  Engine.prototype.computeLevels = function () {
    var p = this.p, fs = this.fs;
    var incS = 4 * p[4] * p[4];
    var lv = {
      lvCon: min(8, 2 * p[5] * incS), lvBuzz: min(4, 2 * p[6] * incS), lvMount: min(6, 2 * p[7] * incS),
      lvGlide: min(6, 2 * p[8] * incS), lvCouple: min(6, 2 * p[9] * incS), lvSymp: min(8, 2 * p[10] * incS),
      lvSlice: min(4, 2 * p[11] * incS)
    };
    lv.cSy = lv.lvSymp / 8; // share of each voice's stable coupling gain
    lv.sliceAmt = this.strange * lv.lvSlice;
    lv.cSl = 0.02 * lv.sliceAmt;
    lv.gapB = U_REF * (1.2 - 0.25 * lv.lvBuzz);
    lv.dts = 1 / (8 * fs);
    lv.kEnv = 1 / (0.05 * fs);
    lv.mLv = 0.012 * lv.lvMount;
    lv.hard = p[3];
    return lv;
  };

  // One voice through one slice; returns its rendered slot count.
  Engine.prototype.renderVoice = function (v, lv, gDirty, control, housekept, left, right, n) {
    var p = this.p, fs = this.fs;
    var dirty = gDirty || v.fresh;

    // Pitch and damper move at control points, each step covering SLICE_MAX samples.
    if (control) {
      // Glide incidental: the pitch rises with the voice's energy (a bowed
      // voice's read in units of its stroke's).
      var g = 1 + 0.012 * lv.lvGlide * min(v.Es * v.glideScale, 3);
      if (Math.abs(g - v.glide) > 2e-5) {
        v.glide = g;
        dirty = true;
      }
      // Portamento on a logarithmic scale.
      if (v.f0 !== v.fT) {
        var t = p[13] < 0.005 ? 1 : 1 - Math.exp(-(SLICE_MAX / fs) / (2 * p[13] * p[13] / 3 + 0.0001));
        v.f0 = Math.exp(Math.log(v.f0) + t * (Math.log(v.fT) - Math.log(v.f0)));
        if (Math.abs(v.f0 - v.fT) < 1e-4 * v.fT) v.f0 = v.fT;
        dirty = true;
      }
      if (v.d !== v.dT) {
        v.d += v.dT > v.d ? v.dRate * SLICE_MAX : -v.dRate * SLICE_MAX;
        if ((v.dT === 1 && v.d > 1) || (v.dT === 0 && v.d < 0)) v.d = v.dT;
        dirty = true;
      }
    }
    if (dirty) this.updateVoice(v);

    if (control && v.hi === 0 && v.ex === 0 && v.th === 0 && !v.pkOn) {
      if (!v.held && !v.sust) v.active = false;
      this.leaveBus(v, n);
      return 0;
    }
    // Sympathy: the mean strike velocity of the other voices in the bus,
    // scaled by this voice's stable gain; its own share is left out.
    var kSy = lv.cSy * v.symGain, symOwn = v.symOwn, symIn = v.symIn;
    var busWrite = this.busWrite, delay = this.sympathyDelay, mask = SYMPATHY_HISTORY - 1;
    var hi = v.hi;

    var kLim = 0.5 / v.w0;
    var kB = min(4 * v.w0 * lv.lvBuzz, kLim);
    var cB = 0.03 * lv.lvBuzz;
    var kC = 0.6 * v.w0 * lv.lvCouple / (U_REF * U_REF);
    var conMallet = 0.15 * min(lv.lvCon, 3);
    var conPluck = 0.25 * min(lv.lvCon, 4);
    var conBow = 4 * min(lv.lvCon, 3);
    var conRosin = 0.08 * min(lv.lvCon, 4);
    var clickLevel = 0.03 * (0.4 + 0.3 * min(lv.lvCon, 4));
    var stroke = bowStroke(v.vel);
    var bowSpeed = stroke.speed, bowScale = stroke.scale * bowPitchScale(v.f0), bowCurveScale = stroke.curveScale;
    var malletArmEnd = 0.045 * fs;
    var malletMax = 0.3 * fs;

    var x = v.x, y = v.y, a = v.a, b = v.b, vg = v.vg;
    var gi = this.gi, gl = this.gl, gr = this.gr, gd = this.gd;
    var busPrev = this.busPrev, countPrev = this.countPrev, busCur = this.busCur, mIn = this.mIn;
    var us = v.us, vs = v.vs, fmax = 0;
    var sL = [0, 0, 0, 0], sR = [0, 0, 0, 0], sU = [0, 0, 0, 0], sV = [0, 0, 0, 0];

    for (var i = 0; i < n; i++) {
      var F = 0;
      var dir = 0; // direct signal, bypasses the modes
      // The voice's own stream: its new state read as a signed 32-bit number over 2^31.
      v.noise = (Math.imul(v.noise, 1664525) + 1013904223) >>> 0;
      var wn = (v.noise | 0) / 2147483648;
      v.nlp += 0.2 * (wn - v.nlp);

      if (v.ex === 1) {
        // Mallet: Hertz contact with Hunt-Crossley loss, 8 sub-steps.
        var surf = 0.001 * us;
        var acc = v.mt < malletArmEnd ? v.mArm : -300;
        var fsum = 0;
        for (var s = 0; s < 8; s++) {
          var pen = v.mx - surf;
          var fh = 0;
          if (pen > 0) fh = max(0, v.mk * pen * Math.sqrt(pen) * (1 + v.mh * v.mv));
          v.mv += lv.dts * (acc - fh);
          v.mx += lv.dts * v.mv;
          fsum += fh;
        }
        if (fsum > 0) {
          v.mFirst = false;
          F += 0.3 * fsum * lv.dts * (1 + conMallet * v.nlp);
        } else if (v.mFirst && v.mGap > 0) {
          var q = 1 + v.mx / v.mGap; // approach noise
          if (q > 0) dir += 0.02 * lv.lvCon * v.vel * q * q * v.nlp;
        }
        v.mt += 1;
        if ((v.mt > malletArmEnd && v.mx < -v.mGap - 0.002) || v.mt > malletMax) v.ex = 0;
      } else if (v.ex === 2) {
        // Pluck: catch and bend, then release; the pick click fires at the release.
        if (v.pt < v.pTb) {
          var ph = v.pt / v.pTb;
          F += v.pF * v.w0 * ph * Math.sqrt(ph) * (1 + conPluck * ph * ph * wn);
        } else {
          var e = Math.exp(-(v.pt - v.pTb) / v.pTau);
          F += v.pF * v.w0 * e;
          if (v.pt === v.pTb) {
            v.pkx += v.vel * (0.3 + 0.7 * lv.hard);
            v.pkOn = true;
          }
          if (e < 1e-4) v.ex = 0;
        }
        v.pt += 1;
      } else if (v.ex === 3) {
        // Bow: stick-slip friction against the strike-point velocity.
        v.bEnv += ((v.held ? 1 : 0) - v.bEnv) * lv.kEnv;
        v.nlp2 += 0.002 * (wn - v.nlp2);
        var vr = bowSpeed * v.bEnv - vs - 0.5 * v.Fp;
        var P = (0.15 + 0.85 * lv.hard) * v.bEnv * (1 + conBow * v.nlp2) * bowScale;
        var u = vr * bowCurveScale; // on the knee's curve
        var rel = Math.abs(u) / 0.03;
        var qb = Math.tanh(30 * u) * (0.2 + 0.8 / (1 + rel * rel));
        F += 0.05 * P * (qb + conRosin * wn * Math.abs(qb));
        if (!v.held && v.bEnv < 0.001) {
          v.ex = 0;
          v.bEnv = 0;
        }
      }

      if (v.pkOn) {
        var px = v.pka * v.pkx - v.pkb * v.pky;
        var py = v.pkb * v.pkx + v.pka * v.pky;
        v.pkx = px;
        v.pky = py;
        dir += clickLevel * v.pky;
        F += 0.004 * v.pkx;
        if (v.pkx * v.pkx + v.pky * v.pky < 1e-10) {
          v.pkOn = false;
          v.pkx = v.pky = 0;
        }
      }

      var Fe = F;
      if (v.th > 0) v.th -= 1; // keeps the voice rendered for its damper contact

      if (lv.lvBuzz > 0 && us > lv.gapB) F -= kB * (us - lv.gapB) + cB * vs; // one-sided stop
      if (kC > 0) F -= min(kC * us * us, kLim) * us; // cubic stiffening
      var past = (busWrite + i - delay + SYMPATHY_HISTORY) & mask;
      var others = countPrev[i] - symIn[past];
      if (kSy > 0 && others > 0) F += kSy * (busPrev[i] - symOwn[past]) / others;
      if (lv.cSl > 0) {
        var sl = (3 * v.nlp) * (3 * v.nlp);
        F -= lv.cSl * sl * vs;
        dir += 0.15 * lv.sliceAmt * sl * v.nlp * Math.abs(vs);
      }
      fmax = max(fmax, Math.abs(F));
      v.Fp = F;
      var Fb = F - Fe;

      // Mode bank: t = x + (Fe vg + Fb) gi; x' = a t - b y; y' = b t + a y;
      // sums in four lanes by slot modulo 4, joined as (l0 + l2) + (l1 + l3).
      for (var j = 0; j < 4; j++) sL[j] = sR[j] = sU[j] = sV[j] = 0;
      for (var k = 0; k < hi; k++) {
        var lane = k & 3;
        var tk = x[k] + (Fe * vg[k] + Fb) * gi[k];
        var xn = a[k] * tk - b[k] * y[k];
        var yn = b[k] * tk + a[k] * y[k];
        x[k] = xn;
        y[k] = yn;
        sL[lane] += gl[k] * xn;
        sR[lane] += gr[k] * xn;
        sU[lane] += gd[k] * yn;
        sV[lane] += gi[k] * xn;
      }
      us = (sU[0] + sU[2]) + (sU[1] + sU[3]);
      vs = (sV[0] + sV[2]) + (sV[1] + sV[3]);
      left[i] += 3 * ((sL[0] + sL[2]) + (sL[1] + sL[3])) + dir;
      right[i] += 3 * ((sR[0] + sR[2]) + (sR[1] + sR[3])) + dir;
      busCur[i] += vs;
      symOwn[(busWrite + i) & mask] = isFinite(vs) ? vs : 0; // as the bus keeps it
      symIn[(busWrite + i) & mask] = 1;
      mIn[i] += Fe;
    }
    v.us = us;
    v.vs = vs;
    v.fPeak = max(v.fPeak, fmax);
    if (housekept) {
      this.housekeep(v, v.fPeak);
      v.fPeak = 0;
    }
    return hi;
  };

  // At the end of each control period; fmax is the largest |F| over the period.
  Engine.prototype.housekeep = function (v, fmax) {
    var energyStep = this.energyStep;
    var E = 0, top = 0, k;
    for (k = 0; k < v.hi; k++) {
      var e = v.x[k] * v.x[k] + v.y[k] * v.y[k];
      E += e;
      if (e > 1e-10) top = k + 1;
      if (e < 1e-24) v.x[k] = v.y[k] = 0; // no lingering denormals
    }
    if (!(E < 1e9)) {
      // Runaway or not a number: silence the voice in place.
      v.x.fill(0);
      v.y.fill(0);
      E = 0;
      top = 0;
      v.us = v.vs = 0;
      v.ex = 0;
      v.Fp = 0;
    } else if (E > 30) {
      var s = Math.sqrt(30 / E);
      for (k = 0; k < v.hi; k++) {
        v.x[k] *= s;
        v.y[k] *= s;
      }
      E = 30;
    }
    v.E = E;
    v.Es += energyStep * (E / E_REF - v.Es);
    // Once left to ring, render only up to the highest audible slot.
    v.hi = (fmax > 1e-4 || v.ex !== 0) ? v.kmax : top;
    if (top === 0 && v.ex === 0 && !v.held && !v.sust && v.th === 0 && !v.pkOn && fmax < 1e-6) v.active = false;
  };

  Engine.prototype.runTrains = function () {
    // Examined at every control point, so knocks fall on control points whatever
    // the slices; 7 draws per knock.
    for (var i = 0; i < NUM_TRAINS; i++) {
      var t = this.trains[i];
      if (!t.on) continue;
      t.t -= SLICE_MAX;
      if (t.t > 0) continue;
      var ka = t.amp * (0.5 + this.rand());
      for (var m = 0; m < MOUNT_MODES; m++) this.mY[m] += ka * (0.3 + 0.7 * this.rand()) * (1 - 0.15 * m);
      t.t = t.gap * (0.6 + 0.8 * this.rand()) * this.fs;
      t.gap = 1.15 * t.gap;
      t.cnt -= 1;
      if (t.cnt <= 0) t.on = false;
    }
  };

  Engine.prototype.runMount = function (left, right, n, mLv) {
    var bus = this.busCur; // this slice's strike velocities
    for (var i = 0; i < n; i++) {
      var inp = this.mIn[i] + 0.02 * bus[i];
      if (!isFinite(inp)) inp = 0;
      var mo = 0;
      for (var m = 0; m < MOUNT_MODES; m++) {
        var xn = this.mA[m] * this.mX[m] - this.mB[m] * this.mY[m] + inp * this.mIg[m];
        this.mY[m] = this.mB[m] * this.mX[m] + this.mA[m] * this.mY[m];
        this.mX[m] = xn;
        mo += this.mG[m] * xn;
      }
      var l = Math.tanh(left[i] + mLv * mo), r = Math.tanh(right[i] + mLv * mo);
      left[i] = l === l ? l : 0;
      right[i] = r === r ? r : 0;
    }
  };

  // Display snapshot after a block, into out (VIZ_HEAD + NV * (2 + L) floats):
  // [1] voices active, [2] nModes, [3] lastNote, [4] load; per voice its
  // f0 * bendMul * glide, E, and per degree the root of its slots' x^2 + y^2.
  Engine.prototype.snapshot = function (load, out) {
    var active = 0;
    for (var i = 0; i < NV; i++) {
      var v = this.voices[i], o = VIZ_HEAD + i * (2 + L);
      if (!v.active) {
        out.fill(0, o, o + 2 + L);
        continue;
      }
      active++;
      out[o] = v.f0 * this.bendMul * v.glide;
      out[o + 1] = v.E;
      for (var l = 0; l < L; l++) {
        var s = 0;
        for (var j = 0; j < K; j++) {
          var k = K * l + j;
          s += v.x[k] * v.x[k] + v.y[k] * v.y[k];
        }
        out[o + 2 + l] = Math.sqrt(s);
      }
    }
    out[0] = 0;
    out[1] = active;
    out[2] = this.nModes;
    out[3] = this.lastNote;
    out[4] = load;
    out[5] = 0;
    return out;
  };

  return {
    L: L, K: K, M: M, NV: NV, VIZ_HEAD: VIZ_HEAD,
    PARAMS: PARAMS, MATERIALS: MATERIALS,
    clamp: clamp, roundEven: roundEven, fixed: fixed, mulberry: mulberry, lgamma: lgamma,
    sphereMult: sphereMult, gegenbauerNorm: gegenbauerNorm, Engine: Engine
  };
}
if (typeof module !== "undefined" && module.exports) module.exports = quorlithCore;

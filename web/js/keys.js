// The page's playing rules that need no document: the on-screen keyboard's
// keys and their placement, the velocity curve and the raw velocity of each
// source, the computer-key map with its octaves, the geometry of a press on
// the object picture, the level meter and the header read-outs.
function quorlithKeys() {
  "use strict";

  var LO = 24, HI = 96; // the on-screen keyboard's first and last note
  var WHITE = 43; // white keys from LO to HI
  // Computer keys: the character a key produces, lower-cased -> semitone
  // above the C of the current octave.
  var KB = {
    a: 0, w: 1, s: 2, e: 3, d: 4, f: 5, t: 6, g: 7, y: 8, h: 9, u: 10, j: 11,
    k: 12, o: 13, l: 14, p: 15, ";": 16
  };
  var KB_C = 48; // the C of octave 0
  var OCT_MIN = -2, OCT_MAX = 2;
  var KB_VELOCITY = 0.75;
  var OBJ_REACH = 1.3; // the largest accepted squared distance of an object press, in view radii
  var CLIP_LEVEL = 0.98, CLIP_MS = 800;
  var METER_FRAME_MS = 1000 / 60; // the meter falls by 0.9 per this time

  function has(o, k) {
    return Object.prototype.hasOwnProperty.call(o, k);
  }

  // Clamps v to lo..hi; a value that is not a number gives lo.
  function clamp(v, lo, hi) {
    return v >= lo ? (v > hi ? hi : v) : lo;
  }

  function isBlack(n) {
    var c = ((n % 12) + 12) % 12;
    return c === 1 || c === 3 || c === 6 || c === 8 || c === 10;
  }

  // The keys from LO to HI in note order. A black key sits over the gap after
  // the w white keys before it: its left edge and width in percent of the
  // keyboard's width (0.6 of a white key).
  function keyboard() {
    var keys = [], w = 0;
    for (var n = LO; n <= HI; n++) {
      if (isBlack(n)) keys.push({ n: n, black: true, left: 100 * (w - 0.3) / WHITE, width: 60 / WHITE });
      else {
        keys.push({ n: n, black: false });
        w++;
      }
    }
    return keys;
  }

  // The page's velocity curve: v^(4^(c - 0.5)), c being "velCurve" (0.5 is
  // linear), clamped to 0.01..1.
  function curve(v, c) {
    return clamp(Math.pow(v, Math.pow(4, c - 0.5)), 0.01, 1);
  }

  // Raw velocity of an on-screen key pressed depth pixels below its top edge:
  // 0.15 at the top, 1 at the bottom.
  function keyVelocity(depth, height) {
    return clamp(0.15 + 0.85 * depth / height, 0.1, 1);
  }

  // Raw velocity of an object press at squared distance d2 from the centre.
  function objectVelocity(d2) {
    return clamp(0.45 + 0.5 * (1 - d2), 0.25, 1);
  }

  // The note of computer key ch at octave oct, or -1 when ch plays none.
  function kbNote(ch, oct) {
    return has(KB, ch) ? KB_C + 12 * oct + KB[ch] : -1;
  }

  // The octave after key ch ("z" one down, "x" one up, within -2..2), or null
  // when ch does not move it.
  function octaveAfter(ch, oct) {
    if (ch === "z") return Math.max(OCT_MIN, oct - 1);
    if (ch === "x") return Math.min(OCT_MAX, oct + 1);
    return null;
  }

  // Every note that computer key ch may have started, in any octave, lowest first.
  function kbNotes(ch) {
    var out = [];
    if (has(KB, ch)) for (var o = OCT_MIN; o <= OCT_MAX; o++) out.push(kbNote(ch, o));
    return out;
  }

  // A press x, y pointer pixels from the object canvas's top left corner, s
  // backing pixels per pointer pixel, in the units of the projection `view`
  // (centre cx, cy and radius R in backing pixels): {vx, vy (up), d2}, or null
  // when it lies farther than sqrt(1.3) radii from the centre (or the view has
  // no size yet).
  function objectPoint(x, y, s, view) {
    var vx = (x * s - view.cx) / view.R, vy = -(y * s - view.cy) / view.R, d2 = vx * vx + vy * vy;
    return d2 <= OBJ_REACH ? { vx: vx, vy: vy, d2: d2 } : null;
  }

  // The direction of the sphere's point under a press p (objectPoint): p is
  // brought onto the unit disc, lifted onto the sphere's front, and the view's
  // tilt (sx, cxx) and then its spin (sy, cyy) are undone. Not normalised.
  function sphereDirection(p, view) {
    var k = 1 / Math.sqrt(Math.max(p.d2, 1)), vx = p.vx * k, vy = p.vy * k;
    var vz = Math.sqrt(Math.max(0, 1 - vx * vx - vy * vy));
    var y1 = vy * view.cxx + vz * view.sx, z1 = -vy * view.sx + vz * view.cxx;
    return [vx * view.cyy - z1 * view.sy, y1, vx * view.sy + z1 * view.cyy];
  }

  // The sphere's strike position for a (squashed) direction whose x is qx:
  // its angle from the x axis, 0.06 to pi - 0.06 rad mapped onto 0..1.
  function sphereStrikePos(qx) {
    return clamp((Math.acos(clamp(qx, -1, 1)) - 0.06) / (Math.PI - 0.12), 0, 1);
  }

  // Every other object's strike position: the distance from the centre.
  function flatStrikePos(d2) {
    return clamp(Math.sqrt(d2), 0, 1);
  }

  // ---- meter and read-outs ----

  function level(pk) {
    return typeof pk === "number" && pk > 0 ? pk : 0;
  }

  // The meter's held peak ms milliseconds after the last frame, in a frame that
  // read the tick level pk: it falls by 0.9 per frame of a 60 Hz display
  // (about 55 dB a second) however often the page draws, and never below pk.
  function meterFall(meterV, pk, ms) {
    return Math.max(level(pk), meterV * Math.pow(0.9, Math.max(0, ms) / METER_FRAME_MS));
  }

  // The bar's width in percent: -48 dB and below empty, full scale and above full.
  function meterWidth(v) {
    return Math.round(100 * clamp((20 * Math.log10(v + 1e-6) + 48) / 48, 0, 1));
  }

  function clips(pk) {
    return level(pk) > CLIP_LEVEL;
  }

  // The header read-outs of a display snapshot d: active voices (d[1]), modes
  // of the last slice (d[2]) and the engine load (d[4]) in percent, halves up.
  function readouts(d) {
    return { voices: String(d[1]), modes: String(d[2]), load: Math.round(100 * d[4]) + "%" };
  }

  return {
    LO: LO, HI: HI, KB: KB, KB_VELOCITY: KB_VELOCITY, CLIP_MS: CLIP_MS,
    isBlack: isBlack, keyboard: keyboard, curve: curve, keyVelocity: keyVelocity, objectVelocity: objectVelocity,
    kbNote: kbNote, octaveAfter: octaveAfter, kbNotes: kbNotes,
    objectPoint: objectPoint, sphereDirection: sphereDirection,
    sphereStrikePos: sphereStrikePos,
    flatStrikePos: flatStrikePos,
    meterFall: meterFall, meterWidth: meterWidth, clips: clips, readouts: readouts
  };
}
if (typeof module !== "undefined" && module.exports) module.exports = quorlithKeys;

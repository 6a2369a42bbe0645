// The page's control rules that need no document: the layout of every
// control, value texts and typed-value rules, per-object and per-exciter
// labels, clamping, stepping, drag and key movement, MIDI-learn lookups and the
// readers of the page's stored settings. Value texts are made from the value as
// the processor holds it (a 32-bit float) with the processor's rounding, so the
// page reads as the host does.
function quorlithControls(core, shapes) {
  "use strict";

  var PARAMS = core.PARAMS, MATERIALS = core.MATERIALS, SHAPES = shapes.SHAPES;
  var clamp = core.clamp, fixed = core.fixed, roundEven = core.roundEven;
  var f32 = Math.fround;

  var EX_NAMES = ["Mallet", "Pluck", "Bow"];
  var HARD_LABELS = ["Mallet hardness", "Pick hardness", "Bow pressure"];
  var HARD_WORDS = [["soft", "medium", "hard"], ["finger", "nail", "pick"]];
  var VOICE_MODES = ["Polyphonic", "Mono (retrigger)", "Legato"];
  // Incidental faders: id, label, tooltip.
  var INC = [
    ["iContact", "Contact", "Approach hiss, pick slip and click, rosin noise"],
    ["iBuzz", "Buzz", "A rattle that only wakes on hard hits"],
    ["iMount", "Mount", "The stand the object hangs on"],
    ["iGlide", "Glide", "Hard hits go sharp and settle"],
    ["iCouple", "Coupling", "Energy moves between partials in loud notes"],
    ["iSymp", "Sympathy", "Ringing notes feed each other"],
    ["iSlice", "Rift", "A rough, breathy noise that follows the vibration. Stronger the more quorlith " +
      "the object; silent on ordinary ones."]
  ];
  // Typed geometry x -> knob (x - a) / b, per object in SHAPES order.
  var GEO_INVERSE = [[1, 9], [1, 7], [1, 2], [1, 2], [2, 10], [0, 3], [0, 1], [0.5, 0.5]];

  function has(id) {
    return Object.prototype.hasOwnProperty.call(PARAMS, id);
  }

  function index(v, n) {
    return clamp(Math.floor(v + 0.5), 0, n - 1) || 0;
  }

  // Context indices from the page's values: object, material, exciter.
  function shapeOf(P) { return index(P.shape, SHAPES.length); }
  function materialOf(P) { return index(P.material, MATERIALS.length); }
  function exciterOf(P) { return index(P.exciter, EX_NAMES.length); }

  // The controls in the order they are built: [id, container, kind, label,
  // extra]; extra is a fader's class, a switch's [on, off] texts or a select's
  // names. "redraw" rows redraw controls built earlier.
  function layout(bodyNames) {
    var rows = [
      ["material", "mats", "materials"],
      ["decay", "gMat", "slider", "Decay"],
      ["micClose", "gMics", "fader", "Close"],
      ["mic2m", "gMics", "fader", "2 Meter"],
      ["micAud", "gMics", "fader", "Audience"],
      ["micAmb", "gMics", "fader", "Ambience"],
      ["hall", "gRoom", "slider", "Hall decay"],
      ["dark", "gRoom", "slider", "Darkness"],
      ["vol", "gOut", "slider", "Volume"],
      ["width", "gOut", "slider", "Width"],
      ["pan", "gOut", "slider", "Pan"],
      ["shape", "shapes", "objects"],
      ["geo", "gObj", "slider", "Dimensions"],
      ["pos", "gObj", "slider", "Strike point"],
      ["imperf", "gObj", "slider", "Imperfection"],
      ["tune", "gObj", "switch", "Tune to note", ["lowest partial on the note", "free: pitch follows the geometry"]],
      [["shape", "material"], null, "redraw"],
      ["exciter", "excs", "exciters"],
      ["hard", "gExc", "slider", "Hardness"],
      [["exciter"], null, "redraw"],
      ["inc", "gInc", "fader", "All", "all"]
    ];
    INC.forEach(function (r) { rows.push([r[0], "gInc", "fader", r[1]]); });
    return rows.concat([
      ["body", "gBody", "select", "Body", bodyNames],
      ["bodyMix", "gBody", "slider", "Body mix"],
      ["mono", "gPlay", "select", "Voices", VOICE_MODES],
      ["glide", "gPlay", "slider", "Glide (mono)"],
      ["ring", "gPlay", "switch", "Ring out", ["rings to the end, no pedal needed", "key release damps the note"]],
      ["vary", "gPlay", "slider", "Variation"],
      ["velCurve", "gPlayer", "slider", "Velocity"],
      ["bendRange", "gPlayer", "slider", "Bend range"]
    ]);
  }

  // ---- value texts ----

  // v times k, rounded as the processor rounds its value texts: in single
  // precision, an exact half to the even neighbour. Every percentage of the
  // page (its controls and the settings report) is made with it.
  function scaled(v, k) { return roundEven(f32(k * f32(v))); }
  function pct(v) { return scaled(v, 100) + "%"; }
  function micDb(v) {
    if (v < 0.02) return "off";
    var f = f32(v);
    var t = fixed(20 * Math.log10(2 * f * f), 1);
    return t === "-0.0" ? "0.0" : t;
  }
  function hallSec(v) { return fixed(0.3 * Math.pow(40, f32(v)), 2); }

  function decayText(v, m) {
    var t = f32(2 * f32(v) - 1); // the exponent as the processor rounds it
    return fixed(Math.pow(2, 2 * t) * MATERIALS[m].decay, 1) + " s";
  }

  // Pan in steps from the centre, -100 (left) to 100.
  function panSteps(v) { return roundEven(f32(f32(f32(v) - 0.5) * 200)); }

  function panText(v) {
    var q = panSteps(v);
    return q === 0 ? "C" : (q < 0 ? "L " + -q : "R " + q);
  }

  function hardText(v, ex) {
    if (ex === 2) return pct(v);
    return HARD_WORDS[ex][v < 0.33 ? 0 : (v < 0.66 ? 1 : 2)];
  }

  // The text of id at value v, in the context of the page's values P.
  function text(id, v, P) {
    var f = f32(v);
    switch (id) {
      case "decay": return decayText(v, materialOf(P));
      case "micClose": case "mic2m": case "micAud": case "micAmb": return micDb(v);
      case "hall": return hallSec(v) + " s";
      case "dark": return fixed(f, 2);
      case "width": return v < 0.01 ? "mono" : scaled(v, 200) + "%";
      case "pan": return panText(v);
      case "geo": return SHAPES[shapeOf(P)].fmt(f);
      case "hard": return hardText(v, exciterOf(P));
      case "glide": return fixed(2 * f * f, 2) + " s";
      case "velCurve": return v < 0.4 ? "soft " + pct(v) : (v > 0.6 ? "hard " + pct(v) : "linear");
      case "bendRange": return Math.floor(v + 0.5) + " st";
      case "inc": return String(scaled(v, 100));
      default:
        if (id.charAt(0) === "i" && id !== "imperf") return String(scaled(v, 100));
        return pct(v);
    }
  }

  // ---- typed values ----

  // The number at the start of the text, as parseFloat reads it.
  function number(t) { return parseFloat(t); }

  function panParse(t) {
    var s = String(t).trim();
    if (/^c$/i.test(s)) return 0.5;
    var side = s.charAt(0).toUpperCase();
    if (side === "L") return 0.5 - Math.abs(number(s.slice(1))) / 200;
    if (side === "R") return 0.5 + Math.abs(number(s.slice(1))) / 200;
    return 0.5 + number(s) / 200;
  }

  // The value that typed text t asks for (not yet clamped or mapped); a result
  // that is not a finite number must change nothing.
  function parse(id, t, P) {
    t = String(t);
    var x = number(t);
    switch (id) {
      case "decay": return (Math.log(x / MATERIALS[materialOf(P)].decay) / Math.log(4) + 1) / 2;
      case "micClose": case "mic2m": case "micAud": case "micAmb":
        return /off/i.test(t) ? 0 : Math.sqrt(Math.pow(10, x / 20) / 2);
      case "hall": return Math.log(x / 0.3) / Math.log(40);
      case "dark": return x;
      case "width": return /mono/i.test(t) ? 0 : x / 200;
      case "pan": return panParse(t);
      case "geo":
        var g = GEO_INVERSE[shapeOf(P)];
        return (x - g[0]) / g[1];
      case "glide": return Math.sqrt(Math.max(0, x) / 2);
      case "bendRange": return x;
      default: return x / 100;
    }
  }

  // ---- ranges, snapping, steps ----

  function range(id) { return PARAMS[id]; }

  function clampTo(id, v) {
    var r = PARAMS[id];
    return clamp(v, r[0], r[1]);
  }

  // The value a control keeps of v (geometry on the object's steps, whole
  // semitones), or v itself.
  function snap(id, v, P) {
    if (id === "bendRange") return Math.floor(v + 0.5);
    if (id === "geo") {
      var steps = SHAPES[shapeOf(P)].steps;
      return steps ? Math.floor(v * steps + 0.5) / steps : v;
    }
    return v;
  }
  function snaps(id) { return id === "geo" || id === "bendRange"; }

  // One key step of id's control.
  function step(id, P) {
    if (id === "geo") return SHAPES[shapeOf(P)].steps ? 1 / 3 : 0.01;
    if (id === "bendRange") return 1;
    var r = PARAMS[id];
    return (r[1] - r[0]) / 100;
  }

  // Reset value of a double-click on the thumb.
  function resetValue(id, P) {
    return id === "geo" ? SHAPES[shapeOf(P)].def : PARAMS[id][2];
  }

  // The value that a key moves v to, or null for a key the control does not use.
  function keyValue(key, v, s, r) {
    switch (key) {
      case "ArrowRight": case "ArrowUp": return v + s;
      case "ArrowLeft": case "ArrowDown": return v - s;
      case "PageUp": return v + 10 * s;
      case "PageDown": return v - 10 * s;
      case "Home": return r[0];
      case "End": return r[1];
      default: return null;
    }
  }

  // Position (0..1, unclamped) of a drag that started at value a and moved d
  // pixels along a track len pixels long; fine (Shift) is four times slower.
  function dragPosition(a, d, len, fine, r) {
    var k = fine ? 4 : 1;
    return (a + d / (len * k) * (r[1] - r[0]) - r[0]) / (r[1] - r[0]);
  }

  // A track's length in pointer (viewport) pixels under the interface zoom.
  // drawn is its getBoundingClientRect() length, layout its offset length (CSS
  // pixels before the zoom). Engines with the standard CSS zoom draw the rect
  // zoomed; WebKitGTK reports it divided by the zoom, while its pointer
  // coordinates are zoomed: the rect is then scaled back.
  function pointerLength(drawn, layout, scale) {
    return Math.abs(drawn - layout * scale) <= Math.abs(drawn - layout) ? drawn : drawn * scale;
  }

  function position(id, v) {
    var r = PARAMS[id];
    return (v - r[0]) / (r[1] - r[0]);
  }

  // ---- labels ----

  function geoLabel(P) { return SHAPES[shapeOf(P)].pname; }
  function posLabel(P) { return SHAPES[shapeOf(P)].posName; }
  function hardLabel(P) { return HARD_LABELS[exciterOf(P)]; }

  // ---- incoming state and MIDI learn ----

  // The [id, value] pairs that a "state" message changes: parameters other than
  // "strange" whose finite value, clamped, differs from P by more than 1e-6.
  function stateChanges(P, vals) {
    var out = [];
    if (!vals || typeof vals !== "object") return out;
    Object.keys(vals).forEach(function (id) {
      var v = vals[id];
      if (!has(id) || id === "strange" || typeof v !== "number" || !isFinite(v)) return;
      v = clampTo(id, v);
      if (Math.abs(v - P[id]) > 1e-6) out.push([id, v]);
    });
    return out;
  }

  // First controller number (ascending) mapped to id, or null.
  function ccOf(map, id) {
    var keys = Object.keys(map || {});
    for (var i = 0; i < keys.length; i++) if (map[keys[i]] === id) return keys[i];
    return null;
  }

  // The "learn" message of a right-click on id's control.
  function learnMessage(id, learnId, map) {
    var waiting = id === learnId;
    return { t: "learn", id: waiting ? "" : id, clear: !waiting && ccOf(map, id) !== null ? 1 : 0 };
  }

  // ---- stored settings ----

  function parseJson(t) {
    try {
      return t ? JSON.parse(t) : null;
    } catch (e) {
      return null;
    }
  }

  // Parameter values from the stored copy: every id whose value is a finite number, clamped.
  function storedParams(t) {
    var o = parseJson(t), out = {};
    if (!o || typeof o !== "object") return out;
    Object.keys(PARAMS).forEach(function (id) {
      if (Object.prototype.hasOwnProperty.call(o, id) && typeof o[id] === "number" && isFinite(o[id]))
        out[id] = clampTo(id, o[id]);
    });
    return out;
  }

  // The stored zoom: 0, missing or not a finite number gives 1.
  function storedScale(t) {
    var s = t === null || t === undefined ? 0 : Number(t);
    return isFinite(s) && s !== 0 ? clamp(s, 0.7, 1.6) : 1;
  }

  function nextScale(s, d) {
    return clamp(Math.round((s + d) * 10) / 10, 0.7, 1.6);
  }

  // Section states {id: true when folded}; anything else gives {}.
  function storedSections(t) {
    var o = parseJson(t), out = {};
    if (!o || typeof o !== "object" || Array.isArray(o)) return out;
    Object.keys(o).forEach(function (k) { if (typeof o[k] === "boolean") out[k] = o[k]; });
    return out;
  }

  // Tooltip position in CSS pixels beside the pointer, kept inside the window.
  function tipPlace(x, y, tipWidth, winWidth) {
    return { left: Math.min(x + 14, winWidth - tipWidth - 6), top: Math.max(4, y - 34) };
  }

  return {
    EX_NAMES: EX_NAMES, VOICE_MODES: VOICE_MODES, INC: INC, layout: layout,
    shapeOf: shapeOf, materialOf: materialOf, exciterOf: exciterOf,
    scaled: scaled, pct: pct, panSteps: panSteps, micDb: micDb, hallSec: hallSec, text: text, parse: parse,
    range: range, clampTo: clampTo, snap: snap, snaps: snaps, step: step, resetValue: resetValue,
    keyValue: keyValue, dragPosition: dragPosition, pointerLength: pointerLength, position: position,
    geoLabel: geoLabel, posLabel: posLabel, hardLabel: hardLabel,
    stateChanges: stateChanges, ccOf: ccOf, learnMessage: learnMessage,
    storedParams: storedParams, storedScale: storedScale, nextScale: nextScale,
    storedSections: storedSections, tipPlace: tipPlace
  };
}
if (typeof module !== "undefined" && module.exports) module.exports = quorlithControls;

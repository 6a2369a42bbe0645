// The page's preset rules that need no document: the order of the preset list,
// what a row shows, the values a preset applies, snapshots, saving under a
// name, preset files (their names, their text, merging an imported file) and
// the settings report. A user preset is kept exactly as it came (the processor
// stores the list without looking inside), so every reader here accepts any
// JSON value as an entry.
function quorlithPresetFiles(core, shapes, R, factory, bodyNames) {
  "use strict";

  var PARAMS = core.PARAMS, MATERIALS = core.MATERIALS, SHAPES = shapes.SHAPES;
  var VERSION = "1.0";
  var FORMAT = "quorlith-instruments";
  var NAME_UNITS = 40; // an imported name keeps at most this many UTF-16 units
  // Player and output settings that presets neither store nor change.
  var GLOBALS = ["vol", "width", "pan", "velCurve", "bendRange", "strange"];
  // The ids a preset sets, in parameter order ("shape" .. "dark", "mono" .. "bodyMix").
  var PRESET_IDS = Object.keys(PARAMS).filter(function (id) { return GLOBALS.indexOf(id) < 0; });
  var GROUPS = ["Mallet", "Pick", "Bow"]; // factory groups by exciter value
  var VOICE_WORDS = ["polyphonic", "mono", "legato"];

  function round(x) { return Math.floor(x + 0.5); }

  function isObject(v) { return v !== null && typeof v === "object"; }

  function index(v, n) {
    var k = typeof v === "number" && isFinite(v) ? round(v) : 0;
    return core.clamp(k, 0, n - 1);
  }

  // ---- presets as stored ----

  // The name of a stored preset; "" when it has none.
  function nameOf(entry) {
    return isObject(entry) && typeof entry.name === "string" ? entry.name : "";
  }

  // Its values; an empty object when its "p" is missing or is no object.
  function valuesOf(entry) {
    return isObject(entry) && isObject(entry.p) ? entry.p : {};
  }

  // The value a preset gives id: its own when that is a number, else the default.
  function valueIn(vals, id) {
    var v = isObject(vals) ? vals[id] : undefined;
    return typeof v === "number" && isFinite(v) ? v : PARAMS[id][2];
  }

  // One row of the list: what it shows and what a click applies.
  function rowOf(entry) {
    var p = valuesOf(entry), name = nameOf(entry);
    var shape = index(p.shape, SHAPES.length), exciter = index(p.exciter, R.EX_NAMES.length);
    return {
      name: name, text: name === "" ? "Untitled" : name, p: p, shape: shape, exciter: exciter,
      label: "Preset " + (name === "" ? "Untitled" : name) + ", " + SHAPES[shape].name + ", " + R.EX_NAMES[exciter]
    };
  }

  function byLowerName(a, b) {
    var x = a.name.toLowerCase(), y = b.name.toLowerCase(); // code unit order
    return x < y ? -1 : (x > y ? 1 : 0);
  }

  // The list: "Yours" (only when there are user presets, each row with its
  // index in the user list), then the factory groups that have presets, each
  // sorted by name. [{title, rows: [row]}].
  function groups(userPresets) {
    var out = [];
    if (userPresets.length)
      out.push({
        title: "Yours",
        rows: userPresets.map(function (e, i) {
          var r = rowOf(e);
          r.user = i;
          return r;
        })
      });
    GROUPS.forEach(function (title, ex) {
      var rows = factory.filter(function (e) { return round(valuesOf(e).exciter) === ex; })
        .map(rowOf).sort(byLowerName);
      if (rows.length) out.push({ title: title, rows: rows });
    });
    return out;
  }

  // The current values of the non-global parameters, at most four decimals.
  function snapshot(P) {
    var out = {};
    PRESET_IDS.forEach(function (id) { out[id] = round(P[id] * 10000) / 10000; });
    return out;
  }

  // Index of the first user preset named exactly name, or -1.
  function find(list, name) {
    for (var i = 0; i < list.length; i++) if (isObject(list[i]) && list[i].name === name) return i;
    return -1;
  }

  // Puts values under name: the first preset of that name takes them in its
  // place, else a new preset is appended. Returns the preset's index.
  function put(list, name, p) {
    var i = find(list, name);
    if (i >= 0) list[i].p = p;
    else list.push({ name: name, p: p });
    return i >= 0 ? i : list.length - 1;
  }

  // The name Save new uses: the field's text trimmed, else "My sound n + 1".
  function saveName(field, count) {
    var t = String(field).trim();
    return t !== "" ? t : "My sound " + (count + 1);
  }

  // ---- preset files ----

  // A plain file name (without extension) made from a preset name.
  function fileName(n) {
    var t = String(n).replace(/[^A-Za-z0-9 _.()-]/g, "").trim().replace(/ +/g, "-");
    return t === "" ? "sound" : t;
  }

  function presetFile(list) {
    return { format: FORMAT, version: 1, presets: list };
  }

  // A file's text: one space per level, LF line ends.
  function fileText(obj) {
    return JSON.stringify(obj, null, 1);
  }

  // At most NAME_UNITS code units, never ending in half a surrogate pair.
  function cutName(name) {
    var t = name.slice(0, NAME_UNITS);
    if (t.length < name.length) {
      var last = t.charCodeAt(t.length - 1);
      if (last >= 0xd800 && last <= 0xdbff) t = t.slice(0, -1);
    }
    return t;
  }

  // The clamped numeric non-global values of an imported "p", in parameter order.
  function importedValues(p) {
    var out = {};
    PRESET_IDS.forEach(function (id) {
      if (Object.prototype.hasOwnProperty.call(p, id) && typeof p[id] === "number" && isFinite(p[id]))
        out[id] = R.clampTo(id, p[id]);
    });
    return out;
  }

  // Merges one file's presets into list; returns how many entries it took,
  // and adds the index of each preset it put to `changed` (when given). A
  // failure part-way (text that is not JSON, a list that is no array, a null
  // entry) stops there: entries merged before it stay merged.
  function importText(text, list, changed) {
    var count = 0;
    try {
      var o = JSON.parse(text);
      var entries = o.presets ? o.presets : (o.user ? o.user : (o.p ? [o] : []));
      if (!Array.isArray(entries)) return 0;
      for (var i = 0; i < entries.length; i++) {
        var e = entries[i];
        if (typeof e !== "object") continue;
        if (typeof e.name !== "string" || !e.p) continue; // a null entry fails here
        var at = put(list, cutName(e.name), importedValues(e.p));
        if (changed && changed.indexOf(at) < 0) changed.push(at);
        count++;
      }
    } catch (err) {
      // the count so far stands
    }
    return count;
  }

  // ---- the settings report ----

  // The eleven lines of Copy settings. s: {P, curPreset, lastNote, viz (the
  // last display snapshot or null), loadPeak, rate}. Every number that a
  // control also shows is written as that control writes it (R.text, R.pct).
  function report(s) {
    var P = s.P, sh = SHAPES[R.shapeOf(P)], viz = s.viz || null, pc = R.pct;
    var snap = function (k) { return viz ? viz[k] : 0; };
    var shown = function (id) { return R.text(id, P[id], P); };
    return [
      "Quorlith Instruments One " + VERSION + " (plugin)" + (s.curPreset ? " | preset: " + s.curPreset : ""),
      "Object: " + sh.name + " | " + sh.pname.toLowerCase() + " " + shown("geo") + " | " +
        sh.posName.toLowerCase() + " " + pc(P.pos) + " | imperfection " + pc(P.imperf) +
        " | tune " + (P.tune >= 0.5 ? "on" : "off"),
      "Material: " + MATERIALS[R.materialOf(P)].name + " | decay " + pc(P.decay),
      "Exciter: " + R.EX_NAMES[R.exciterOf(P)] + " | hardness " + pc(P.hard),
      "Incidentals: all " + pc(P.inc) + R.INC.map(function (r) {
        return " | " + r[1].toLowerCase() + " " + pc(P[r[0]]);
      }).join(""),
      "Room: close " + R.micDb(P.micClose) + " | 2 meter " + R.micDb(P.mic2m) + " | audience " +
        R.micDb(P.micAud) + " | ambience " + R.micDb(P.micAmb) + " (dB) | hall decay " + R.hallSec(P.hall) +
        " s | darkness " + shown("dark"),
      "Body: " + bodyNames[index(P.body, bodyNames.length)] + " | mix " + pc(P.bodyMix),
      "Play: " + VOICE_WORDS[index(P.mono, 3)] + " | glide " + shown("glide") +
        " | ring out " + (P.ring >= 0.5 ? "on" : "off") + " | variation " + pc(P.vary),
      "Output: volume " + pc(P.vol) + " | width " + R.scaled(P.width, 200) + "% | pan " + R.panSteps(P.pan) +
        " | velocity curve " + pc(P.velCurve) + " | bend range " + shown("bendRange"),
      "State: last note " + s.lastNote + " | voices " + snap(1) + " | modes " + snap(2) + " | engine load " +
        round(snap(4) * 100) + "% (peak " + round(s.loadPeak * 100) + "%) | " + s.rate + " Hz | MIDI none",
      "Notes: "
    ].join("\n");
  }

  return {
    GLOBALS: GLOBALS, PRESET_IDS: PRESET_IDS, FACTORY: factory,
    nameOf: nameOf, valueIn: valueIn, rowOf: rowOf, groups: groups, snapshot: snapshot, put: put,
    saveName: saveName, fileName: fileName, presetFile: presetFile, fileText: fileText,
    importText: importText, report: report
  };
}
if (typeof module !== "undefined" && module.exports) module.exports = quorlithPresetFiles;

// The page's preset rules (presetfiles.js) in node: file names, merging
// imported files, snapshots, the list order, hand-edited user presets and the
// settings report.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const { loadModel } = require("./model.js");

const web = path.join(__dirname, "..", "..", "web", "js");
const quorlithControls = require(path.join(web, "controls.js"));
const quorlithPresetFiles = require(path.join(web, "presetfiles.js"));
const FACTORY = require(path.join(web, "presets.js"));
const BODIES = ["None", "Wood Frame", "Box", "Guitar Body", "Soundboard", "Metal Tank", "Cave"];

const { core, shapes } = loadModel();
const R = quorlithControls(core, shapes);
const F = quorlithPresetFiles(core, shapes, R, FACTORY, BODIES);

const defaults = () => Object.fromEntries(Object.entries(core.PARAMS).map(([id, r]) => [id, r[2]]));
const plain = (v) => JSON.parse(JSON.stringify(v));

test("fileName", () => {
  const cases = [
    ["Comet (1.5-Ball)", "Comet-(1.5-Ball)"],
    ["Glass Marble", "Glass-Marble"],
    ["\u00c4\u00d6\u00dc!?*\u2603", "sound"],
    ["", "sound"],
    ["   ", "sound"],
    ["a   b  c", "a-b-c"],
    ["  lead pad \t", "lead-pad"],
    ["\u00e9 a", "a"],
    ["under_score.v2", "under_score.v2"],
    ["../../etc/passwd", "....etcpasswd"],
    ["C:\\x\\y<z>|\"q\"", "Cxyzq"],
    ["x".repeat(3000), "x".repeat(3000)], // the editor shortens what a file system cannot hold
  ];
  for (const [name, stem] of cases) assert.equal(F.fileName(name), stem, JSON.stringify(name));
  assert.equal(F.fileName("Comet (1.5-Ball)") + ".quorlith.json", "Comet-(1.5-Ball).quorlith.json");
});

test("importText over the file variants", () => {
  const A40 = "a".repeat(40);
  const emoji = "\ud83d\ude00";
  // [what, text, user list before, count, user list after]
  const cases = [
    ["a presets list, format and version ignored",
      '{"format":"other","version":99,"presets":[{"name":"A","p":{"shape":2,"geo":0.5}}]}', [], 1,
      [{ name: "A", p: { shape: 2, geo: 0.5 } }]],
    ["a user list", '{"user":[{"name":"U","p":{"hard":0.3}}]}', [], 1, [{ name: "U", p: { hard: 0.3 } }]],
    ["a single preset object", '{"name":"S","p":{"pos":0.2}}', [], 1, [{ name: "S", p: { pos: 0.2 } }]],
    ["presets wins over user, even empty", '{"presets":[],"user":[{"name":"U","p":{}}]}', [], 0, []],
    ["not JSON", "{nope", [], 0, []],
    ["empty text (an unreadable file)", "", [], 0, []],
    ["JSON null", "null", [], 0, []],
    ["a bare array is none of the variants", '[{"name":"A","p":{}}]', [], 0, []],
    ["presets that is not an array", '{"presets":{"0":{"name":"A","p":{}}}}', [], 0, []],
    ["entries without a string name or p are skipped; an entry with no values counts",
      '{"presets":[{"p":{"geo":1}},{"name":"N"},{"name":5,"p":{"geo":1}},{"name":"E","p":0},7,"s",[1],' +
        '{"name":"ok","p":{"vol":0.3}}]}', [], 1, [{ name: "ok", p: {} }]],
    ["unknown, global and non-numeric ids dropped; parameter order",
      '{"name":"V","p":{"dark":0.25,"shape":"3","geo":true,"zzz":1,"vol":0.5,"strange":1,"tune":0,' +
        '"bendRange":3,"mono":1}}', [], 1, [{ name: "V", p: { tune: 0, dark: 0.25, mono: 1 } }]],
    ["out-of-range values clamped", '{"name":"C","p":{"shape":12,"geo":-1,"material":2.5,"body":99}}', [], 1,
      [{ name: "C", p: { shape: 7, geo: 0, material: 2.5, body: 6 } }]],
    ["a name of 41 units keeps its first 40, untrimmed", JSON.stringify({ name: " " + A40, p: {} }), [], 1,
      [{ name: " " + "a".repeat(39), p: {} }]],
    ["a cut through a surrogate pair drops its high half",
      JSON.stringify({ name: "a".repeat(39) + emoji, p: {} }), [], 1, [{ name: "a".repeat(39), p: {} }]],
    ["a pair that fits is kept", JSON.stringify({ name: "a".repeat(38) + emoji + "b", p: {} }), [], 1,
      [{ name: "a".repeat(38) + emoji, p: {} }]],
    ["a failure after two merged entries keeps them",
      '{"presets":[{"name":"A","p":{"geo":0.1}},{"name":"B","p":{"geo":0.2}},null,{"name":"C","p":{}}]}', [], 2,
      [{ name: "A", p: { geo: 0.1 } }, { name: "B", p: { geo: 0.2 } }]],
    ["an existing name is replaced in place, other keys kept; duplicates in the file too",
      '{"presets":[{"name":"X","p":{"geo":0.1}},{"name":"Z","p":{}},{"name":"Z","p":{"pos":1}}]}',
      [{ name: "X", p: { geo: 0.9 }, extra: 1 }, { name: "Y", p: {} }], 3,
      [{ name: "X", p: { geo: 0.1 }, extra: 1 }, { name: "Y", p: {} }, { name: "Z", p: { pos: 1 } }]],
    ["hand-edited entries of the list stay as they are",
      '{"name":"N","p":{"geo":0.5}}', ["junk", null, { name: "N" }], 1,
      ["junk", null, { name: "N", p: { geo: 0.5 } }]],
  ];
  for (const [what, text, before, count, after] of cases) {
    const list = plain(before);
    const changed = [];
    assert.equal(F.importText(text, list, changed), count, what);
    assert.deepEqual(list, after, what);
    // The presets it put, each once: what the save sends as changed.
    const put = after.map((e, i) => i).filter((i) => JSON.stringify(after[i]) !== JSON.stringify(before[i]));
    assert.deepEqual(changed.slice().sort(), put, what);
    for (const e of list) if (e && e.p) assert.deepEqual(Object.keys(e.p), F.PRESET_IDS.filter((id) => id in e.p), what);
  }
});

test("snapshot: the 29 non-global values in parameter order, four decimals", () => {
  const P = defaults();
  Object.assign(P, { geo: 0.123456, pos: 0.00005, hard: 0.99999, bendRange: 7.5, vol: 0.123456, bodyMix: 1 / 3 });
  const s = F.snapshot(P);
  assert.equal(Object.keys(s).length, 29);
  assert.deepEqual(Object.keys(s), Object.keys(core.PARAMS).filter((id) => !F.GLOBALS.includes(id)));
  assert.equal(s.geo, 0.1235);
  assert.equal(s.pos, 0.0001);
  assert.equal(s.hard, 1);
  assert.equal(s.bodyMix, 0.3333);
  assert.equal(s.shape, 0);
});

test("Save new names and replaces in place", () => {
  assert.equal(F.saveName("  My lead \t", 3), "My lead");
  assert.equal(F.saveName("   ", 3), "My sound 4");
  const list = [{ name: "A", p: { geo: 1 } }, "junk", { name: "B", p: {} }, { name: "A", p: {} }];
  assert.equal(F.put(list, "A", { geo: 0.5 }), 0);
  assert.equal(F.put(list, "C", { geo: 0.25 }), 4);
  assert.deepEqual(list, [{ name: "A", p: { geo: 0.5 } }, "junk", { name: "B", p: {} }, { name: "A", p: {} },
    { name: "C", p: { geo: 0.25 } }]);
});

test("the list: Yours only with user presets, then Mallet, Pick and Bow sorted by lower-case name", () => {
  const names = (groups) => groups.map((g) => [g.title, g.rows.map((r) => r.name)]);
  const factory = [
    ["Mallet", ["6.5D Bell", "Bronze Hyperball", "Comet (1.5-Ball)", "Glass Marble", "Hand Bells", "Hyperbolic Gong",
      "Klein Glass", "Klein Gong", "Mobius Chime", "Negative Space", "RockBalls", "Rosewood 5.5-Ball", "Slate Flake",
      "Snowflake Drum", "Spherical Drum", "Star Plate", "Torus Glass", "Torus Gong"]],
    ["Pick", ["Cantor Harp", "Dust String", "Loop String", "Quinto", "Tumba"]],
    ["Bow", ["Bowed Hyperglass", "Bowed Klein", "Bowed Torus", "Bowed Universe", "Fractal Bow", "Horror Realms",
      "Mobius Rub"]],
  ];
  assert.deepEqual(names(F.groups([])), factory);
  const user = [{ name: "zed", p: {} }, { name: "Alpha", p: { shape: 3, exciter: 2 } }];
  assert.deepEqual(names(F.groups(user)), [["Yours", ["zed", "Alpha"]], ...factory]);
  assert.deepEqual(F.groups(user)[0].rows.map((r) => r.user), [0, 1]);
  // Only the group a factory preset's exciter names holds it.
  const odd = quorlithPresetFiles(core, shapes, R, [{ name: "b", p: { exciter: 2 } }, { name: "A", p: { exciter: 1.6 } }],
    BODIES);
  assert.deepEqual(names(odd.groups([])), [["Bow", ["A", "b"]]]);
});

test("hand-edited user presets: every entry is a row that applies as an empty preset", () => {
  // [entry, name, shown text, object, exciter]
  const cases = [
    [{ name: "No values" }, "No values", "No values", 0, 0],
    [{ name: "Text values", p: "shape 3" }, "Text values", "Text values", 0, 0],
    [{ name: "Array values", p: [1, 2] }, "Array values", "Array values", 0, 0],
    [{ name: 7, p: { shape: 3 } }, "", "Untitled", 3, 0],
    ["a string", "", "Untitled", 0, 0],
    [null, "", "Untitled", 0, 0],
    [42, "", "Untitled", 0, 0],
    [{ name: "Clamped", p: { shape: 9.6, exciter: -3 } }, "Clamped", "Clamped", 7, 0],
    [{ name: "Rounded", p: { shape: 2.5, exciter: 1.49 } }, "Rounded", "Rounded", 3, 1],
  ];
  for (const [entry, name, text, shape, exciter] of cases) {
    const r = F.rowOf(entry);
    assert.deepEqual([r.name, r.text, r.shape, r.exciter], [name, text, shape, exciter], JSON.stringify(entry));
    assert.equal(r.label, `Preset ${text}, ${shapes.SHAPES[shape].name}, ${R.EX_NAMES[exciter]}`);
  }
  for (const id of F.PRESET_IDS) {
    assert.equal(F.valueIn(F.rowOf({ name: "x" }).p, id), core.PARAMS[id][2], id);
    assert.equal(F.valueIn({ [id]: "0.5" }, id), core.PARAMS[id][2], id);
  }
  assert.equal(F.valueIn({ geo: 0.75 }, "geo"), 0.75);
  assert.equal(F.valueIn(null, "geo"), core.PARAMS.geo[2]);
});

test("preset file text: one space per level, LF line ends", () => {
  const text = F.fileText(F.presetFile([{ name: "A", p: { geo: 0.5 } }]));
  assert.equal(text, '{\n "format": "quorlith-instruments",\n "version": 1,\n "presets": [\n  {\n   "name": "A",\n' +
    '   "p": {\n    "geo": 0.5\n   }\n  }\n ]\n}');
});

test("the settings report", () => {
  const P = defaults();
  Object.assign(P, {
    shape: 1, geo: 0.5, pos: 0.25, tune: 0, material: 8, decay: 0.55, exciter: 2, hard: 0.42, iContact: 0.1,
    iSlice: 0.333, micClose: 0.5, micAmb: 0.01, hall: 1, dark: 0.875, body: 3, bodyMix: 0.45, mono: 2, glide: 0.5,
    ring: 1, vary: 0, vol: 0.805, width: 0.004, pan: 0.2, velCurve: 0.35, bendRange: 12.4,
  });
  const s = { P, curPreset: "Comet (1.5-Ball)", lastNote: 64, viz: [0, 3, 768, 60, 0.124], loadPeak: 0.315, rate: 44100 };
  assert.equal(F.report(s), [
    "Quorlith Instruments One 1.0 (plugin) | preset: Comet (1.5-Ball)",
    "Object: N-Ball | dimensions 4.50 | strike depth 25% | imperfection 15% | tune off",
    "Material: Ice | decay 55%",
    "Exciter: Bow | hardness 42%",
    "Incidentals: all 100% | contact 10% | buzz 0% | mount 0% | glide 0% | coupling 0% | sympathy 0% | rift 33%",
    "Room: close -6.0 | 2 meter -14.9 | audience -9.9 | ambience off (dB) | hall decay 12.00 s | darkness 0.88",
    "Body: Guitar Body | mix 45%",
    "Play: legato | glide 0.50 s | ring out on | variation 0%",
    "Output: volume 80% | width 1% | pan -60 | velocity curve 35% | bend range 12 st",
    "State: last note 64 | voices 3 | modes 768 | engine load 12% (peak 32%) | 44100 Hz | MIDI none",
    "Notes: ",
  ].join("\n"));

  // At the defaults, before any snapshot and with no current preset.
  const fresh = F.report({ P: defaults(), curPreset: "", lastNote: 57, viz: null, loadPeak: 0, rate: 48000 }).split("\n");
  assert.equal(fresh.length, 11);
  assert.equal(fresh[0], "Quorlith Instruments One 1.0 (plugin)");
  assert.equal(fresh[1], "Object: N-Sphere | dimensions 2.00 | strike angle 30% | imperfection 15% | tune on");
  assert.equal(fresh[7], "Play: polyphonic | glide 0.00 s | ring out off | variation 15%");
  assert.equal(fresh[8], "Output: volume 70% | width 100% | pan 0 | velocity curve 50% | bend range 2 st");
  assert.equal(fresh[9], "State: last note 57 | voices 0 | modes 0 | engine load 0% (peak 0%) | 48000 Hz | MIDI none");
});

test("the report writes each value as its control does (halves, single precision)", () => {
  // [id, value, the report's line, what the line says for it]
  const cases = [
    ["bodyMix", 0.125, 6, (t) => "mix " + t],
    ["bodyMix", 0.375, 6, (t) => "mix " + t],
    ["vol", 0.285, 8, (t) => "volume " + t],
    ["imperf", 0.565, 1, (t) => "imperfection " + t],
    ["vary", 0.005, 7, (t) => "variation " + t],
    ["dark", 0.285, 5, (t) => "darkness " + t],
    ["glide", 0.355, 7, (t) => "glide " + t],
    ["pan", 0.4975, 8, (t) => "pan " + (t === "C" ? 0 : t.startsWith("L ") ? -t.slice(2) : +t.slice(2))],
  ];
  for (const [id, v, line, says] of cases) {
    const P = defaults();
    P[id] = v;
    const text = R.text(id, v, P);
    const lines = F.report({ P, curPreset: "", lastNote: 57, viz: null, loadPeak: 0, rate: 48000 }).split("\n");
    assert.ok(lines[line].includes(says(text)), `${id} ${v}: "${text}" in "${lines[line]}"`);
  }
  const P = defaults();
  P.bodyMix = 0.125;
  assert.equal(R.text("bodyMix", 0.125, P), "12%"); // an exact half goes to the even neighbour
});

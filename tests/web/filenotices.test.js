// What the page says about the per-user files (filenotices.js) in node: one
// sentence per problem, whatever the processor or a hostile message sends.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");

const N = require(path.join(__dirname, "..", "..", "web", "js", "filenotices.js"))();
const P = "UserPresets.json", L = "MidiLearn.json";

test("one sentence per problem", () => {
  const cases = [
    [{ file: P, problem: "unreadable", why: "damaged", path: "/h/.config/Q/" + P },
      "UserPresets.json could not be read (it is damaged). It will be kept under a new name at the next save."],
    [{ file: L, problem: "unreadable", why: "denied" },
      "MidiLearn.json could not be read (no permission to read it). It will be kept under a new name at the next save."],
    [{ file: P, problem: "unreadable", why: "tooLarge" },
      "UserPresets.json could not be read (it is too large). It will be kept under a new name at the next save."],
    [{ file: P, problem: "kept", path: "/h/UserPresets.unreadable-20260101-120000.json" },
      "UserPresets.json could not be read. It was kept as /h/UserPresets.unreadable-20260101-120000.json."],
    [{ file: P, problem: "notSaved", why: "full" }, "Presets not saved: the disk is full. The list shows what is stored."],
    [{ file: P, problem: "notSaved", why: "readOnly" },
      "Presets not saved: the file is read-only. The list shows what is stored."],
    [{ file: P, problem: "notSaved", why: "notAFile" },
      "Presets not saved: a folder has the file's name. The list shows what is stored."],
    [{ file: P, problem: "notSaved", why: "folder" },
      "Presets not saved: its folder cannot be written. The list shows what is stored."],
    [{ file: P, problem: "notSaved", why: "busy" },
      "Presets not saved: another program kept the file locked. The list shows what is stored."],
    [{ file: P, problem: "notSaved", why: "tooLarge" },
      "Presets not saved: the list would be too large. The list shows what is stored."],
    [{ file: P, problem: "notSaved", why: "notYet" }, "Presets not saved: your presets have not arrived yet."],
    [{ file: L, problem: "notSaved", why: "full" }, "MIDI learn not saved: the disk is full."],
    // Anything else still says something true, or nothing.
    [{ file: P, problem: "notSaved", why: "failed" },
      "Presets not saved: the file could not be written. The list shows what is stored."],
    [{ file: P, problem: "notSaved", why: "__proto__" },
      "Presets not saved: the file could not be written. The list shows what is stored."],
    [{ file: P, problem: "unreadable", why: "constructor" },
      "UserPresets.json could not be read (it is damaged). It will be kept under a new name at the next save."],
    [{ file: 7, problem: "kept" }, "A file could not be read. It was kept as ."],
    [{ file: P, problem: "other" }, ""],
    [null, ""],
    ["notSaved", ""],
  ];
  for (const [problem, text] of cases) assert.equal(N.text(problem), text, JSON.stringify(problem));
});

test("lines keeps the order and drops what says nothing", () => {
  assert.deepEqual(N.lines([{ file: P, problem: "kept", path: "/k" }, null, { file: L, problem: "notSaved", why: "full" }]),
    ["UserPresets.json could not be read. It was kept as /k.", "MIDI learn not saved: the disk is full."]);
  for (const none of [undefined, null, {}, "x", []]) assert.deepEqual(N.lines(none), []);
});

// The built-in manual: a self-contained document (no script, image or outside
// style sheet), its thirteen sections reachable from the navigation row, and
// the tables with their columns. The bytes are checked for 7-bit ASCII and LF
// line ends with every other embedded file (tests/editor/ResourceProviderTest.cpp).
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");

const root = path.join(__dirname, "..", "..");
const manual = fs.readFileSync(path.join(root, "web", "manual.html"), "latin1");

// [link text, anchor, heading] in document order.
const SECTIONS = [
  ["Start", "start", "Start"],
  ["Playing", "play", "Playing"],
  ["Presets", "presets", "Presets"],
  ["Objects", "object", "Objects"],
  ["Materials", "material", "Materials"],
  ["Exciters", "exciter", "Exciters"],
  ["Incidental sounds", "inc", "Incidental sounds"],
  ["Body", "body", "Body resonator"],
  ["Play settings", "playset", "Play settings"],
  ["Room and output", "room", "Room and output"],
  ["Controls", "controls", "Controls"],
  ["MIDI", "midi", "MIDI"],
  ["Accessibility", "access", "Accessibility"],
];

const text = (html) =>
  html
    .replace(/<[^>]*>/g, "")
    .replace(/&amp;/g, "&")
    .replace(/\s+/g, " ")
    .trim();

// The section that starts at the heading with this id, up to the next heading.
function section(id) {
  const start = manual.indexOf(`<h2 id="${id}">`);
  assert.ok(start >= 0, id);
  const next = manual.indexOf("<h2", start + 1);
  return manual.slice(start, next < 0 ? manual.indexOf('<p class="closing">') : next);
}

// Rows of every table in html, each row a list of cell texts (header row first).
function tables(html) {
  return [...html.matchAll(/<table[^>]*>([\s\S]*?)<\/table>/g)].map((t) =>
    [...t[1].matchAll(/<tr>([\s\S]*?)<\/tr>/g)].map((r) =>
      [...r[1].matchAll(/<t([hd])>([\s\S]*?)<\/t\1>/g)].map((c) => text(c[2])),
    ),
  );
}

test("the manual needs no other file: no script, image, frame, link or outside style", () => {
  for (const tag of ["script", "img", "link", "iframe", "object", "embed", "svg", "picture", "video", "audio", "base"])
    assert.doesNotMatch(manual, new RegExp(`<${tag}[\\s>/]`, "i"), tag);
  assert.doesNotMatch(manual, /@import|url\(|\son[a-z]+\s*=|javascript:/i);
  assert.equal(manual.match(/<style>/g).length, 1, "one inline style sheet");
  for (const href of [...manual.matchAll(/href="([^"]*)"/g)].map((m) => m[1]))
    assert.match(href, /^#[a-z]+$/, "only links inside the document");
});

test("head and title block", () => {
  assert.ok(manual.startsWith("<!DOCTYPE html>\n"));
  assert.match(manual, /<meta charset="utf-8">/);
  assert.match(manual, /<title>Quorlith Instruments One - Manual<\/title>/);
  assert.match(manual, /<meta name="viewport" content="width=device-width, initial-scale=1">/);
  const body = manual.slice(manual.indexOf("<body>"));
  assert.match(body, /^<body>\s*<h1>QUORL<span>I<\/span>TH<\/h1>\s*<p class="sub">Instruments One - manual<\/p>\s*<nav>/);
  for (const [name, colour] of [
    ["--bg", "#121315"],
    ["--panel", "#1a1c1f"],
    ["--line", "#2a2d32"],
    ["--text", "#e4e2dc"],
    ["--dim", "#8d918f"],
    ["--accent", "#c99a4b"],
    ["--cool", "#6fb7c9"],
  ])
    assert.match(manual, new RegExp(`${name}: ${colour};`), name);
});

test("thirteen navigation links lead to the thirteen sections, in order", () => {
  const nav = manual.match(/<nav>([\s\S]*?)<\/nav>/)[1];
  const links = [...nav.matchAll(/<a href="#([a-z]+)">([^<]*)<\/a>/g)].map((m) => [m[2], m[1]]);
  const headings = [...manual.matchAll(/<h2 id="([a-z]+)">([^<]*)<\/h2>/g)].map((m) => [m[1], m[2]]);
  assert.deepEqual(links, SECTIONS.map(([label, id]) => [label, id]));
  assert.deepEqual(headings, SECTIONS.map(([, id, heading]) => [id, heading]));
  assert.equal(manual.match(/<h2/g).length, 13);
  const ids = [...manual.matchAll(/\sid="([^"]*)"/g)].map((m) => m[1]);
  assert.equal(new Set(ids).size, ids.length, "ids are unique");
});

test("the tables have their columns, and the object table its slider names", () => {
  const columns = (id) => tables(section(id)).map((t) => t[0]);
  assert.deepEqual(columns("presets"), [["Button", "What it does"]]);
  assert.deepEqual(columns("object"), [["Object", "Slider", "Character"]]);
  assert.deepEqual(columns("exciter"), [["Exciter", "Slider", "Notes"]]);
  assert.deepEqual(columns("inc"), [["Fader", "What it adds"]]);
  assert.deepEqual(columns("playset"), [["Setting", "What it does"]]);
  for (const id of ["start", "play", "material", "body", "room", "controls", "midi", "access"])
    assert.deepEqual(columns(id), [], id);

  const firstTwo = (id) => tables(section(id))[0].slice(1).map((r) => r.slice(0, 2));
  assert.deepEqual(firstTwo("object"), [
    ["N-Sphere", "Dimensions 1 to 10"],
    ["N-Ball", "Dimensions 1 to 8"],
    ["Flat Torus", "Aspect"],
    ["Klein Bottle", "Aspect"],
    ["Mobius Strip", "Length"],
    ["Koch Drum", "Iterations 0 to 3"],
    ["Hyperbolic", "Curvature term"],
    ["Fractal String", "Dimension 0.5 to 1"],
  ]);
  assert.deepEqual(firstTwo("exciter"), [
    ["Mallet", "Hardness: soft to hard"],
    ["Pluck", "Fingertip, nail, pick"],
    ["Bow", "Pressure"],
  ]);
  const first = (id) => tables(section(id))[0].slice(1).map((r) => r[0]);
  assert.deepEqual(first("presets"), ["Save new", "Init", "Export", "Bank", "Import"]);
  assert.deepEqual(first("inc"), ["Contact", "Buzz", "Mount", "Glide", "Coupling", "Sympathy", "Rift"]);
  assert.deepEqual(first("playset"), ["Voices", "Glide", "Ring out", "Variation"]);
  for (const t of tables(manual)) for (const row of t) assert.equal(row.length, t[0].length, row.join("|"));
});

test("it says where this program keeps presets and learn links, and names an existing notes file", () => {
  const folder = "~/.config/Quorlith Instruments One/";
  assert.ok(text(section("presets")).includes("UserPresets.json") && section("presets").includes(folder));
  assert.ok(text(section("midi")).includes("MidiLearn.json") && section("midi").includes(folder));
  assert.doesNotMatch(text(manual), /kept by the browser|remembered by the browser|Chrome|press Start/i);
  const closing = manual.match(/<p class="closing">([\s\S]*?)<\/p>/)[1];
  assert.doesNotMatch(closing, /<a\s/, "a plain path, not a link");
  const file = closing.match(/\b(tools\/[\w/.-]+\.md)\b/)[1];
  assert.ok(fs.existsSync(path.join(root, file)), file);
});

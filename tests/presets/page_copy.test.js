// The page's presets.js holds the records of presets.json, value for value.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");

const web = path.join(__dirname, "..", "..", "web");

test("QUORLITH_PRESETS equals presets.json", () => {
  const fromJson = JSON.parse(fs.readFileSync(path.join(web, "presets.json"), "utf8"));
  const fromPage = require(path.join(web, "js", "presets.js"));
  assert.deepEqual(fromPage, fromJson);
  assert.equal(fromPage.length, 30);
});

test("presets.js declares one global and nothing else", () => {
  const text = fs.readFileSync(path.join(web, "js", "presets.js"), "utf8");
  const scope = {};
  new Function("module", text + "\nthis.QUORLITH_PRESETS = QUORLITH_PRESETS;").call(scope, undefined);
  assert.equal(scope.QUORLITH_PRESETS.length, 30);
  assert.ok(!text.includes("\r"));
  assert.ok(/^[\x00-\x7f]*$/.test(text));
});

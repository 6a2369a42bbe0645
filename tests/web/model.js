// Loads the page's model scripts in node, and runs the C++ dump tools that the
// twin tests compare them with.
"use strict";
const path = require("node:path");
const { execFileSync } = require("node:child_process");

const web = path.join(__dirname, "..", "..", "web", "js");
const quorlithCore = require(path.join(web, "core.js"));
const quorlithShapes = require(path.join(web, "shapes.js"));
const tablesFile = path.join(web, "tables.js");

// A fresh copy of the stored sets as the page holds them before preparation.
function freshTables() {
  return JSON.parse(JSON.stringify(require(tablesFile)));
}

// Core and shapes module over their own copy of the tables.
function loadModel() {
  const core = quorlithCore();
  const tables = freshTables();
  return { core, tables, shapes: quorlithShapes(core, tables) };
}

// Path of a built tool, from the environment variable CTest sets.
function tool(variable) {
  const file = process.env[variable];
  if (!file) throw new Error(`${variable} is not set (run through CTest, or set it to the built tool)`);
  return file;
}

function run(variable, args, input) {
  return execFileSync(tool(variable), args, { input: input || "", maxBuffer: 1 << 28 }).toString();
}

module.exports = { quorlithCore, quorlithShapes, freshTables, loadModel, run };

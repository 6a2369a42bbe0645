'use strict';
// The window.__JUCE__ script and the event script of the browser helper
// program, read from its C source so the tests run the page with exactly what
// the helper injects.
const fs = require('node:fs');
const path = require('node:path');

const helperDir = path.join(__dirname, '..', '..', 'editor', 'webview-helper');

// Reads the C string literals (and macro names, replaced by their values)
// that follow `start` up to the statement's end.
// With `next`, the first place after `start` where that pattern matches.
function readLiteral(source, start, macros, next) {
  let i = -1;
  do {
    i = source.indexOf(start, i + 1);
    if (i < 0) throw new Error('not found in the helper source: ' + start);
  } while (next && !next.test(source.slice(i + start.length)));
  i += start.length;
  let out = '';
  for (; i < source.length; ++i) {
    const c = source[i];
    if (c === ';' || c === ',' || c === ')') return out;
    if (c === '"') {
      for (++i; source[i] !== '"'; ++i) {
        if (source[i] !== '\\') { out += source[i]; continue; }
        const e = source[++i];
        const escapes = { n: '\n', t: '\t', '\\': '\\', '"': '"', "'": "'" };
        if (!(e in escapes)) throw new Error('unexpected escape \\' + e);
        out += escapes[e];
      }
    } else if (/[A-Za-z_]/.test(c)) {
      const name = /^[A-Za-z_][A-Za-z0-9_]*/.exec(source.slice(i))[0];
      if (!(name in macros)) throw new Error('unknown name in literal: ' + name);
      out += macros[name];
      i += name.length - 1;
    }
  }
  throw new Error('unterminated literal after ' + start);
}

function printf(format, values) {
  let k = 0;
  return format.replace(/%[s%]/g, (m) => (m === '%%' ? '%' : values[k++]));
}

function load() {
  const header = fs.readFileSync(path.join(helperDir, 'BridgeScript.h'), 'utf8');
  const source = fs.readFileSync(path.join(helperDir, 'BridgeScript.c'), 'utf8');
  const handler = /#define\s+BRIDGE_MESSAGE_HANDLER\s+"([^"]+)"/.exec(header)[1];
  const macros = { BRIDGE_MESSAGE_HANDLER: handler };
  return {
    handler,
    template: readLiteral(source, 'bridgeTemplate =', macros),
    eventFormat: readLiteral(source, 'g_strdup_printf(', macros, /^\s*"window\.__JUCE__/),
  };
}

const helper = load();

// A JSON text as the helper embeds it: a string literal for JSON.parse.
function literalOf(value) {
  return JSON.stringify(JSON.stringify(value));
}

// The script that defines window.__JUCE__ with the given initialisation data
// (each datum an array of values).
function bridgeScript(initialisationData) {
  return printf(helper.template, [literalOf(initialisationData)]);
}

// The script that hands one event to the page's listeners.
function eventScript(eventId, payload) {
  return printf(helper.eventFormat, [literalOf(eventId), literalOf(payload)]);
}

module.exports = { bridgeScript, eventScript, handlerName: helper.handler };

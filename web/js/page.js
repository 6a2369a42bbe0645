// The page's shared state and the setters that every part of the page uses:
// its own copy of every parameter (P), each control's redraw, the gate that
// keeps messages in until start-up ends, and local storage. The parts
// (panel.js, presetcolumn.js, frameloop.js, playing.js, dialogs.js) each take
// this object; ui.js makes it and starts them.
function quorlithPage(A, core, shapes, R, ICONS) {
  "use strict";

  // Inputs of the display mode table: a change marks it for rebuilding.
  var TKEYS = ["shape", "geo", "pos", "tune", "imperf", "hard", "exciter", "material"];
  var STORE_PARAMS = "quorlith-v6";
  var SAVE_DELAY_MS = 400;
  var SVG = "http://www.w3.org/2000/svg";

  var page = {
    A: A, core: core, shapes: shapes, R: R, ICONS: ICONS,
    P: {}, // id -> value, always inside the id's range
    ctl: {}, // id -> redraw of its control
    META: {}, // id -> slider or fader record (see panel.js' wire)
    started: false, // messages go out only while true
    tableDirty: true, // the display mode table needs a rebuild
    uiScale: 1, // the interface zoom
    helpOpen: false,
    curPreset: "",
    editing: null, // id whose value editor is open
    // Kept up to date by the ticks (notes and meters).
    lastNote: 57, viz: null, loadPeak: 0, modV: 0, bendSemis: 0, ticks: 0,
    // Called after anything the pictures show may have changed (frameloop.js
    // sets it when the pictures start).
    picturesChanged: function () {}
  };
  var P = page.P, ctl = page.ctl, META = page.META;
  var saveTimer = null;

  function $(id) {
    return document.getElementById(id);
  }

  function el(tag, cls, parent, text) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    if (parent) parent.appendChild(e);
    return e;
  }

  // Sets an element's text only when it differs: an unchanged read-out costs
  // the page no new layout and paint.
  function setText(e, text) {
    if (e.textContent !== text) e.textContent = text;
  }

  // A line icon (icons.js) as an SVG element.
  function icon(parts) {
    var svg = document.createElementNS(SVG, "svg");
    svg.setAttribute("viewBox", "0 0 40 40");
    svg.setAttribute("aria-hidden", "true");
    parts.forEach(function (p) {
      var n = document.createElementNS(SVG, p[0]);
      Object.keys(p[1]).forEach(function (k) { n.setAttribute(k, String(p[1][k])); });
      svg.appendChild(n);
    });
    return svg;
  }

  // Local storage: a failed read gives null, a failed write is ignored.
  function readStore(key) {
    try {
      return localStorage.getItem(key);
    } catch (e) {
      return null;
    }
  }

  function writeStore(key, text) {
    try {
      localStorage.setItem(key, text);
    } catch (e) {
      // storage full or refused: the page goes on without it
    }
  }

  // The gate: closed until start-up ends and while a "state" is applied.
  function send(m) {
    if (page.started) A.send(m);
  }

  // Writes P a moment after the last local change.
  function save() {
    clearTimeout(saveTimer);
    saveTimer = setTimeout(function () {
      saveTimer = null;
      writeStore(STORE_PARAMS, JSON.stringify(P));
    }, SAVE_DELAY_MS);
  }

  function setP(id, v, quiet) {
    if (typeof v !== "number" || !isFinite(v)) return;
    v = R.clampTo(id, v);
    P[id] = v;
    send({ t: "p", k: id, v: v });
    if (TKEYS.indexOf(id) >= 0) {
      page.tableDirty = true;
      page.picturesChanged();
    }
    if (ctl[id]) ctl[id](v);
    if (!quiet) save();
  }

  // Sets id from a position t along its range, through the control's map.
  function setNorm(id, t) {
    var r = R.range(id);
    var v = r[0] + (r[1] - r[0]) * core.clamp(t, 0, 1);
    setP(id, META[id] && META[id].map ? META[id].map(v) : v);
  }

  // The bridge's "state" values: applied quietly, with the gate closed.
  function applyState(vals) {
    var was = page.started;
    page.started = false;
    try {
      R.stateChanges(P, vals).forEach(function (c) { setP(c[0], c[1], true); });
    } finally {
      page.started = was;
    }
  }

  // P from local storage, each missing or refused value its default.
  function loadStored() {
    var stored = R.storedParams(readStore(STORE_PARAMS));
    Object.keys(core.PARAMS).forEach(function (id) {
      P[id] = Object.prototype.hasOwnProperty.call(stored, id) ? stored[id] : core.PARAMS[id][2];
    });
  }

  page.$ = $;
  page.el = el;
  page.setText = setText;
  page.icon = icon;
  page.readStore = readStore;
  page.writeStore = writeStore;
  page.send = send;
  page.save = save;
  page.setP = setP;
  page.setNorm = setNorm;
  page.applyState = applyState;
  page.loadStored = loadStored;
  return page;
}

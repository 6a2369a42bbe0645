// The page's controller. It keeps its own copy of every parameter (P), shows
// each as a control, sends the page's changes to the processor through
// QuorlithAudio and applies the processor's "state" without echoing it. The
// rules that need no document (texts, typed values, steps, stored settings)
// are quorlithControls' (controls.js); this file wires them to the page.
(function () {
  "use strict";

  // ---- modules and state ----

  var core = quorlithCore();
  var shapes = quorlithShapes(core, QUORLITH_TABLES);
  var R = quorlithControls(core, shapes);
  var ICONS = quorlithIcons();
  var A = QuorlithAudio;
  var F = quorlithPresetFiles(core, shapes, R, QUORLITH_PRESETS, A.BODIES.map(function (b) { return b.name; }));
  var PARAMS = core.PARAMS, MATERIALS = core.MATERIALS, SHAPES = shapes.SHAPES;

  // Inputs of the display mode table: a change marks it for rebuilding.
  var TKEYS = ["shape", "geo", "pos", "tune", "imperf", "hard", "exciter", "material"];
  var STORE_PARAMS = "quorlith-v6", STORE_SCALE = "quorlith-scale", STORE_SECTIONS = "quorlith-sections-2";

  var P = {}; // id -> value, always inside the id's range
  var ctl = {}; // id -> redraw of its control
  var META = {}; // id -> slider or fader record (see wire)
  var ccMap = {}, learnId = null; // the processor's MIDI-learn view
  var started = false; // messages go out only while true
  var tableDirty = true;
  var saveTimer = null;
  var uiScale = 1;
  var secState = {}; // section id -> folded
  var helpOpen = false;
  var curPreset = "";
  var lastNote = 57, viz = null, loadPeak = 0; // kept up to date by the ticks (notes and meters)
  var editing = null; // id whose value editor is open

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

  // ---- setting parameters ----

  // The gate: closed until start-up ends and while a "state" is applied.
  function send(m) {
    if (started) A.send(m);
  }

  // Writes P 400 ms after the last local change.
  function save() {
    clearTimeout(saveTimer);
    saveTimer = setTimeout(function () {
      saveTimer = null;
      writeStore(STORE_PARAMS, JSON.stringify(P));
    }, 400);
  }

  function setP(id, v, quiet) {
    if (typeof v !== "number" || !isFinite(v)) return;
    v = R.clampTo(id, v);
    P[id] = v;
    send({ t: "p", k: id, v: v });
    if (TKEYS.indexOf(id) >= 0) tableDirty = true;
    if (ctl[id]) ctl[id](v);
    if (!quiet) save();
  }

  // Sets id from a position t along its range, through the control's map.
  function setNorm(id, t) {
    var r = R.range(id);
    var v = r[0] + (r[1] - r[0]) * core.clamp(t, 0, 1);
    setP(id, META[id] && META[id].map ? META[id].map(v) : v);
  }

  // The bridge's "state" callback: applied quietly, with the gate closed.
  function applyExternal(vals, name) {
    var was = started;
    started = false;
    try {
      R.stateChanges(P, vals).forEach(function (c) { setP(c[0], c[1], true); });
    } finally {
      started = was;
    }
    if (typeof name === "string" && name !== curPreset) {
      curPreset = name;
      drawPresets();
    }
  }

  // ---- tooltip ----

  var tip = $("tip");

  function showTip(e, text) {
    tip.textContent = text;
    var at = R.tipPlace(e.clientX, e.clientY, tip.offsetWidth, window.innerWidth);
    tip.style.left = at.left + "px";
    tip.style.top = at.top + "px";
    tip.classList.add("show");
  }

  function hideTip() {
    tip.classList.remove("show");
  }

  function tipOn(element, textOf) {
    element.addEventListener("pointermove", function (e) { showTip(e, textOf(e)); });
    element.addEventListener("pointerleave", hideTip);
  }

  // ---- sliders and faders ----

  function labelBox(parent, text) {
    var lab = el("div", "lab", parent);
    return { lab: lab, name: el("span", "", lab, text), cc: el("span", "cc", lab) };
  }

  // Shows v on the value text (unless it is being edited) and as the track's value.
  function showValue(id, v) {
    var m = META[id], text = m.fmt(v);
    if (editing !== id) m.val.textContent = text;
    m.track.setAttribute("aria-valuenow", String(Math.round(v * 1000) / 1000));
    m.track.setAttribute("aria-valuetext", text);
  }

  // The parts every slider and fader shares: its record, accessible slider,
  // keys, value editor, double-click reset and right-click learn.
  function wire(id, box, labels, track, thumb, val, o) {
    var r = R.range(id);
    META[id] = {
      box: box, label: o.label, built: o.label, fmt: o.fmt, parse: o.parse, map: o.map, step: o.step,
      track: track, cc: labels.cc, name: labels.name, val: val
    };
    track.tabIndex = 0;
    track.setAttribute("role", "slider");
    track.setAttribute("aria-label", o.label);
    track.setAttribute("aria-valuemin", String(r[0]));
    track.setAttribute("aria-valuemax", String(r[1]));
    if (o.vertical) track.setAttribute("aria-orientation", "vertical");
    track.addEventListener("keydown", function (e) { sliderKey(id, e); });
    val.addEventListener("click", function () { edit(id); });
    thumb.addEventListener("dblclick", function () { setP(id, o.reset ? o.reset() : r[2]); });
    box.addEventListener("contextmenu", function (e) {
      e.preventDefault();
      learnToggle(id);
    });
  }

  function sliderKey(id, e) {
    if (e.key === "Enter") {
      e.preventDefault();
      e.stopPropagation();
      edit(id);
      return;
    }
    var m = META[id], r = R.range(id);
    var s = m.step ? m.step() : (r[1] - r[0]) / 100;
    var v = R.keyValue(e.key, P[id], e.shiftKey ? s / 10 : s, r);
    if (v === null) return; // other keys pass on (the note keys still play)
    e.preventDefault();
    e.stopPropagation();
    setNorm(id, R.position(id, v));
  }

  // Dragging the thumb: one track length sweeps the range, four with Shift.
  // The length is measured as drawn (getBoundingClientRect), in the pointer's
  // pixels, so that this holds at every interface zoom.
  function dragger(id, track, thumb, vertical) {
    var drag = null;
    thumb.addEventListener("pointerdown", function (e) {
      if (e.button !== 0) return;
      drag = { at: vertical ? e.clientY : e.clientX, a: P[id] };
      thumb.setPointerCapture(e.pointerId);
      thumb.classList.add("grab");
      e.preventDefault();
      track.focus({ preventScroll: true });
    });
    thumb.addEventListener("pointermove", function (e) {
      if (!drag) return;
      var box = track.getBoundingClientRect();
      var len = vertical ? R.pointerLength(box.height, track.offsetHeight, uiScale)
        : R.pointerLength(box.width, track.offsetWidth, uiScale);
      if (!(len > 0)) return;
      var d = vertical ? drag.at - e.clientY : e.clientX - drag.at;
      setNorm(id, R.dragPosition(drag.a, d, len, e.shiftKey, R.range(id)));
    });
    function end() {
      if (!drag) return;
      drag = null;
      thumb.classList.remove("grab");
    }
    thumb.addEventListener("pointerup", end);
    thumb.addEventListener("pointercancel", end);
    thumb.addEventListener("lostpointercapture", end);
  }

  // The value editor: a field in place of the value text.
  function edit(id) {
    if (editing !== null) return;
    var m = META[id], old = m.val.textContent, done = false;
    var input = el("input");
    input.type = "text";
    input.value = old;
    input.setAttribute("aria-label", m.built + " value");
    input.spellcheck = false;
    editing = id;
    m.val.textContent = "";
    m.val.appendChild(input);

    function finish(commit) {
      if (done) return;
      done = true;
      var v = commit ? m.parse(input.value) : NaN;
      editing = null;
      m.val.textContent = old;
      if (typeof v === "number" && isFinite(v)) setNorm(id, R.position(id, v));
      else ctl[id](P[id]);
    }
    input.addEventListener("keydown", function (e) {
      e.stopPropagation();
      if (e.key !== "Enter" && e.key !== "Escape") return;
      e.preventDefault();
      finish(e.key === "Enter");
      m.track.focus();
    });
    input.addEventListener("keyup", function (e) { e.stopPropagation(); });
    input.addEventListener("blur", function () { finish(true); });
    input.focus();
    input.select();
  }

  // The track, value text and redraw that sliders and faders share; a fader
  // runs upwards.
  function trackControl(box, id, o) {
    var labels = labelBox(box, o.label);
    var track = el("div", o.vertical ? "ftrack" : "track", box);
    var fill = el("div", "fill", track), thumb = el("div", "thumb", track);
    var val = el("div", "val", box);
    wire(id, box, labels, track, thumb, val, o);
    dragger(id, track, thumb, o.vertical);
    ctl[id] = function (v) {
      var at = R.position(id, v) * 100 + "%";
      if (o.vertical) fill.style.height = thumb.style.bottom = at;
      else fill.style.width = thumb.style.left = at;
      showValue(id, v);
    };
    ctl[id](P[id]);
  }

  function hslider(parent, id, label, fmt, map, reset, parse, step) {
    trackControl(el("div", "row", parent), id,
      { label: label, fmt: fmt, map: map, reset: reset, parse: parse, step: step });
  }

  function fader(parent, id, label, cls, fmt, parse) {
    trackControl(el("div", "fader" + (cls ? " " + cls : ""), parent), id,
      { label: label, fmt: fmt, parse: parse, vertical: true });
  }

  // Renames a slider (its label, accessible name and record).
  function relabel(id, text) {
    var m = META[id];
    if (!m) return;
    m.label = text;
    m.name.textContent = text;
    m.track.setAttribute("aria-label", text);
  }

  // ---- selects, switches, buttons and tiles ----

  function selectRow(parent, id, label, names) {
    var row = el("div", "row", parent);
    el("div", "lab", row, label);
    var s = el("select", "", row);
    s.setAttribute("aria-label", label);
    names.forEach(function (n, i) { el("option", "", s, n).value = String(i); });
    el("div", "val", row);
    s.addEventListener("change", function () {
      setP(id, Number(s.value));
      s.blur();
    });
    ctl[id] = function (v) { s.value = String(Math.floor(v + 0.5)); };
    ctl[id](P[id]);
  }

  function toggleRow(parent, id, label, onText, offText) {
    var row = el("div", "row toggle", parent);
    el("div", "lab", row, label);
    var b = el("button", "switch", row);
    b.type = "button";
    b.setAttribute("role", "switch");
    b.setAttribute("aria-label", label);
    var val = el("div", "val", row);
    b.addEventListener("click", function () { setP(id, P[id] >= 0.5 ? 0 : 1); });
    ctl[id] = function (v) {
      var on = v >= 0.5;
      b.classList.toggle("on", on);
      b.setAttribute("aria-checked", String(on));
      val.textContent = on ? onText : offText;
    };
    ctl[id](P[id]);
  }

  var SVG = "http://www.w3.org/2000/svg";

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

  // Buttons in a row of choices; pick(i) runs on a click. Returns the buttons.
  function choiceButtons(parent, cls, names, content, pick) {
    return names.map(function (name, i) {
      var b = el("button", cls, parent);
      b.type = "button";
      content(b, i);
      el("span", "", b, name);
      b.addEventListener("click", function () { pick(i); });
      return b;
    });
  }

  function select(buttons, k) {
    buttons.forEach(function (b, i) {
      b.classList.toggle("sel", i === k);
      b.setAttribute("aria-pressed", String(i === k));
    });
  }

  function materialButtons(parent) {
    var buttons = choiceButtons(parent, "mat", MATERIALS.map(function (m) { return m.name; }),
      function (b, i) {
        el("div", "face", b).style.background =
          "linear-gradient(135deg, rgba(255,255,255,0.16), rgba(0,0,0,0.4)), " + MATERIALS[i].color;
      },
      function (i) { setP("material", i); });
    ctl.material = function () {
      var k = R.materialOf(P);
      select(buttons, k);
      $("mname").textContent = MATERIALS[k].name;
      if (ctl.decay) ctl.decay(P.decay);
    };
    ctl.material(P.material);
  }

  // An object tile sets "shape" and then that object's default geometry; the
  // current object's tile does nothing.
  function objectTiles(parent) {
    var buttons = choiceButtons(parent, "tile", SHAPES.map(function (s) { return s.name; }),
      function (b, i) {
        b.title = SHAPES[i].desc;
        b.appendChild(icon(ICONS.SHAPES[i]));
      },
      function (i) {
        if (i === R.shapeOf(P)) return;
        setP("shape", i);
        setP("geo", SHAPES[i].def);
      });
    ctl.shape = function () {
      var sh = SHAPES[R.shapeOf(P)];
      select(buttons, R.shapeOf(P));
      relabel("geo", R.geoLabel(P));
      relabel("pos", R.posLabel(P));
      $("title").textContent = sh.name;
      $("info").textContent = sh.desc;
      if (ctl.geo) ctl.geo(P.geo);
    };
    ctl.shape(P.shape);
  }

  function exciterTiles(parent) {
    var buttons = choiceButtons(parent, "tile", R.EX_NAMES,
      function (b, i) { b.appendChild(icon(ICONS.EXCITERS[i])); },
      function (i) { setP("exciter", i); });
    ctl.exciter = function () {
      select(buttons, R.exciterOf(P));
      relabel("hard", R.hardLabel(P));
      if (ctl.hard) ctl.hard(P.hard);
    };
    ctl.exciter(P.exciter);
  }

  function fmtOf(id) {
    return function (v) { return R.text(id, v, P); };
  }

  function parseOf(id) {
    return function (t) { return R.parse(id, t, P); };
  }

  function sliderFor(parent, id, label) {
    hslider(parent, id, label, fmtOf(id),
      R.snaps(id) ? function (v) { return R.snap(id, v, P); } : null,
      function () { return R.resetValue(id, P); },
      parseOf(id),
      function () { return R.step(id, P); });
  }

  // Every control, in the order of the layout, each drawn once from P.
  function buildControls() {
    var bodies = A.BODIES.map(function (b) { return b.name; });
    R.layout(bodies).forEach(function (row) {
      var id = row[0], parent = $(row[1]), kind = row[2], label = row[3], extra = row[4];
      if (kind === "redraw") id.forEach(function (k) { ctl[k](P[k]); });
      else if (kind === "materials") materialButtons(parent);
      else if (kind === "objects") objectTiles(parent);
      else if (kind === "exciters") exciterTiles(parent);
      else if (kind === "slider") sliderFor(parent, id, label);
      else if (kind === "fader") fader(parent, id, label, extra, fmtOf(id), parseOf(id));
      else if (kind === "select") selectRow(parent, id, label, extra);
      else toggleRow(parent, id, label, extra[0], extra[1]);
    });
  }

  // ---- MIDI learn ----

  function ccOf(id) {
    return R.ccOf(ccMap, id);
  }

  // Asks the processor to learn, stop or clear id; its answer is the next "learn".
  function learnToggle(id) {
    A.send(R.learnMessage(id, learnId, ccMap));
  }

  function showLearn() {
    Object.keys(META).forEach(function (id) {
      var m = META[id], c = ccOf(id);
      m.box.classList.toggle("learn", id === learnId);
      m.cc.textContent = id === learnId ? "move a MIDI knob" : (c !== null ? "CC " + c : "");
    });
  }

  function onLearn(map, learning) {
    ccMap = map && typeof map === "object" ? map : {};
    learnId = typeof learning === "string" && learning !== "" ? learning : null;
    showLearn();
  }

  // ---- presets: the list, Save new, Init, files and Copy settings ----
  // Every name and text here comes from outside the page (files, the
  // processor, the host): it is set as text and attributes only.

  var userPresets = []; // the user's presets, in list order, as the processor keeps them
  var presetList = $("presets"), nameField = $("pname");
  var importTimer = null, copyTimer = null;

  // Sets every non-global parameter from vals (or its default) and tells the
  // processor the preset's name.
  function applyPreset(name, vals) {
    F.PRESET_IDS.forEach(function (id) { setP(id, F.valueIn(vals, id), true); });
    curPreset = name;
    setStrikeFromPos();
    drawPresets();
    save();
    A.send({ t: "presetName", name: name });
  }

  function storePresets() {
    A.send({ t: "userSave", list: userPresets });
  }

  function savePreset() {
    var name = F.saveName(nameField.value, userPresets.length);
    F.put(userPresets, name, F.snapshot(P));
    storePresets();
    curPreset = name;
    nameField.value = "";
    nameField.blur();
    drawPresets();
  }

  function deletePreset(i) {
    userPresets.splice(i, 1);
    storePresets();
    drawPresets();
  }

  // One row: icons, the name (ellipsised; the whole of it in the tooltip and
  // the accessible name), a delete mark for a user preset.
  function presetRow(row) {
    var e = el("div", "pre", presetList);
    e.setAttribute("data-key", row.user !== undefined ? "u" + row.user : "f" + row.name);
    e.tabIndex = 0;
    e.setAttribute("role", "button");
    e.setAttribute("aria-label", row.label);
    e.title = row.text;
    if (row.name !== "" && row.name === curPreset) e.classList.add("sel");
    e.appendChild(icon(ICONS.SHAPES[row.shape]));
    e.appendChild(icon(ICONS.EXCITERS[row.exciter]));
    el("span", "name", e, row.text);
    if (row.user !== undefined) {
      el("span", "x", e, "x").addEventListener("click", function (ev) {
        ev.stopPropagation();
        deletePreset(row.user);
      });
    }
    e.addEventListener("click", function () { applyPreset(row.name, row.p); });
    e.addEventListener("keydown", function (ev) {
      if (ev.key !== "Enter" && ev.key !== " ") return;
      ev.preventDefault();
      ev.stopPropagation();
      applyPreset(row.name, row.p);
    });
  }

  // Rebuilds the list where it was scrolled to; a focused row keeps the focus
  // (by its place among the user presets, or its factory name).
  function drawPresets() {
    var a = document.activeElement, column = presetList.parentNode, top = column.scrollTop;
    var key = a && a.parentNode === presetList ? a.getAttribute("data-key") : null;
    presetList.textContent = "";
    F.groups(userPresets).forEach(function (g) {
      el("h3", "grp", presetList, g.title);
      g.rows.forEach(presetRow);
    });
    column.scrollTop = top;
    if (key === null) return;
    var again = Array.prototype.find.call(presetList.children, function (e) { return e.getAttribute("data-key") === key; });
    if (again) again.focus({ preventScroll: true });
  }

  // Asks the editor to save a preset file under a suggested name.
  function download(name, obj) {
    A.send({ t: "export", name: name, text: F.fileText(obj) });
  }

  // Shows text on a button, and its own text again ms later.
  function flash(button, text, rest, ms, timer) {
    clearTimeout(timer);
    button.textContent = text;
    return setTimeout(function () { button.textContent = rest; }, ms);
  }

  function importDone(added) {
    storePresets();
    drawPresets();
    importTimer = flash($("pimport"), added ? "Imported " + added : "No presets found", "Import", 1600, importTimer);
  }

  function onImported(text) {
    importDone(F.importText(text, userPresets));
  }

  function onUser(list) {
    userPresets = Array.isArray(list) ? list : [];
    drawPresets();
  }

  function report() {
    return F.report({ P: P, curPreset: curPreset, lastNote: lastNote, viz: viz, loadPeak: loadPeak, rate: A.rate() });
  }

  function setupPresets() {
    $("psave").addEventListener("click", savePreset);
    // Keys typed into the name never reach the note keys; Enter saves (not
    // the Enter that ends an input method's composition).
    nameField.addEventListener("keydown", function (e) {
      e.stopPropagation();
      if (e.key !== "Enter" || e.isComposing) return;
      e.preventDefault();
      savePreset();
    });
    nameField.addEventListener("keyup", function (e) { e.stopPropagation(); });
    $("pinit").addEventListener("click", function () { applyPreset("", {}); });
    $("pimport").addEventListener("click", function () { A.send({ t: "import" }); });
    $("pexportFile").addEventListener("click", function () {
      var name = curPreset || nameField.value.trim() || "Untitled";
      download(F.fileName(name) + ".quorlith.json", F.presetFile([{ name: name, p: F.snapshot(P) }]));
    });
    $("pexportBank").addEventListener("click", function () {
      download("quorlith-bank.quorlith.json", F.presetFile(F.FACTORY.concat(userPresets)));
    });
  }

  function setupCopy() {
    var b = $("copy");
    b.addEventListener("click", function () {
      A.send({ t: "copy", text: report() });
      copyTimer = flash(b, "Copied", "Copy settings", 1200, copyTimer);
    });
  }

  // ---- sections ----

  function setupSections() {
    secState = R.storedSections(readStore(STORE_SECTIONS));
    Array.prototype.forEach.call(document.querySelectorAll("[data-sec]"), function (sec) {
      var id = sec.getAttribute("data-sec"), head = sec.querySelector("h2");
      if (!Object.prototype.hasOwnProperty.call(secState, id))
        secState[id] = sec.getAttribute("data-folded") === "true";
      head.tabIndex = 0;
      head.setAttribute("role", "button");
      function show() {
        sec.classList.toggle("collapsed", secState[id]);
        head.setAttribute("aria-expanded", String(!secState[id]));
      }
      function flip() {
        secState[id] = !secState[id];
        show();
        writeStore(STORE_SECTIONS, JSON.stringify(secState));
      }
      head.addEventListener("click", flip);
      head.addEventListener("keydown", function (e) {
        if (e.key !== "Enter" && e.key !== " ") return;
        e.preventDefault();
        e.stopPropagation();
        flip();
      });
      show();
    });
  }

  // ---- settings popover, help dialog and zoom ----

  var settings = $("settings"), setBtn = $("setBtn"), header = document.querySelector("header");

  function placeSettings() {
    settings.style.top = (header.getBoundingClientRect().bottom + 6) / uiScale + "px";
    settings.style.right = 12 / uiScale + "px";
  }

  function setSettings(on) {
    settings.hidden = !on;
    setBtn.setAttribute("aria-expanded", String(on));
    if (on) placeSettings();
  }

  function setupSettings() {
    setBtn.addEventListener("click", function () { setSettings(settings.hidden); });
    $("setClose").addEventListener("click", function () {
      setSettings(false);
      setBtn.focus();
    });
    // A press on the help dialog is the dialog's alone.
    document.addEventListener("pointerdown", function (e) {
      if (helpOpen || settings.hidden) return;
      if (!settings.contains(e.target) && !setBtn.contains(e.target)) setSettings(false);
    }, true);
    window.addEventListener("resize", function () { if (!settings.hidden) placeSettings(); });
  }

  var ZOOMED = ["header", "main", "footer", "#settings", "#help .card", "#start"];

  function applyScale() {
    ZOOMED.forEach(function (sel) {
      var e = document.querySelector(sel);
      if (e) e.style.zoom = String(uiScale);
    });
    header.style.paddingRight = 124 / uiScale + "px";
    $("sizeVal").textContent = Math.round(100 * uiScale) + "%";
    if (!settings.hidden) placeSettings();
    writeStore(STORE_SCALE, String(uiScale));
  }

  function setupZoom() {
    uiScale = R.storedScale(readStore(STORE_SCALE));
    applyScale();
    $("sizeDown").addEventListener("click", function () {
      uiScale = R.nextScale(uiScale, -0.1);
      applyScale();
    });
    $("sizeUp").addEventListener("click", function () {
      uiScale = R.nextScale(uiScale, 0.1);
      applyScale();
    });
  }

  // ---- help dialog, tooltips and the object description ----

  var TIP_VALUE = "Click to type a value";
  var TIP_PARTIALS = "Blue: where this object's partials lie. Gold: what is sounding. The pitch is the lowest partial.";
  // For the preset list: on the "x" of a user preset that stands in for an
  // edited built-in one.
  var TITLE_ALL = "Scales the incidental sounds to the right";

  function learnTip(cc) {
    return cc !== null ? "MIDI CC " + cc + " - right-click to clear" : "Right-click for MIDI learn";
  }

  var help = $("help");
  // While the dialog is open everything behind it is inert: no focus, no clicks.
  var BEHIND_HELP = ["header", ".sizer", "main", "footer", "#settings", "#start"];

  function setHelp(on) {
    helpOpen = on;
    help.hidden = !on;
    BEHIND_HELP.forEach(function (sel) {
      var e = document.querySelector(sel);
      if (e) e.inert = on;
    });
    $(on ? "helpClose" : "helpBtn").focus();
  }

  function helpFocusables() {
    return Array.prototype.filter.call(help.querySelectorAll("button, a[href]"), function (e) {
      return !e.disabled;
    });
  }

  // Tab and Shift+Tab go round the dialog's own controls.
  function keepTabInHelp(e) {
    var all = helpFocusables(), at = all.indexOf(document.activeElement);
    var next = e.shiftKey ? (at <= 0 ? all.length - 1 : at - 1) : (at < 0 || at === all.length - 1 ? 0 : at + 1);
    e.preventDefault();
    all[next].focus();
  }

  function setupHelp() {
    $("helpBtn").addEventListener("click", function () { setHelp(true); });
    $("helpClose").addEventListener("click", function () { setHelp(false); });
    // Only a click that both starts and ends on the darkened backdrop closes
    // it: a text selection dragged out of the card does not.
    var downOnBackdrop = false;
    help.addEventListener("pointerdown", function (e) { downOnBackdrop = e.target === help; });
    help.addEventListener("click", function (e) {
      if (e.target === help && downOnBackdrop) setHelp(false);
      downOnBackdrop = false;
    });
  }

  // The manual opens in the user's own browser: the editor writes and opens
  // it. The page stays where it is; the message passes the gate.
  function takeOverManualLink() {
    help.querySelector("a").addEventListener("click", function (e) {
      e.preventDefault();
      A.send({ t: "manual" });
    });
  }

  // Titles of the incidental faders; the page's own tooltip on every slider's
  // and fader's label (MIDI learn) and value text (typing).
  function setupTips() {
    META.inc.track.title = TITLE_ALL;
    R.INC.forEach(function (r) { META[r[0]].track.title = r[2]; });
    Object.keys(META).forEach(function (id) {
      var m = META[id], lab = m.name.parentNode;
      m.box.addEventListener("pointermove", function (e) {
        if (m.val.contains(e.target)) {
          if (editing !== id) showTip(e, TIP_VALUE);
        } else if (lab.contains(e.target)) {
          showTip(e, learnTip(ccOf(id)));
        }
      });
      m.box.addEventListener("pointerleave", hideTip);
    });
    tipOn($("spec"), function () { return TIP_PARTIALS; });
  }

  // The "?" beside the object's name shows and hides its description; the
  // object redraw keeps the text current.
  function setupAbout() {
    var about = $("about"), info = $("info");
    about.setAttribute("aria-label", "About this object");
    about.setAttribute("aria-expanded", "false");
    about.setAttribute("aria-controls", "info");
    about.addEventListener("click", function () {
      info.hidden = !info.hidden;
      about.classList.toggle("on", !info.hidden);
      about.setAttribute("aria-expanded", String(!info.hidden));
    });
  }

  // ---- keys ----

  // The one window key handler. Escape has one effect, chosen by the state
  // when the key went down: the help dialog, else the learn mark, else the
  // settings popover.
  function onKeyDown(e) {
    if (e.key === "Tab" && helpOpen) return keepTabInHelp(e);
    if (e.key !== "Escape") return;
    if (helpOpen) {
      setHelp(false);
    } else if (learnId !== null) {
      learnId = null; // the page's mark only: the processor keeps waiting
      showLearn();
    } else if (!settings.hidden) {
      var inside = settings.contains(document.activeElement);
      setSettings(false);
      if (inside) setBtn.focus();
    }
  }

  // ---- notes, keyboard and meters ----

  // The page plays notes of its own: the on-screen keys, the computer keys
  // (standalone program only), a press on the object picture, the space bar
  // as sustain, and Panic. It ends only the notes it started (held) and
  // lights the keys it plays at once; the ticks light the rest and feed the
  // read-outs and the meter. The rules that need no document are
  // quorlithKeys' (keys.js).
  var K = quorlithKeys();
  // True in the plug-in, whose host owns the computer keyboard.
  var IN_DAW = (function () {
    var init = window.__JUCE__ && window.__JUCE__.initialisationData;
    return !!(init && Array.isArray(init.inDaw) && init.inDaw[0] === true);
  })();
  var held = {}; // note -> true: started by the page and not yet ended
  var kbHeld = {}; // the held notes that computer keys started
  var kbChar = {}; // physical key (code) -> the character its press played
  var susHeld = false; // the page sent "sus" 1 and no 0 since
  var keyEls = {}; // note -> on-screen key
  var oct = 0, mouseNote = -1, objNote = -1; // lastNote, viz and loadPeak are with the page's state
  var mousePointer = null, objPointer = null; // the pointers that hold mouseNote and objNote
  var modV = 0, bendSemis = 0, meterV = 0, clipT = 0;
  var meterBar = $("meter"), meterWidth = -1;

  function noteOn(n, v) {
    v = K.curve(v, P.velCurve);
    held[n] = true;
    lastNote = n;
    send({ t: "on", n: n, v: v });
    if (keyEls[n]) keyEls[n].classList.add("on");
  }

  function noteOff(n, v) {
    if (!held[n]) return;
    delete held[n];
    delete kbHeld[n];
    send({ t: "off", n: n, v: v === undefined ? 0.5 : v });
    if (keyEls[n]) keyEls[n].classList.remove("on");
  }

  // An element's box in pointer pixels under the interface zoom.
  function pointerBox(e) {
    var r = e.getBoundingClientRect();
    var k = r.height > 0 ? R.pointerLength(r.height, e.offsetHeight, uiScale) / r.height : 1;
    return { left: r.left * k, top: r.top * k, width: r.width * k, height: r.height * k };
  }

  // Captures the pointer for target; a pointer that is already gone cannot be.
  function capture(target, e) {
    try {
      target.setPointerCapture(e.pointerId);
    } catch (err) {
      // its release has passed: the note ends with the pointer's other events
    }
  }

  // Ends a pointer's note on target (release, cancel or lost capture) and
  // suppresses the context menu there, whose appearance can swallow the release.
  function endsPointerNote(target, end) {
    ["pointerup", "pointercancel", "lostpointercapture"].forEach(function (t) { target.addEventListener(t, end); });
    target.addEventListener("contextmenu", function (e) { e.preventDefault(); });
  }

  // The topmost key under the pointer (a black key over its white neighbour)
  // with the raw velocity of the pointer's depth on it, or null.
  function keyAt(e) {
    var t = document.elementFromPoint(e.clientX, e.clientY);
    var n = t && t.getAttribute ? Number(t.getAttribute("data-n")) : NaN;
    if (keyEls[n] !== t) return null;
    var b = pointerBox(t);
    return { n: n, v: K.keyVelocity(e.clientY - b.top, b.height) };
  }

  // One pointer plays the keys at a time; a press by another takes its note over.
  function setupKeyboard() {
    var box = $("keys");
    K.keyboard().forEach(function (k) {
      var key = el("div", k.black ? "bk" : "wk", box);
      key.setAttribute("data-n", String(k.n));
      if (k.black) {
        key.style.left = k.left + "%";
        key.style.width = k.width + "%";
      }
      keyEls[k.n] = key;
    });
    box.addEventListener("pointerdown", function (e) {
      var k = keyAt(e);
      if (!k) return;
      noteOff(mouseNote); // a press by another pointer takes the note over
      capture(box, e);
      mouseNote = k.n;
      mousePointer = e.pointerId;
      noteOn(k.n, k.v);
    });
    box.addEventListener("pointermove", function (e) {
      if (mouseNote < 0 || e.pointerId !== mousePointer) return;
      var k = keyAt(e);
      if (!k || k.n === mouseNote) return; // off the keys the note keeps sounding
      noteOff(mouseNote);
      mouseNote = k.n;
      noteOn(k.n, k.v);
    });
    endsPointerNote(box, function (e) {
      if (e.pointerId !== mousePointer) return;
      noteOff(mouseNote); // nothing for -1
      mouseNote = -1;
      mousePointer = null;
    });
    if (IN_DAW) Array.prototype.forEach.call(document.querySelectorAll(".qwerty"), function (q) { q.hidden = true; });
    $("panic").addEventListener("click", function () { send({ t: "panic" }); });
  }

  // A press on the object picture strikes the object there with the last
  // note: the strike position goes out before the note.
  function setupObjectPress() {
    var c = $("obj");
    c.addEventListener("pointerdown", function (e) {
      var at = views.obj.pointAt(e.clientX, e.clientY); // backing pixels, as the pictures measure
      var p = at && K.objectPoint(at[0], at[1], 1, view);
      if (!p) return;
      var sh = SHAPES[R.shapeOf(P)];
      if (sh.id === "sphere") {
        var d = PIC.norm3(K.sphereDirection(p, view)), geoEff = core.clamp(P.geo + modV * sh.mod, 0, 1);
        S[0] = d[0];
        S[1] = d[1];
        S[2] = d[2];
        setP("pos", K.sphereStrikePos(PIC.squash(S, core.clamp(9 * geoEff, 0, 1))[0]));
      } else {
        setP("pos", K.flatStrikePos(p.d2));
      }
      noteOff(objNote); // a press by another pointer takes the note over
      capture(c, e);
      objNote = lastNote;
      objPointer = e.pointerId;
      noteOn(objNote, K.objectVelocity(p.d2));
    });
    endsPointerNote(c, function (e) {
      if (e.pointerId !== objPointer) return;
      noteOff(objNote); // nothing for -1
      objNote = -1;
      objPointer = null;
    });
    A.onViz(onViz);
  }

  // Computer keys, after the page controller's own keys (Escape). Presses are
  // skipped while the help dialog is open, releases never.
  function noteKeyDown(e) {
    var t = e.target;
    if (e.repeat || e.metaKey || e.ctrlKey || e.altKey || helpOpen || isField(t) || IN_DAW) return;
    var ch = String(e.key).toLowerCase();
    if (ch === " ") {
      if (t && t.closest && t.closest("button, select, [role=button], [role=slider]")) return;
      send({ t: "sus", v: 1 });
      susHeld = true;
      e.preventDefault();
      return;
    }
    var o = K.octaveAfter(ch, oct);
    if (o !== null) {
      oct = o;
      return;
    }
    var n = K.kbNote(ch, oct);
    if (n < 0) return;
    if (e.code) kbChar[e.code] = ch;
    noteOn(n, K.KB_VELOCITY);
    kbHeld[n] = true;
  }

  // A note key ends its semitone in every octave that the page holds, so a
  // note started before an octave change still ends. The key's character is
  // the one its press played (Shift may have changed it since).
  function noteKeyUp(e) {
    if (IN_DAW) return;
    var ch = e.code && Object.prototype.hasOwnProperty.call(kbChar, e.code) ? kbChar[e.code] : String(e.key).toLowerCase();
    delete kbChar[e.code];
    if (ch === " ") {
      if (susHeld || !isField(e.target)) endSustain();
      return;
    }
    K.kbNotes(ch).forEach(function (n) { noteOff(n); });
  }

  function isField(t) {
    return !!t && (t.tagName === "INPUT" || t.tagName === "TEXTAREA" || t.tagName === "SELECT");
  }

  function endSustain() {
    susHeld = false;
    send({ t: "sus", v: 0 });
  }

  // A window that loses the focus sees no key releases: its computer-key
  // notes and the page's own sustain end at once.
  function endComputerKeys() {
    Object.keys(kbHeld).forEach(function (n) { noteOff(Number(n)); });
    kbChar = {};
    if (susHeld) endSustain();
  }

  function setupNoteKeys() {
    window.addEventListener("keydown", noteKeyDown);
    window.addEventListener("keyup", noteKeyUp, true); // also releases that a text field keeps to itself
    window.addEventListener("blur", endComputerKeys);
    document.addEventListener("visibilitychange", function () { if (document.hidden) endComputerKeys(); });
    // After a click, space and the note keys play again.
    window.addEventListener("pointerup", function (e) {
      var b = e.target && e.target.closest ? e.target.closest("button, [role=button]") : null;
      if (b) b.blur();
    });
  }

  // The display snapshot of each tick: kept for the pictures; the header read-outs.
  function onViz(d) {
    if (!Array.isArray(d)) return;
    viz = d;
    if (d[4] > loadPeak) loadPeak = d[4];
    var r = K.readouts(d), v = $("pillVoices").querySelectorAll("b");
    v[0].textContent = r.voices;
    v[1].textContent = r.modes;
    $("pillLoad").querySelector("b").textContent = r.load;
  }

  function onTick(m) {
    if (Math.abs(m.mod - modV) > 1e-4) {
      modV = m.mod;
      tableDirty = true;
    }
    if (typeof m.bend === "number") bendSemis = m.bend;
    var sounding = {};
    if (Array.isArray(m.held)) m.held.forEach(function (n) { sounding[n] = true; });
    Object.keys(keyEls).forEach(function (n) { keyEls[n].classList.toggle("on", !!(held[n] || sounding[n])); });
    if (m.note >= 0) lastNote = m.note;
  }

  // Once per animation frame: the held peak of the last tick's level.
  function drawMeter(now) {
    var pk = A.level();
    meterV = K.meterFall(meterV, pk);
    if (K.clips(pk)) clipT = now + K.CLIP_MS;
    var w = K.meterWidth(meterV);
    if (w !== meterWidth) meterBar.style.width = (meterWidth = w) + "%";
    meterBar.classList.toggle("clip", now < clipT);
  }

  // ---- the two pictures: the object view and the partials view ----

  var PIC = quorlithPictures(core, shapes);
  var views = null; // quorlithDraw's views over the canvases "obj" and "spec"
  var view = null; // projection of the latest object frame (the object press reads it)
  var S = null; // strike direction, a unit vector, set in place
  var table = null; // display mode table; null until the first rebuild
  var geoEff = 0; // geometry plus modulation wheel, 0..1

  // The display table from the page's values: at start-up and at each frame
  // that finds it dirty. The "tab" message stays inside the page (the bridge drops it).
  function rebuild() {
    var k = R.shapeOf(P), sh = SHAPES[k], mt = MATERIALS[R.materialOf(P)], ex = R.exciterOf(P);
    geoEff = core.clamp(P.geo + modV * sh.mod, 0, 1);
    table = shapes.build({
      shape: k, geo: geoEff, pos: P.pos, tune: P.tune >= 0.5, imperf: P.imperf,
      rho: ex === 0 ? 0.45 - 0.37 * P.hard : (ex === 1 ? 0.22 - 0.16 * P.hard : 0.25),
      bright: mt.bright, grain: mt.grain
    });
    send({ t: "tab", ratio: table.ratio, gi: table.gi, gl: table.gl, gr: table.gr, strange: table.strange });
    tableDirty = false;
  }

  // S from the strike position (at start-up and when a preset is applied).
  function setStrikeFromPos() {
    if (views) views.model.setStrikeFromPos(P.pos);
  }

  // The animation-frame loop: at most one rebuild per frame, both pictures,
  // the meter. The next frame is asked for even if a step throws, so one bad
  // frame does not stop the pictures and the meter for good.
  function frame(now) {
    try {
      if (tableDirty) rebuild();
      views.drawObj(now, table, SHAPES[R.shapeOf(P)].id, geoEff, P.pos, viz);
      views.drawSpec(table, viz, lastNote, bendSemis);
      drawMeter(now);
    } finally {
      requestAnimationFrame(frame);
    }
  }

  function setupViews() {
    var D = quorlithDraw(PIC, function (drawn, layout) { return R.pointerLength(drawn, layout, uiScale); });
    views = new D.Views($("obj"), $("spec"), $("pitch"));
    view = views.view;
    S = views.S;
    setStrikeFromPos();
  }

  // ---- start-up ----

  // In this order, all before the first user event; nothing is sent before
  // "ready", so the stored values are never pushed to the processor. The
  // presets column, the keyboard, the views and the help texts set themselves
  // up at the marked places.
  function start() {
    var stored = R.storedParams(readStore(STORE_PARAMS));
    Object.keys(PARAMS).forEach(function (id) {
      P[id] = Object.prototype.hasOwnProperty.call(stored, id) ? stored[id] : PARAMS[id][2];
    });
    buildControls();
    setupPresets();
    setupKeyboard();
    setupNoteKeys();
    setupCopy();
    setupViews();
    setupObjectPress();
    setupHelp();
    setupTips();
    setupAbout();
    setupZoom();
    setupSettings();
    setupSections();
    showLearn();
    drawPresets();
    rebuild();
    requestAnimationFrame(frame);
    window.addEventListener("keydown", onKeyDown);

    $("start").hidden = true;
    var midi = $("pillMidi");
    midi.querySelector(".dot").classList.add("on");
    midi.querySelector("b").textContent = "from the host";
    A.onState(applyExternal);
    A.onLearn(onLearn);
    A.onUser(onUser);
    A.onImported(onImported);
    A.onTick(onTick);
    takeOverManualLink();
    started = true;
    A.start();
  }

  start();
})();

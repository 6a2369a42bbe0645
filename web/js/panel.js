// The controls: sliders, faders, selects, switches, the material swatches and
// the object and exciter tiles, each drawn from the page's P and setting it;
// the value editor; the MIDI-learn marks. The rules that need no document
// (texts, typed values, steps, the layout) are quorlithControls' (controls.js).
function quorlithPanel(page) {
  "use strict";

  var R = page.R, A = page.A, P = page.P, ctl = page.ctl, META = page.META;
  var $ = page.$, el = page.el, icon = page.icon, setP = page.setP, setNorm = page.setNorm;
  var MATERIALS = page.core.MATERIALS, SHAPES = page.shapes.SHAPES, ICONS = page.ICONS;
  var ccMap = {}, learnId = null; // the processor's MIDI-learn view

  // ---- sliders and faders ----

  function labelBox(parent, text) {
    var lab = el("div", "lab", parent);
    return { lab: lab, name: el("span", "", lab, text), cc: el("span", "cc", lab) };
  }

  // Shows v on the value text (unless it is being edited) and as the track's value.
  function showValue(id, v) {
    var m = META[id], text = m.fmt(v);
    if (page.editing !== id) m.val.textContent = text;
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
      var len = vertical ? R.pointerLength(box.height, track.offsetHeight, page.uiScale)
        : R.pointerLength(box.width, track.offsetWidth, page.uiScale);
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
    if (page.editing !== null) return;
    var m = META[id], old = m.val.textContent, done = false;
    var input = el("input");
    input.type = "text";
    input.value = old;
    input.setAttribute("aria-label", m.built + " value");
    input.spellcheck = false;
    page.editing = id;
    m.val.textContent = "";
    m.val.appendChild(input);

    function finish(commit) {
      if (done) return;
      done = true;
      var v = commit ? m.parse(input.value) : NaN;
      page.editing = null;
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
  function build() {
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

  // Takes the learn mark off (the page's mark only: the processor keeps
  // waiting). False when there was none.
  function dropLearnMark() {
    if (learnId === null) return false;
    learnId = null;
    showLearn();
    return true;
  }

  return {
    build: build, showLearn: showLearn, onLearn: onLearn, ccOf: ccOf, dropLearnMark: dropLearnMark,
    learning: function () { return learnId; }
  };
}

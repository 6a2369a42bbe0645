// The notes the page plays of its own: the on-screen keys, the computer keys
// (standalone program only), a press on the object picture, the space bar as
// sustain, and Panic. It ends only the notes it started (held) and lights the
// keys it plays at once; the ticks light the rest and feed the read-outs. The
// rules that need no document are quorlithKeys' (keys.js).
function quorlithPlaying(page, K, pictures) {
  "use strict";

  var R = page.R, A = page.A, P = page.P, core = page.core, SHAPES = page.shapes.SHAPES;
  var $ = page.$, el = page.el, send = page.send, PIC = pictures.PIC;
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
  var oct = 0, mouseNote = -1, objNote = -1;
  var mousePointer = null, objPointer = null; // the pointers that hold mouseNote and objNote

  function noteOn(n, v) {
    v = K.curve(v, P.velCurve);
    held[n] = true;
    page.lastNote = n;
    send({ t: "on", n: n, v: v });
    if (keyEls[n]) keyEls[n].classList.add("on");
    page.picturesChanged();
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
    var k = r.height > 0 ? R.pointerLength(r.height, e.offsetHeight, page.uiScale) / r.height : 1;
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
      var views = pictures.views(), view = views.view, S = views.S;
      var at = views.obj.pointAt(e.clientX, e.clientY); // backing pixels, as the pictures measure
      var p = at && K.objectPoint(at[0], at[1], 1, view);
      if (!p) return;
      var sh = SHAPES[R.shapeOf(P)];
      if (sh.id === "sphere") {
        var d = PIC.norm3(K.sphereDirection(p, view)), geoEff = core.clamp(P.geo + page.modV * sh.mod, 0, 1);
        S[0] = d[0];
        S[1] = d[1];
        S[2] = d[2];
        page.setP("pos", K.sphereStrikePos(PIC.squash(S, core.clamp(9 * geoEff, 0, 1))[0]));
      } else {
        page.setP("pos", K.flatStrikePos(p.d2));
      }
      noteOff(objNote); // a press by another pointer takes the note over
      capture(c, e);
      objNote = page.lastNote;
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
    if (e.repeat || e.metaKey || e.ctrlKey || e.altKey || page.helpOpen || isField(t) || IN_DAW) return;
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

  // The display snapshot of each tick: kept for the pictures; the header
  // read-outs at most every READOUT_MS, showing the latest snapshot. Numbers
  // that changed 30 times a second could not be read, and each change costs
  // the page a layout and a repaint of the header.
  var READOUT_MS = 250;
  var readoutAt = -Infinity, readoutTimer = 0;
  function onViz(d) {
    if (!Array.isArray(d)) return;
    page.viz = d;
    if (d[4] > page.loadPeak) page.loadPeak = d[4];
    if (readoutTimer) return;
    var wait = readoutAt + READOUT_MS - performance.now();
    if (wait > 0) readoutTimer = setTimeout(writeReadouts, wait);
    else writeReadouts();
  }

  function writeReadouts() {
    readoutTimer = 0;
    readoutAt = performance.now();
    var r = K.readouts(page.viz), v = $("pillVoices").querySelectorAll("b");
    page.setText(v[0], r.voices);
    page.setText(v[1], r.modes);
    page.setText($("pillLoad").querySelector("b"), r.load);
  }

  function onTick(m) {
    if (Math.abs(m.mod - page.modV) > 1e-4) {
      page.modV = m.mod;
      page.tableDirty = true;
    }
    if (typeof m.bend === "number") page.bendSemis = m.bend;
    var sounding = {};
    if (Array.isArray(m.held)) m.held.forEach(function (n) { sounding[n] = true; });
    Object.keys(keyEls).forEach(function (n) { keyEls[n].classList.toggle("on", !!(held[n] || sounding[n])); });
    if (m.note >= 0) page.lastNote = m.note;
    page.ticks++;
    page.picturesChanged();
  }

  return {
    setupKeyboard: setupKeyboard, setupNoteKeys: setupNoteKeys, setupObjectPress: setupObjectPress, onTick: onTick
  };
}

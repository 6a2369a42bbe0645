// What frames the controls: the folding sections, the settings popover, the
// interface zoom and how the page fits the window, the help dialog with the
// manual link, the tooltips and the object's description.
function quorlithDialogs(page, panel) {
  "use strict";

  var R = page.R, A = page.A, META = page.META, $ = page.$, FIT = quorlithFitting();
  var STORE_SCALE = "quorlith-scale", STORE_SECTIONS = "quorlith-sections-2";
  var secState = {}; // section id -> folded

  // ---- sections ----

  function setupSections() {
    secState = R.storedSections(page.readStore(STORE_SECTIONS));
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
        page.writeStore(STORE_SECTIONS, JSON.stringify(secState));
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

  // ---- settings popover and zoom ----

  var settings = $("settings"), setBtn = $("setBtn"), header = document.querySelector("header");

  // Just below the header and inside the window, in the popover's own
  // (zoomed) pixels. The header's height is read in its own pixels: how
  // getBoundingClientRect reports a zoomed box differs between engines.
  function placeSettings() {
    var top = header.offsetHeight * page.uiScale + 6;
    settings.style.top = top / page.uiScale + "px";
    settings.style.right = 12 / page.uiScale + "px";
    settings.style.maxHeight = Math.max(0, window.innerHeight - top - 12) / page.uiScale + "px";
  }

  function setSettings(on) {
    settings.hidden = !on;
    setBtn.setAttribute("aria-expanded", String(on));
    if (on) placeSettings();
  }

  // Escape on an open popover: closed, and the focus back on its button if
  // it was inside.
  function escapeSettings() {
    if (settings.hidden) return;
    var inside = settings.contains(document.activeElement);
    setSettings(false);
    if (inside) setBtn.focus();
  }

  function setupSettings() {
    setBtn.addEventListener("click", function () { setSettings(settings.hidden); });
    $("setClose").addEventListener("click", function () {
      setSettings(false);
      setBtn.focus();
    });
    // A press on the help dialog is the dialog's alone.
    document.addEventListener("pointerdown", function (e) {
      if (page.helpOpen || settings.hidden) return;
      if (!settings.contains(e.target) && !setBtn.contains(e.target)) setSettings(false);
    }, true);
    window.addEventListener("resize", function () { if (!settings.hidden) placeSettings(); });
  }

  var ZOOMED = ["header", "main", "footer", "#settings", "#help .card", "#start"];

  function applyScale() {
    ZOOMED.forEach(function (sel) {
      var e = document.querySelector(sel);
      if (e) e.style.zoom = String(page.uiScale);
    });
    header.style.paddingRight = 124 / page.uiScale + "px";
    $("sizeVal").textContent = Math.round(100 * page.uiScale) + "%";
    if (!settings.hidden) placeSettings();
    page.writeStore(STORE_SCALE, String(page.uiScale));
    page.picturesChanged();
  }

  function setupZoom() {
    page.uiScale = R.storedScale(page.readStore(STORE_SCALE));
    applyScale();
    $("sizeDown").addEventListener("click", function () {
      page.uiScale = R.nextScale(page.uiScale, -0.1);
      applyScale();
    });
    $("sizeUp").addEventListener("click", function () {
      page.uiScale = R.nextScale(page.uiScale, 0.1);
      applyScale();
    });
  }

  // The parts whose width decides what gives way (fitting.js); each carries its classes.
  var FITTED = { page: "main", header: "header", work: ".work", footer: "footer" };

  // Sets each part's classes from its content width in its own pixels, which
  // the window's size and the zoom both change.
  function fit() {
    FIT.PARTS.forEach(function (part) {
      var e = document.querySelector(FITTED[part]), s = getComputedStyle(e);
      var width = e.clientWidth - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight);
      FIT.classes(part, width).forEach(function (c) { e.classList.toggle(c[0], c[1]); });
    });
  }

  function setupFitting() {
    fit();
    var watch = new ResizeObserver(fit);
    FIT.PARTS.forEach(function (part) { watch.observe(document.querySelector(FITTED[part])); });
  }

  // ---- help dialog, tooltips and the object description ----

  var TIP_VALUE = "Click to type a value";
  var TIP_PARTIALS = "Blue: where this object's partials lie. Gold: what is sounding. The pitch is the lowest partial.";
  var TITLE_ALL = "Scales the incidental sounds to the right";

  function learnTip(cc) {
    return cc !== null ? "MIDI CC " + cc + " - right-click to clear" : "Right-click for MIDI learn";
  }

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

  var help = $("help");
  // While the dialog is open everything behind it is inert: no focus, no clicks.
  var BEHIND_HELP = ["header", ".sizer", "main", "footer", "#settings", "#start"];

  function setHelp(on) {
    page.helpOpen = on;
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
  // it. The page stays where it is; the message passes the gate. When the
  // editor says that it failed, a note under the link says so and gives the
  // file's path (text, selectable) to open by hand.
  var manualNote = $("manualNote");

  function takeOverManualLink() {
    help.querySelector("a").addEventListener("click", function (e) {
      e.preventDefault();
      manualNote.hidden = true;
      A.send({ t: "manual" });
    });
    A.onManualFailed(function (path) {
      manualNote.textContent = "";
      if (typeof path === "string" && path !== "") {
        page.el("span", "", manualNote, "Your web browser could not be opened. The manual is saved here:");
        page.el("span", "path", manualNote, path);
      } else {
        page.el("span", "", manualNote, "The manual could not be saved for your web browser.");
      }
      manualNote.hidden = false;
    });
  }

  // Titles of the incidental faders; the page's own tooltip on every slider's
  // and fader's label (MIDI learn) and value text (typing). A right-click
  // (learn) takes the tooltip away, and the label of the control that waits
  // for a controller shows none: its hint is under the name.
  function setupTips() {
    META.inc.track.title = TITLE_ALL;
    R.INC.forEach(function (r) { META[r[0]].track.title = r[2]; });
    Object.keys(META).forEach(function (id) {
      var m = META[id], lab = m.name.parentNode;
      m.box.addEventListener("pointermove", function (e) {
        if (m.val.contains(e.target)) {
          if (page.editing !== id) showTip(e, TIP_VALUE);
        } else if (lab.contains(e.target)) {
          if (panel.learning() === id) hideTip();
          else showTip(e, learnTip(panel.ccOf(id)));
        }
      });
      m.box.addEventListener("pointerleave", hideTip);
      m.box.addEventListener("contextmenu", hideTip);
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

  return {
    setupSections: setupSections, setupSettings: setupSettings, setupZoom: setupZoom, setupFitting: setupFitting,
    setupHelp: setupHelp,
    setupTips: setupTips, setupAbout: setupAbout, takeOverManualLink: takeOverManualLink,
    setHelp: setHelp, keepTabInHelp: keepTabInHelp, escapeSettings: escapeSettings
  };
}

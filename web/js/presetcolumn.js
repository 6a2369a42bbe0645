// The presets column: the list, Save new, Init, preset files, and the
// settings report that Copy settings puts on the clipboard. The rules that
// need no document (the list's groups, names, files, the report) are
// quorlithPresetFiles' (presetfiles.js). Every name and text here comes from
// outside the page (files, the processor, the host): it is set as text and
// attributes only.
function quorlithPresetColumn(page, F, setStrikeFromPos) {
  "use strict";

  var A = page.A, P = page.P, ICONS = page.ICONS;
  var $ = page.$, el = page.el, icon = page.icon;
  var userPresets = []; // the user's presets, in list order, as the processor keeps them
  var presetList = $("presets"), nameField = $("pname");
  var importTimer = null, copyTimer = null;

  // Sets every non-global parameter from vals (or its default) and tells the
  // processor the preset's name.
  function applyPreset(name, vals) {
    F.PRESET_IDS.forEach(function (id) { page.setP(id, F.valueIn(vals, id), true); });
    page.curPreset = name;
    setStrikeFromPos();
    draw();
    page.save();
    A.send({ t: "presetName", name: name });
  }

  function storePresets() {
    A.send({ t: "userSave", list: userPresets });
  }

  // The new preset becomes the current one, for the processor too: a page
  // loaded later (the window opened again) marks it.
  function savePreset() {
    var name = F.saveName(nameField.value, userPresets.length);
    F.put(userPresets, name, F.snapshot(P));
    storePresets();
    page.curPreset = name;
    A.send({ t: "presetName", name: name });
    nameField.value = "";
    nameField.blur();
    draw();
  }

  function deletePreset(i) {
    userPresets.splice(i, 1);
    storePresets();
    draw();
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
    if (row.name !== "" && row.name === page.curPreset) e.classList.add("sel");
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
  function draw() {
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

  // The name that came with a "state": marked in the list.
  function named(name) {
    if (typeof name === "string" && name !== page.curPreset) {
      page.curPreset = name;
      draw();
    }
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
    draw();
    importTimer = flash($("pimport"), added ? "Imported " + added : "No presets found", "Import", 1600, importTimer);
  }

  function onImported(text) {
    importDone(F.importText(text, userPresets));
  }

  function onUser(list) {
    userPresets = Array.isArray(list) ? list : [];
    draw();
  }

  function report() {
    return F.report({
      P: P, curPreset: page.curPreset, lastNote: page.lastNote, viz: page.viz, loadPeak: page.loadPeak, rate: A.rate()
    });
  }

  function setup() {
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
      var name = page.curPreset || nameField.value.trim() || "Untitled";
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

  return {
    setup: setup, setupCopy: setupCopy, draw: draw, named: named, onUser: onUser, onImported: onImported
  };
}

// The presets column: the list, Save new, Init, preset files, the notice of
// what went wrong with the per-user files, and the settings report that Copy
// settings puts on the clipboard. The rules that need no document (the list's
// groups, names, files, the report) are quorlithPresetFiles' (presetfiles.js),
// the notice's sentences quorlithFileNotices' (filenotices.js). Every name and
// text here comes from outside the page (files, the processor, the host): it
// is set as text and attributes only.
//
// The processor owns the user presets: each save sends the whole list with
// what this one action changed ("changed": indices of the presets it put,
// "removed": the presets it deleted), the processor merges that into the file
// as other instances left it and answers with what is stored, which the list
// then shows.
function quorlithPresetColumn(page, F, N, setStrikeFromPos) {
  "use strict";

  var A = page.A, P = page.P, ICONS = page.ICONS;
  var $ = page.$, el = page.el, icon = page.icon;
  var userPresets = []; // the user's presets, in list order, as the processor keeps them
  var received = false; // the processor's list has arrived: saves may be sent
  var maxBytes = Infinity; // the largest list a save may carry (UTF-8 bytes of its JSON text)
  var problems = { user: [], learn: [], page: [] }; // what the notice says, by where it came from
  var presetList = $("presets"), nameField = $("pname"), noticeBox = $("pnotice");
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

  function utf8Bytes(text) {
    return new TextEncoder().encode(text).length;
  }

  // Runs one action on the list and saves it: change(list) changes the list
  // and returns {changed, removed}. Before the processor's list has arrived,
  // or when the message would be too large to carry, nothing is sent, the
  // list stays as stored and the notice says why. True when sent.
  function edit(change) {
    if (!received) return refuse("notYet");
    var stored = JSON.stringify(userPresets);
    var c = change(userPresets);
    if (utf8Bytes(JSON.stringify(userPresets)) + utf8Bytes(JSON.stringify(c.removed)) > maxBytes) {
      userPresets = JSON.parse(stored);
      return refuse("tooLarge");
    }
    problems.page = [];
    drawNotice();
    A.send({ t: "userSave", list: userPresets, changed: c.changed, removed: c.removed });
    return true;
  }

  function refuse(why) {
    problems.page = [{ file: "UserPresets.json", problem: "notSaved", why: why }];
    drawNotice();
    return false;
  }

  // The new preset becomes the current one, for the processor too: a page
  // loaded later (the window opened again) marks it.
  function savePreset() {
    var name = F.saveName(nameField.value, userPresets.length);
    var sent = edit(function (list) { return { changed: [F.put(list, name, F.snapshot(P))], removed: [] }; });
    if (sent) {
      page.curPreset = name;
      A.send({ t: "presetName", name: name });
      nameField.value = "";
    }
    nameField.blur();
    draw();
  }

  function deletePreset(i) {
    edit(function (list) { return { changed: [], removed: list.splice(i, 1) }; });
    draw();
  }

  // One line per problem of the two files, and the page's own refusal.
  function drawNotice() {
    var lines = N.lines(problems.user.concat(problems.learn, problems.page));
    noticeBox.textContent = "";
    lines.forEach(function (t) { el("p", "", noticeBox, t); });
    noticeBox.hidden = lines.length === 0;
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

  // One imported file: its presets merged into the list and saved (also when
  // it held none), the count on the Import button.
  function onImported(text) {
    var added = 0;
    var sent = edit(function (list) {
      var changed = [];
      added = F.importText(text, list, changed);
      return { changed: changed, removed: [] };
    });
    draw();
    var label = !sent ? "Not saved" : (added ? "Imported " + added : "No presets found");
    importTimer = flash($("pimport"), label, "Import", 1600, importTimer);
  }

  // The processor's list, what it says about the preset file, and the
  // largest list a save may carry.
  function onUser(list, fileProblems, bytes) {
    received = true;
    userPresets = Array.isArray(list) ? list : [];
    problems.user = Array.isArray(fileProblems) ? fileProblems : [];
    maxBytes = typeof bytes === "number" && bytes > 0 ? bytes : Infinity;
    problems.page = problems.page.filter(function (p) { return p.why !== "notYet"; });
    drawNotice();
    draw();
  }

  // What the processor says about the MIDI-learn file.
  function onLearnProblems(fileProblems) {
    problems.learn = Array.isArray(fileProblems) ? fileProblems : [];
    drawNotice();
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
    setup: setup, setupCopy: setupCopy, draw: draw, named: named, onUser: onUser, onImported: onImported,
    onLearnProblems: onLearnProblems
  };
}

// The page's controller. It makes the page's shared state (page.js), starts
// its parts in order and hands them the processor's messages: the controls
// (panel.js), the presets column (presetcolumn.js), the pictures' frame loop
// (frameloop.js), the notes and keyboard (playing.js) and what frames them
// (dialogs.js). The processor's "state" is applied without echoing it.
(function () {
  "use strict";

  var core = quorlithCore();
  var shapes = quorlithShapes(core, QUORLITH_TABLES);
  var R = quorlithControls(core, shapes);
  var K = quorlithKeys();
  var A = QuorlithAudio;
  var F = quorlithPresetFiles(core, shapes, R, QUORLITH_PRESETS, A.BODIES.map(function (b) { return b.name; }));
  var page = quorlithPage(A, core, shapes, R, quorlithIcons());
  var panel = quorlithPanel(page);
  var pictures = quorlithFrameLoop(page, K);
  var presets = quorlithPresetColumn(page, F, quorlithFileNotices(), pictures.setStrikeFromPos);
  var playing = quorlithPlaying(page, K, pictures);
  var dialogs = quorlithDialogs(page, panel);

  // The bridge's "state" callback: the values quietly, then the preset's name.
  function applyExternal(vals, name) {
    page.applyState(vals);
    presets.named(name);
  }

  // The bridge's "learn" callback: the controls' marks, then what the
  // processor says about the learn file, in the presets column's notice.
  function onLearn(map, learning, problems) {
    panel.onLearn(map, learning);
    presets.onLearnProblems(problems);
  }

  // The one window key handler. Escape has one effect, chosen by the state
  // when the key went down: the help dialog, else the learn mark, else the
  // settings popover.
  function onKeyDown(e) {
    if (e.key === "Tab" && page.helpOpen) return dialogs.keepTabInHelp(e);
    if (e.key !== "Escape") return;
    if (page.helpOpen) dialogs.setHelp(false);
    else if (!panel.dropLearnMark()) dialogs.escapeSettings();
  }

  // In this order, all before the first user event; nothing is sent before
  // "ready", so the stored values are never pushed to the processor.
  function start() {
    page.loadStored();
    panel.build();
    presets.setup();
    playing.setupKeyboard();
    playing.setupNoteKeys();
    presets.setupCopy();
    pictures.setup();
    playing.setupObjectPress();
    dialogs.setupHelp();
    dialogs.setupTips();
    dialogs.setupAbout();
    dialogs.setupZoom();
    dialogs.setupFitting();
    dialogs.setupSettings();
    dialogs.setupSections();
    panel.showLearn();
    presets.draw();
    pictures.start();
    window.addEventListener("keydown", onKeyDown);

    page.$("start").hidden = true;
    var midi = page.$("pillMidi");
    midi.querySelector(".dot").classList.add("on");
    midi.querySelector("b").textContent = "from the host";
    A.onState(applyExternal);
    A.onLearn(onLearn);
    A.onUser(presets.onUser);
    A.onImported(presets.onImported);
    A.onTick(playing.onTick);
    dialogs.takeOverManualLink();
    page.started = true;
    A.start();
  }

  start();
})();

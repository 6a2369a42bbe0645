// How the page fits a small room: which parts of the layout give way when the
// page, its header, its work column or its footer is narrower than a width.
// Widths are the part's content width in its own pixels (the window's width
// divided by the interface zoom, less its borders and padding), which a media
// query cannot see under CSS zoom. style.css says what each class changes.
function quorlithFitting() {
  "use strict";

  // part -> [class, set below this width], widest first.
  var STEPS = {
    // Two columns: the side column below the presets.
    page: [["fit-two-columns", 1181]],
    // The sub-title goes first, then the gaps and the logo's spacing narrow.
    header: [["fit-no-sub", 700], ["fit-tight", 560]],
    // The two views one above the other (each label row on one line); the
    // object tiles in rows of four, then two (never one left alone).
    work: [["fit-stacked-views", 500], ["fit-tiles-4", 714], ["fit-tiles-2", 354]],
    // The keyboard's head row keeps the computer keys and the level.
    footer: [["fit-no-click-hint", 940]]
  };

  // For a part of the given width: every class of the part with whether it is set.
  function classes(part, width) {
    return (STEPS[part] || []).map(function (s) { return [s[0], width < s[1]]; });
  }

  return { PARTS: Object.keys(STEPS), classes: classes };
}
if (typeof module !== "undefined" && module.exports) module.exports = quorlithFitting;

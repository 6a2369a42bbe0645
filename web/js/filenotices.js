// What the page tells the user about the two per-user files (the user
// presets and the MIDI-learn map): one sentence per problem that the
// processor reports with "user" and "learn", or that the page meets itself
// before it sends a save. A problem is {file, problem, why, path}:
//   "unreadable"  the file could not be read (why: "denied", "damaged",
//                 "tooLarge"); it is left as it is until the next save
//   "kept"        an unreadable file was moved aside, to path
//   "notSaved"    the last save did not happen (why: a write error's name,
//                 "notYet" or "tooLarge")
// The texts name files and paths from outside the page: they are shown as
// text only.
function quorlithFileNotices() {
  "use strict";

  var UNREADABLE = { denied: "no permission to read it", damaged: "it is damaged", tooLarge: "it is too large" };
  var NOT_SAVED = {
    readOnly: "the file is read-only",
    notAFile: "a folder has the file's name",
    folder: "its folder cannot be written",
    full: "the disk is full",
    busy: "another program kept the file locked",
    tooLarge: "the list would be too large",
    notYet: "your presets have not arrived yet"
  };
  // What each file holds, as the start of a "not saved" sentence.
  var SUBJECT = { "UserPresets.json": "Presets", "MidiLearn.json": "MIDI learn" };

  function own(table, key) {
    return typeof key === "string" && Object.prototype.hasOwnProperty.call(table, key) ? table[key] : null;
  }

  function text(p) {
    if (p === null || typeof p !== "object") return "";
    var file = typeof p.file === "string" ? p.file : "A file";
    var path = typeof p.path === "string" ? p.path : "";
    if (p.problem === "unreadable")
      return file + " could not be read (" + (own(UNREADABLE, p.why) || "it is damaged") +
        "). It will be kept under a new name at the next save.";
    if (p.problem === "kept") return file + " could not be read. It was kept as " + path + ".";
    if (p.problem === "notSaved") {
      var subject = own(SUBJECT, file) || file;
      var shown = file === "UserPresets.json" && p.why !== "notYet" ? " The list shows what is stored." : "";
      return subject + " not saved: " + (own(NOT_SAVED, p.why) || "the file could not be written") + "." + shown;
    }
    return "";
  }

  // The sentences of a list of problems, in order, without empty ones.
  function lines(problems) {
    return (Array.isArray(problems) ? problems : []).map(text).filter(function (t) { return t !== ""; });
  }

  return { text: text, lines: lines };
}
if (typeof module !== "undefined" && module.exports) module.exports = quorlithFileNotices;

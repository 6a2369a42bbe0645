// The line icons of the object and exciter tiles (and the preset rows): each
// icon is a list of SVG shapes [tag, attributes] on a 40 x 40 view box, drawn
// with the current text colour.
function quorlithIcons() {
  "use strict";

  function c(cx, cy, r) { return ["circle", { cx: cx, cy: cy, r: r }]; }
  function e(rx, ry) { return ["ellipse", { cx: 20, cy: 20, rx: rx, ry: ry }]; }
  function p(d) { return ["path", { d: d }]; }

  // In SHAPES order.
  var SHAPES = [
    [c(20, 20, 13), e(13, 5), e(5, 13)],
    [c(20, 20, 13), c(20, 20, 8.5), c(20, 20, 4)],
    [e(16, 10), p("M12 19 Q20 25 28 19"), p("M14.5 21 Q20 16 25.5 21")],
    [p("M14 30 C4 30 6 12 15 14 C22 16 20 8 26 7 C33 6 35 14 30 16 C26 18 27 26 22 30 Z"),
      p("M26 7 C24 14 20 20 22 30")],
    [p("M6 20 C6 10 16 12 20 20 C24 28 34 30 34 20 C34 10 24 12 20 20 C16 28 6 30 6 20 Z"),
      p("M9 17 C12 13 16 15 19 19")],
    [["polygon", { points: "20,7 24,14 32.1,14 28.1,21 32.1,28 24,28 20,35 16,28 7.9,28 11.9,21 7.9,14 16,14" }]],
    [c(20, 20, 14), p("M8 13 Q20 21 32 13"), p("M8 27 Q20 19 32 27"), p("M13 8 Q21 20 13 32"),
      p("M27 8 Q19 20 27 32")],
    [p("M5 14 H35"), p("M5 20 H15 M25 20 H35"), p("M5 26 H8.3 M11.7 26 H15 M25 26 H28.3 M31.7 26 H35")]
  ];

  // Mallet, Pluck, Bow.
  var EXCITERS = [
    [p("M9 31 L25 15"), ["ellipse", { cx: 28, cy: 12, rx: 6, ry: 4.5, transform: "rotate(-45 28 12)" }]],
    [p("M5 28 Q20 18 35 28"), p("M17 9 L25 11 L22 21 Z")],
    [p("M6 30 Q20 4 34 10"), p("M8 28 L32 12"), p("M16 33 L20 25 M24 33 L20 25")]
  ];

  return { SHAPES: SHAPES, EXCITERS: EXCITERS };
}
if (typeof module !== "undefined" && module.exports) module.exports = quorlithIcons;

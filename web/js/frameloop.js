// The animation-frame loop: the display mode table rebuilt from the page's
// values when they changed, the two pictures (the object view and the
// partials view, drawn by draw.js) and the level meter.
function quorlithFrameLoop(page, K) {
  "use strict";

  var R = page.R, A = page.A, P = page.P, core = page.core, shapes = page.shapes;
  var SHAPES = shapes.SHAPES, MATERIALS = core.MATERIALS;
  var PIC = quorlithPictures(core, shapes);
  var views = null; // quorlithDraw's views over the canvases "obj" and "spec"
  var table = null; // display mode table; null until the first rebuild
  var geoEff = 0; // geometry plus modulation wheel, 0..1
  var meterBar = page.$("meter"), meterV = 0, clipT = 0, meterWidth = -1;

  // The display table from the page's values: at start-up and at each frame
  // that finds it dirty. The "tab" message stays inside the page (the bridge drops it).
  function rebuild() {
    var k = R.shapeOf(P), sh = SHAPES[k], mt = MATERIALS[R.materialOf(P)], ex = R.exciterOf(P);
    geoEff = core.clamp(P.geo + page.modV * sh.mod, 0, 1);
    table = shapes.build({
      shape: k, geo: geoEff, pos: P.pos, tune: P.tune >= 0.5, imperf: P.imperf,
      rho: ex === 0 ? 0.45 - 0.37 * P.hard : (ex === 1 ? 0.22 - 0.16 * P.hard : 0.25),
      bright: mt.bright, grain: mt.grain
    });
    page.send({ t: "tab", ratio: table.ratio, gi: table.gi, gl: table.gl, gr: table.gr, strange: table.strange });
    page.tableDirty = false;
  }

  // The strike direction from the strike position (at start-up and when a
  // preset is applied).
  function setStrikeFromPos() {
    if (views) views.model.setStrikeFromPos(P.pos);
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

  // At most one rebuild per frame, both pictures, the meter. The next frame
  // is asked for even if a step throws, so one bad frame does not stop the
  // pictures and the meter for good.
  function frame(now) {
    try {
      if (page.tableDirty) rebuild();
      views.drawObj(now, table, SHAPES[R.shapeOf(P)].id, geoEff, P.pos, page.viz);
      views.drawSpec(table, page.viz, page.lastNote, page.bendSemis);
      drawMeter(now);
    } finally {
      requestAnimationFrame(frame);
    }
  }

  function setup() {
    var D = quorlithDraw(PIC, function (drawn, layout) { return R.pointerLength(drawn, layout, page.uiScale); });
    views = new D.Views(page.$("obj"), page.$("spec"), page.$("pitch"));
    setStrikeFromPos();
  }

  // The first table, then the loop.
  function start() {
    rebuild();
    requestAnimationFrame(frame);
  }

  // views: the object press reads the projection of the latest object frame
  // (view) and sets the strike direction (S, a unit vector, in place).
  return {
    PIC: PIC, setup: setup, start: start, setStrikeFromPos: setStrikeFromPos,
    views: function () { return views; }
  };
}

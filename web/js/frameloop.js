// The pictures' frames: the display mode table rebuilt from the page's values
// when they changed, the two pictures (the object view and the partials view,
// drawn by draw.js) and the level meter. A frame is asked for only when one is
// due (framepace.js): at once when something a picture shows has changed, with
// the ticks while something sounds, else as the silent object turns; none
// while the page is hidden.
function quorlithFrameLoop(page, K) {
  "use strict";

  var R = page.R, A = page.A, P = page.P, core = page.core, shapes = page.shapes;
  var SHAPES = shapes.SHAPES, MATERIALS = core.MATERIALS;
  var PIC = quorlithPictures(core, shapes);
  var PACE = quorlithFramePace();
  var views = null; // quorlithDraw's views over the canvases "obj" and "spec"
  var table = null; // display mode table; null until the first rebuild
  var geoEff = 0; // geometry plus modulation wheel, 0..1
  var meterBar = page.$("meter"), meterV = 0, meterT = 0, clipT = 0, meterWidth = -1, clipOn = false;
  var meterPending = false; // the meter's own frame is asked for

  // Frame scheduling: whether the controls have had their first frame, a
  // frame asked for and not yet run, the timer of the next check, a count of
  // the canvases' size changes, and what the last frame drew from.
  var controlsShown = false, pending = false, timer = 0, sizes = 0;
  var drawn = { at: -Infinity, ticks: 0, sounding: false, obj: [], spec: [], restSpeed: 0 };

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
    check();
  }

  // The held peak of the last tick's level, falling with the time since the
  // meter's last frame.
  function drawMeter(now) {
    var pk = A.level();
    meterV = K.meterFall(meterV, pk, now - meterT);
    meterT = now;
    if (K.clips(pk)) clipT = now + K.CLIP_MS;
    var w = K.meterWidth(meterV);
    if (w !== meterWidth) meterBar.style.width = (meterWidth = w) + "%";
    if (now < clipT !== clipOn) meterBar.classList.toggle("clip", (clipOn = now < clipT));
  }

  function meterFrame(now) {
    meterPending = false;
    drawMeter(now);
  }

  // Will the bar change at the next frame: a new level, a fall, the clip colour?
  function meterMoves() {
    var pk = A.level();
    return K.clips(pk) || clipOn || K.meterWidth(K.meterFall(meterV, pk, PACE.FRAME_MS)) !== meterWidth;
  }

  // What each picture is drawn from, beside the time and the snapshot.
  function objInputs() {
    var S = views.S;
    return [table, S[0], S[1], S[2], sizes, page.uiScale, window.devicePixelRatio];
  }

  function specInputs() {
    return [table, page.lastNote, page.bendSemis, sizes, page.uiScale, window.devicePixelRatio];
  }

  function same(a, b) {
    if (a.length !== b.length) return false;
    for (var i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
    return true;
  }

  // Asks for a frame when one is due, else sets a timer for when it will be.
  // Cheap: it draws nothing, so anything that may change a picture calls it.
  function check() {
    clearTimeout(timer);
    timer = 0;
    if (pending || !views || !controlsShown || document.hidden) return;
    var now = performance.now();
    var ms = PACE.wait({
      changed: page.tableDirty || !same(objInputs(), drawn.obj) || !same(specInputs(), drawn.spec),
      moving: drawn.sounding || PIC.sounding(page.viz) || meterMoves(),
      fresh: page.ticks !== drawn.ticks,
      since: now - drawn.at,
      restSpeed: drawn.restSpeed
    });
    if (ms <= 0) {
      pending = true;
      requestAnimationFrame(frame);
    } else if (ms < Infinity) {
      timer = setTimeout(check, ms);
    }
  }

  // At most one rebuild per frame; the object view; the partials view when
  // what it shows changed; the meter in the frame after. WebKitGTK repaints
  // one frame's changes as the box around them all, and the meter sits at the
  // foot of the page: drawn with the pictures, every repaint would span the
  // whole side of the window between them. The next frame is planned even if
  // a step throws, so one bad frame does not stop the pictures and the meter.
  function frame(now) {
    pending = false;
    try {
      if (page.tableDirty) rebuild();
      var viz = page.viz, sounding = PIC.sounding(viz), spec = specInputs();
      var shown = views.drawObj(now, table, SHAPES[R.shapeOf(P)].id, geoEff, P.pos, viz);
      if (sounding || drawn.sounding || !same(spec, drawn.spec)) views.drawSpec(table, viz, page.lastNote, page.bendSemis);
      if (meterPending) {
        // drawn in its own frame, asked for already
      } else if (meterMoves()) {
        meterPending = true;
        requestAnimationFrame(meterFrame);
      } else {
        drawMeter(now); // the bar stays; its held peak and time follow, so a later fall starts from here
      }
      drawn = {
        at: now, ticks: page.ticks, sounding: sounding, obj: objInputs(), spec: spec,
        restSpeed: shown ? views.model.frame.restSpeed : 0
      };
    } finally {
      check();
    }
  }

  function setup() {
    var D = quorlithDraw(PIC, function (drawn, layout) { return R.pointerLength(drawn, layout, page.uiScale); });
    views = new D.Views(page.$("obj"), page.$("spec"), page.$("pitch"));
    setStrikeFromPos();
  }

  // The first table, then frames as they fall due: a change of the
  // canvases' sizes and the page coming back into view are checked at once.
  // The pictures' first frame waits for the frame after the controls' first:
  // the canvases' first drawing takes 30 to 50 ms, which would hold back the
  // window's first picture of the controls.
  function start() {
    rebuild();
    page.picturesChanged = check;
    var resized = function () {
      sizes++;
      check();
    };
    if (typeof ResizeObserver === "function") {
      var watch = new ResizeObserver(resized);
      watch.observe(page.$("obj"));
      watch.observe(page.$("spec"));
    }
    window.addEventListener("resize", resized);
    document.addEventListener("visibilitychange", check);
    requestAnimationFrame(function () {
      controlsShown = true;
      check();
    });
  }

  // views: the object press reads the projection of the latest object frame
  // (view) and sets the strike direction (S, a unit vector, in place).
  return {
    PIC: PIC, setup: setup, start: start, setStrikeFromPos: setStrikeFromPos,
    views: function () { return views; }
  };
}

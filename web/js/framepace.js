// When the pictures are drawn next. A picture changes when one of its inputs
// does (the table, the object, the strike, the sizes, the last note), with
// each tick while something sounds (or has just stopped) or the meter moves,
// and, while nothing sounds, only as the object turns: slowly, a fraction of
// a pixel per frame of a 60 Hz display. So a frame is drawn at once when an
// input changed or a tick brings something that moves, at the ticks' rate
// while anything moves, and otherwise when the turn has moved the fastest
// point by STEP_PX.
function quorlithFramePace() {
  "use strict";

  var FRAME_MS = 1000 / 30; // the editor's tick interval
  var STEP_PX = 1; // backing pixels the fastest point of a silent object moves between two frames
  var DUE_MS = 1; // a frame less than this far off is due now (no timer is finer)

  // ms from now until the next frame is due: 0 now, Infinity not until
  // something changes. s: changed (an input differs from the last frame's),
  // moving (something sounds now or did in the last frame, or the meter
  // moves), fresh (a tick arrived since the last frame), since (ms since
  // the last frame), restSpeed (backing pixels per ms of the silent object's
  // fastest point, 0 when nothing is drawn).
  function wait(s) {
    if (s.changed) return 0;
    if (s.moving) return s.fresh ? 0 : due(FRAME_MS - s.since);
    return s.restSpeed > 0 ? due(STEP_PX / s.restSpeed - s.since) : Infinity;
  }

  function due(ms) {
    return ms < DUE_MS ? 0 : ms;
  }

  return { FRAME_MS: FRAME_MS, STEP_PX: STEP_PX, wait: wait };
}
if (typeof module !== "undefined" && module.exports) module.exports = quorlithFramePace;

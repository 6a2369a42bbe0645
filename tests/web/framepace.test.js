// When the pictures are drawn next (framepace.js) in node.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");

const PACE = require(path.join(__dirname, "..", "..", "web", "js", "framepace.js"))();

test("a frame is due at once on a change, with each snapshot while something moves, else as the turn moves a pixel", () => {
  const F = PACE.FRAME_MS, quiet = { changed: false, moving: false, fresh: false, since: 0, restSpeed: 0.02 };
  // [what differs from a quiet state that drew just now, ms until the next frame]
  const cases = [
    [{}, 50], // 1 px at 0.02 px/ms
    [{ since: 20 }, 30],
    [{ since: 80 }, 0],
    [{ since: 50 - 1e-9 }, 0], // less than a millisecond away: due now
    [{ since: 48.5 }, 1.5],
    [{ fresh: true }, 50], // a silent tick draws nothing
    [{ changed: true }, 0],
    [{ changed: true, since: -5 }, 0],
    [{ moving: true, fresh: true }, 0],
    [{ moving: true }, F], // sound without a new snapshot: at the ticks' rate
    [{ moving: true, since: 10 }, F - 10],
    [{ moving: true, since: 100 }, 0],
    [{ moving: true, since: F - 0.5 }, 0],
    [{ restSpeed: 0 }, Infinity], // nothing drawn: only a change brings a frame
    [{ restSpeed: 0, changed: true }, 0],
    [{ restSpeed: NaN }, Infinity],
  ];
  for (const [diff, ms] of cases) {
    const got = PACE.wait({ ...quiet, ...diff });
    assert.ok(Math.abs(got - ms) < 1e-9 || got === ms, `${JSON.stringify(diff)}: ${got}`);
  }
  assert.equal(PACE.STEP_PX, 1);
  assert.ok(Math.abs(F - 1000 / 30) < 1e-12);
});

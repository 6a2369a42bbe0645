'use strict';
// What a user sees wrong in the page's layout, measured inside the page:
//   cut      a control or text reaching outside the column (or other box)
//            that clips it, sideways; or outside the window
//   overlap  two texts closer than GAP px to each other
//   wrapped  a one-line label, button or heading on more than one line
// `layoutFaults` runs in the page (its source is sent there); each fault is
// [kind, what, detail]. Boxes are compared in the page's own coordinates, so
// the interface zoom (CSS zoom, laid out differently by each engine) applies
// to both sides of every comparison.
function layoutFaults() {
  var GAP = 2; // px between two texts
  var SLACK = 0.5; // px of rounding
  // Texts that must stay on one line and inside their boxes.
  var LABELS = [
    'header .logo', 'header .sub', 'header .pill', 'header button', '.sizer button', '#sizeVal',
    '.side h2', '.sec > h2', '.grp', '.pre .name', '.saverow button', '.tools button',
    '.lab > span:not(.cc)', ':not(.learn) > .lab > .cc', '.row:not(.toggle) > .val', '.fader > .val', '.tile span', '.mat > span', '.viewlabel > span', '#title', '#mname',
    '.kbhead > span', '.kbhead > span b', '#settings h2', '#settings h3', '#settings button',
    '.pophead h2', '.pophead button'
  ].join(', ');
  // Rows whose texts all stand on one line.
  var ROWS = ['header', '.viewlabel', '.titlerow', '.kbhead', '.saverow', '.tools', '.pophead'].join(', ');
  // Texts that may wrap (they are made to) but must still stay inside.
  var WRAPPING = ['.row.toggle .val', '.learn .cc'].join(', ');
  // Boxes over the page that must lie whole inside the window.
  var FLOATING = ['#settings', '#help .card'].join(', ');
  // Controls that must lie whole inside their column sideways.
  var CONTROLS = [
    'button', 'select', 'input', '.track', '.ftrack', '.fader', '.row', '.tile', '.mat', 'canvas', '.pre',
    '.views', '.tiles', '.mats', '.faders', '.rows'
  ].join(', ');
  var faults = [];

  function shown(e) {
    return e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden';
  }

  function name(e) {
    var t = (e.textContent || e.getAttribute('aria-label') || '').trim().replace(/\s+/g, ' ');
    var id = e.id ? '#' + e.id : '';
    var cls = e.className && typeof e.className === 'string' ? '.' + e.className.trim().split(/\s+/).join('.') : '';
    return e.tagName.toLowerCase() + id + cls + (t ? ' "' + t.slice(0, 40) + '"' : '');
  }

  function round(r) {
    return [r.left, r.top, r.right, r.bottom].map(function (v) { return Math.round(v * 10) / 10; }).join(',');
  }

  // WebKit reports the boxes inside a zoomed element (and its own) in
  // unzoomed pixels, chromium in window pixels: window pixels per reported
  // pixel there, measured on the main area, which spans the window.
  var k = innerWidth / document.querySelector('main').getBoundingClientRect().width;

  // The visible part of e's ancestors: every ancestor that clips its overflow
  // and the window. Scrolling reaches what lies beyond a scrolling ancestor
  // along its scrolling direction, so from there up only the other direction
  // counts. Coordinates are those of e's boxes.
  function clipOf(e) {
    var box = { left: -Infinity, top: -Infinity, right: Infinity, bottom: Infinity, by: 'window' };
    var vertical = true;
    function narrow(left, top, right, bottom, by) {
      if (left > box.left) { box.left = left; box.by = by; }
      if (right < box.right) { box.right = right; box.by = by; }
      if (!vertical) return;
      if (top > box.top) { box.top = top; box.by = by; }
      if (bottom < box.bottom) { box.bottom = bottom; box.by = by; }
    }
    for (var a = e.parentElement; a; a = a.parentElement) {
      var s = getComputedStyle(a);
      if (a !== document.body && (s.overflowX !== 'visible' || s.overflowY !== 'visible')) {
        var r = a.getBoundingClientRect();
        // The padding box: inside the borders, left of a vertical scroll bar.
        var left = r.left + a.clientLeft, top = r.top + a.clientTop;
        if (s.overflowY === 'auto' || s.overflowY === 'scroll') vertical = false;
        narrow(left, top, left + a.clientWidth, top + a.clientHeight, name(a));
      }
      var zoomed = a.style.zoom !== '', f = zoomed ? k : 1;
      if (a === document.body || zoomed) {
        narrow(0, 0, innerWidth / f, innerHeight / f, 'window');
        break;
      }
    }
    return box;
  }

  // The element whose scrolling moves e, or the zoomed area e lies in.
  function scrollerOf(e) {
    for (var a = e.parentElement; a && a !== document.body; a = a.parentElement) {
      if (a.style.zoom !== '') return a;
      var y = getComputedStyle(a).overflowY;
      if (y === 'auto' || y === 'scroll') return a;
    }
    return document.body;
  }

  function outside(r, box) {
    return r.left < box.left - SLACK || r.right > box.right + SLACK ||
      r.top < box.top - SLACK || r.bottom > box.bottom + SLACK;
  }

  // The boxes of e's own text, one per line box.
  function textRects(e) {
    var range = document.createRange();
    range.selectNodeContents(e);
    return Array.prototype.filter.call(range.getClientRects(), function (r) { return r.width > 0 && r.height > 0; });
  }

  function lines(rects) {
    var tops = [];
    rects.forEach(function (r) {
      var mid = (r.top + r.bottom) / 2;
      if (!tops.some(function (t) { return Math.abs(t - mid) < r.height / 2; })) tops.push(mid);
    });
    return tops.length;
  }

  var texts = []; // [element, its text boxes], for the overlap check
  function checkText(e, oneLine) {
    var rects = textRects(e);
    if (rects.length === 0) return;
    texts.push([e, rects, scrollerOf(e)]);
    if (oneLine && lines(rects) > 1) faults.push(['wrapped', name(e), lines(rects) + ' lines']);
    var box = clipOf(e);
    var own = getComputedStyle(e).overflowX !== 'visible' ? e.getBoundingClientRect() : null;
    rects.forEach(function (r) {
      if (outside(r, box)) faults.push(['cut', name(e), round(r) + ' outside ' + box.by]);
      else if (own && (r.left < own.left - SLACK || r.right > own.right + SLACK))
        faults.push(['cut', name(e), round(r) + ' outside its own box ' + round(own)]);
    });
  }

  Array.prototype.forEach.call(document.querySelectorAll(LABELS), function (e) {
    if (shown(e)) checkText(e, true);
  });
  Array.prototype.forEach.call(document.querySelectorAll(WRAPPING), function (e) {
    if (shown(e)) checkText(e, false);
  });

  Array.prototype.forEach.call(document.querySelectorAll(CONTROLS), function (e) {
    if (!shown(e)) return;
    var r = e.getBoundingClientRect(), box = clipOf(e);
    if (r.left < box.left - SLACK || r.right > box.right + SLACK)
      faults.push(['cut', name(e), round(r) + ' outside ' + box.by]);
  });

  Array.prototype.forEach.call(document.querySelectorAll(ROWS), function (row) {
    if (!shown(row)) return;
    var rects = [];
    texts.forEach(function (t) { if (row.contains(t[0])) rects = rects.concat(t[1]); });
    if (lines(rects) > 1) faults.push(['wrapped', name(row), lines(rects) + ' lines']);
  });

  Array.prototype.forEach.call(document.querySelectorAll(FLOATING), function (e) {
    if (!shown(e)) return;
    var r = e.getBoundingClientRect(), f = e.style.zoom !== '' ? k : 1;
    if (outside(r, { left: 0, top: 0, right: innerWidth / f, bottom: innerHeight / f }))
      faults.push(['cut', name(e), round(r) + ' outside the window']);
  });

  // Two texts that scroll together overlap, or come closer than GAP; nested
  // ones (a label and its bold part) are one text.
  for (var i = 0; i < texts.length; i++) {
    for (var j = i + 1; j < texts.length; j++) {
      var a = texts[i], b = texts[j];
      if (a[2] !== b[2] || a[0].contains(b[0]) || b[0].contains(a[0])) continue;
      var hit = a[1].some(function (p) {
        return b[1].some(function (q) {
          return p.left < q.right + GAP && q.left < p.right + GAP &&
            p.top < q.bottom - SLACK && q.top < p.bottom - SLACK; // lines may touch
        });
      });
      if (hit) faults.push(['overlap', name(a[0]), name(b[0])]);
    }
  }
  return faults;
}

module.exports = { layoutFaults };

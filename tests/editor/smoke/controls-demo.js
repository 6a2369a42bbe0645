// Stands in for ui.js when scripts/screenshot-page is asked for a demo: fills
// the page shell with sample controls built from the style sheet's class
// vocabulary, so the style sheet can be looked at before the real controller
// exists. Not served by the program.
(function () {
  'use strict';
  var $ = function (id) { return document.getElementById(id); };
  var el = function (tag, cls, parent, text) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    if (parent) parent.appendChild(e);
    return e;
  };

  function slider(parent, label, v, text, cc) {
    var row = el('div', 'row', parent);
    var lab = el('div', 'lab', row, label);
    el('span', 'cc', lab, cc || '');
    var track = el('div', 'track', row);
    track.tabIndex = 0;
    track.setAttribute('role', 'slider');
    el('div', 'fill', track).style.width = (v * 100) + '%';
    el('div', 'thumb', track).style.left = (v * 100) + '%';
    el('div', 'val', row, text);
    return row;
  }
  function fader(parent, label, v, cls) {
    var col = el('div', 'fader' + (cls ? ' ' + cls : ''), parent);
    var track = el('div', 'ftrack', col);
    el('div', 'fill', track).style.height = (v * 100) + '%';
    el('div', 'thumb', track).style.bottom = (v * 100) + '%';
    el('div', 'val', col, String(Math.round(v * 100)));
    el('div', 'lab', col, label);
    return col;
  }
  function select(parent, label, names) {
    var row = el('div', 'row', parent);
    el('div', 'lab', row, label);
    var s = el('select', '', row);
    names.forEach(function (n) { el('option', '', s, n); });
    el('div', 'val', row, '');
  }
  function toggle(parent, label, on, text) {
    var row = el('div', 'row toggle', parent);
    el('div', 'lab', row, label);
    var b = el('button', 'switch' + (on ? ' on' : ''), row);
    b.setAttribute('role', 'switch');
    el('div', 'val', row, text);
  }
  var icon = '<svg viewBox="0 0 40 40"><circle cx="20" cy="20" r="13"/><ellipse cx="20" cy="20" rx="13" ry="5"/></svg>';

  var faces = ['#6b4a2f', '#8a6a45', '#b08d57', '#9aa3a8', '#c7ccd0', '#7c8a94', '#4f5960', '#d2c6a5',
               '#3e5a66', '#a05a3c', '#5e4b6e', '#2f3a44', '#e0d7c0'];
  var matNames = ['Oak', 'Hide', 'Bronze', 'Steel', 'Aluminum', 'Glass', 'Slate', 'Bone', 'Ice', 'Copper',
                  'Aether', 'Inverse', 'Chalk'];
  faces.forEach(function (c, i) {
    var b = el('button', 'mat' + (i === 2 ? ' sel' : ''), $('mats'));
    el('div', 'face', b).style.background = 'linear-gradient(135deg,' + c + ', #1a1c1f)';
    el('span', '', b, matNames[i]);
  });
  slider($('gMat'), 'Decay', 0.5, '2.4 s');
  ['Close', '2 Meter', 'Audience', 'Ambience'].forEach(function (n, i) { fader($('gMics'), n, [0.8, 0.5, 0.3, 0][i]); });
  slider($('gRoom'), 'Hall decay', 0.4, '1.32 s');
  slider($('gRoom'), 'Darkness', 0.5, '0.50');

  ['N-Sphere', 'N-Ball', 'Flat Torus', 'Klein Bottle', 'Mobius Strip', 'Koch Drum', 'Hyperbolic',
   'Fractal String'].forEach(function (n, i) {
    var t = el('button', 'tile' + (i === 0 ? ' sel' : ''), $('shapes'));
    t.innerHTML = icon;
    el('span', '', t, n);
  });
  slider($('gObj'), 'Dimensions', 0.3, '3');
  slider($('gObj'), 'Strike point', 0.25, '25%').classList.add('learn');
  slider($('gObj'), 'Imperfection', 0.1, '10%', 'CC 7');
  toggle($('gObj'), 'Tune to note', true, 'lowest partial on the note');
  ['Mallet', 'Pluck', 'Bow'].forEach(function (n, i) {
    var t = el('button', 'tile' + (i === 0 ? ' sel' : ''), $('excs'));
    t.innerHTML = icon;
    el('span', '', t, n);
  });
  slider($('gExc'), 'Mallet hardness', 0.55, 'medium');
  fader($('gInc'), 'All', 0.5, 'all');
  ['Contact', 'Buzz', 'Mount', 'Glide', 'Coupling', 'Sympathy', 'Rift'].forEach(function (n, i) {
    fader($('gInc'), n, [0.3, 0.1, 0.2, 0.4, 0.25, 0.35, 0][i]);
  });
  select($('gBody'), 'Body', ['None', 'Wood Frame', 'Box']);
  slider($('gBody'), 'Body mix', 0.4, '40%');
  select($('gPlay'), 'Voices', ['Polyphonic', 'Mono (retrigger)', 'Legato']);
  slider($('gPlay'), 'Glide (mono)', 0.2, '0.08 s');
  toggle($('gPlay'), 'Ring out', false, 'key release damps the note');
  slider($('gPlay'), 'Variation', 0.3, '30%');
  slider($('gOut'), 'Volume', 0.7, '70%');
  slider($('gOut'), 'Width', 0.5, '100%');
  slider($('gOut'), 'Pan', 0.5, 'C');
  slider($('gPlayer'), 'Velocity', 0.5, 'linear');
  slider($('gPlayer'), 'Bend range', 0.17, '2 st');

  el('div', 'grp', $('presets'), 'Mallet');
  ['Glass Orb', 'Temple Ball', 'Dim Sphere', 'Bronze Torus', 'Snow Drum'].forEach(function (n, i) {
    var r = el('div', 'pre' + (i === 1 ? ' sel' : ''), $('presets'));
    r.innerHTML = icon;
    el('span', '', r, n);
  });
  el('div', 'grp', $('presets'), 'Yours');
  var mine = el('div', 'pre', $('presets'));
  mine.innerHTML = icon;
  el('span', '', mine, 'Night bell');
  el('span', 'x', mine, 'x');

  $('title').textContent = 'N-Sphere';
  $('mname').textContent = 'Bronze';
  $('pitch').textContent = 'C4 261.6 Hz';
  $('meter').style.width = '62%';
  $('pillMidi').querySelector('.dot').classList.add('on');
  $('pillMidi').querySelector('b').textContent = 'from the host';

  var w = 0;
  for (var n = 24; n <= 96; n++) {
    var black = [1, 3, 6, 8, 10].indexOf(n % 12) >= 0;
    var k = el('div', black ? 'bk' : 'wk', $('keys'));
    if (black) {
      k.style.left = (100 * (w - 0.3) / 43) + '%';
      k.style.width = (60 / 43) + '%';
    } else {
      w++;
    }
    if (n === 60 || n === 64 || n === 66) k.classList.add('on');
  }
  document.querySelectorAll('[data-sec="inc"]').forEach(function (s) { s.classList.add('collapsed'); });
  var panel = (window.__JUCE__.initialisationData.demoPanel || [''])[0];
  if (panel === 'settings' || panel === 'help') $(panel).hidden = false;
})();

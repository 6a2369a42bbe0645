// The page's link to the processor. QuorlithAudio passes the page's messages
// to the editor as "toPlugin" events of window.__JUCE__.backend and hands the
// editor's "fromPlugin" messages to the callbacks the page registers. The
// processor makes the sound, so the page's audio setters do nothing here.
var QuorlithAudio = (function () {
  "use strict";

  var B = window.__JUCE__ && window.__JUCE__.backend ? window.__JUCE__.backend : null;
  var cb = {};
  var lastLevel = 0, lastRate = 48000;
  // Page messages that never reach the processor.
  var DROP = new Set(["tab", "bend", "mod"]);

  function emit(m) {
    if (B) B.emitEvent("toPlugin", m);
  }

  function send(m) {
    if (DROP.has(m.t)) return;
    if (m.t === "p") emit({ t: "set", k: m.k, v: m.v });
    else emit(m);
  }

  function receive(m) {
    if (!m) return;
    if (m.t === "state") {
      if (cb.state) cb.state(m.p, m.name);
    } else if (m.t === "user") {
      if (cb.user) cb.user(m.list, m.problems, m.maxBytes);
    } else if (m.t === "imported") {
      if (cb.imported) cb.imported(m.text);
    } else if (m.t === "learn") {
      if (cb.learn) cb.learn(m.map, m.learning, m.problems);
    } else if (m.t === "manualFailed") {
      if (cb.manualFailed) cb.manualFailed(m.path);
    } else if (m.t === "tick") {
      lastLevel = m.level;
      lastRate = m.rate;
      if (m.viz !== undefined && cb.viz) cb.viz(m.viz);
      if (cb.tick) cb.tick(m);
    }
  }

  if (B) B.addEventListener("fromPlugin", receive);

  function store(name) {
    return function (f) { cb[name] = f; };
  }

  function none() {}

  return {
    native: true,
    send: send,
    start: function () {
      emit({ t: "ready" });
      return Promise.resolve();
    },
    onViz: store("viz"),
    onState: store("state"),
    onUser: store("user"),
    onImported: store("imported"),
    onLearn: store("learn"),
    onManualFailed: store("manualFailed"),
    onTick: store("tick"),
    rate: function () { return lastRate; },
    level: function () { return lastLevel; },
    setMic: none, setVolume: none, setRoom: none, setBody: none, setWidth: none, setPan: none,
    BODIES: [
      { name: "None" }, { name: "Wood Frame" }, { name: "Box" }, { name: "Guitar Body" },
      { name: "Soundboard" }, { name: "Metal Tank" }, { name: "Cave" }
    ]
  };
})();

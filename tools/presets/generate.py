#!/usr/bin/python3
"""The factory programs: their design values, written as web/presets.json (the
list built into the processor) and web/js/presets.js (the page's copy).

Usage, from any folder:
    /usr/bin/python3 tools/presets/generate.py           # writes both files
    /usr/bin/python3 tools/presets/generate.py --check   # exit 1 if either differs

Each designed program's level is trimmed by levels.json (dB per program name),
which scales its four microphone gains (2v^2 each) alike; balance.py finds the
trims from renders of the real processor (tools/presetcheck); LEVELS.md holds
the figures of the last balance. The two fixed programs keep their values.
Every program plays its key within 10 cents from C2 to C6 except those
unpitched.json names, with the reason.
"""

import argparse
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
JSON_PATH = os.path.join(ROOT, "web", "presets.json")
JS_PATH = os.path.join(ROOT, "web", "js", "presets.js")
LEVELS_PATH = os.path.join(HERE, "levels.json")

KEYS = ["shape", "geo", "pos", "imperf", "tune", "material", "decay", "exciter", "hard", "inc",
        "iContact", "iBuzz", "iMount", "iGlide", "iCouple", "iSymp", "iSlice",
        "micClose", "mic2m", "micAud", "micAmb", "hall", "dark"]
WHOLE = {"shape", "tune", "material", "exciter", "inc"}
MICS = ["micClose", "mic2m", "micAud", "micAmb"]
FIXED = {"Glass Marble", "Snowflake Drum"}

SHAPES = ["N-Sphere", "N-Ball", "Flat Torus", "Klein Bottle", "Mobius Strip", "Koch Drum",
          "Hyperbolic", "Fractal String"]
MATERIALS = ["Rosewood", "Steel", "Bronze", "Brass", "Aluminum", "Glass", "Porcelain", "Slate", "Ice",
             "Gut & Nylon", "Hide", "Aether", "Inverse"]
EXCITERS = ["Mallet", "Pluck", "Bow"]

# Values a design does not name: the parameter defaults, with the room of the
# default hall.
BASE = {"geo": 0.111, "pos": 0.3, "imperf": 0.15, "tune": 1, "decay": 0.5, "hard": 0.6, "inc": 1,
        "iContact": 0, "iBuzz": 0, "iMount": 0, "iGlide": 0, "iCouple": 0, "iSymp": 0, "iSlice": 0,
        "micClose": 0.707, "mic2m": 0.3, "micAud": 0.4, "micAmb": 0.15, "hall": 0.575, "dark": 0.5}


def sphere(dimensions):
    """Geometry of an n-sphere of the given dimension (1 + 9 geo)."""
    return (dimensions - 1) / 9


def ball(dimensions):
    """Geometry of an n-ball of the given dimension (1 + 7 geo)."""
    return (dimensions - 1) / 7


def koch(iteration):
    """Geometry of a Koch drum of the given iteration (round(3 geo))."""
    return iteration / 3


# name, object, material, exciter, then the design. The first and the
# seventeenth rows are fixed as they are.
DESIGNS = [
    ("Glass Marble", "N-Sphere", "Glass", "Mallet",
     dict(geo=0.1111, hard=0.8191, iContact=0.2108, iBuzz=0.1725, iGlide=0.3898, iCouple=0.2565,
          iSymp=0.257, iSlice=0.6434)),
    # A circle (the 1-sphere): harmonic partials like a closed string.
    ("Loop String", "N-Sphere", "Steel", "Pluck",
     dict(geo=sphere(1), pos=0.18, imperf=0.06, decay=0.55, hard=0.55, iContact=0.18, iSymp=0.2,
          micClose=0.6, hall=0.45)),
    # In 6.5 dimensions each degree holds many more modes than the one below,
    # so a hard strike buries the lowest: a soft beater keeps the key on top.
    # Coupling and Rift (fully strange here) would pull and blur it.
    ("6.5D Bell", "N-Sphere", "Bronze", "Mallet",
     dict(geo=sphere(6.5), pos=0.2, imperf=0.15, decay=0.6, hard=0.15, iContact=0.08,
          iSymp=0.18, micClose=0.62, micAud=0.45, hall=0.68, dark=0.45)),
    # A bowed glass ring: only on the circle are the partials harmonic, so that
    # the bow's stick and slip repeat once per period of the key (above one
    # dimension it locks between inharmonic degrees). The wheel raises the
    # dimension.
    ("Bowed Hyperglass", "N-Sphere", "Glass", "Bow",
     dict(geo=sphere(1), pos=0.2, imperf=0.1, decay=0.55, hard=0.5, iContact=0.12, iSymp=0.22,
          micClose=0.8, micAud=0.45, micAmb=0.3, hall=0.72, dark=0.4)),
    ("Bronze Hyperball", "N-Ball", "Bronze", "Mallet",
     dict(geo=ball(4), pos=0.5, imperf=0.18, decay=0.6, hard=0.55, iContact=0.06,
          iSymp=0.15, iSlice=0.05, micClose=0.62, hall=0.62, dark=0.5)),
    # The ordinary 3-ball as a round drum: soft hide, shell knocks and a little snare.
    ("Spherical Drum", "N-Ball", "Hide", "Mallet",
     dict(geo=ball(3), pos=0.22, imperf=0.12, decay=0.5, hard=0.45, iContact=0.15, iBuzz=0.05,
          iMount=0.18, iCouple=0.1, micClose=0.8, mic2m=0.35, micAud=0.3, micAmb=0.1, hall=0.4,
          dark=0.55)),
    ("Rosewood 5.5-Ball", "N-Ball", "Rosewood", "Mallet",
     dict(geo=ball(5.5), pos=0.34, imperf=0.1, decay=0.55, hard=0.62, iContact=0.12, iMount=0.15,
          iSymp=0.12, micClose=0.8, mic2m=0.35, micAud=0.35, micAmb=0.1, hall=0.5, dark=0.5)),
    # Ice struck hard; the Glide incidental bends each strike down as it fades:
    # a bright head and a long trail.
    ("Comet (1.5-Ball)", "N-Ball", "Ice", "Mallet",
     dict(geo=ball(1.5), pos=0.2, imperf=0.2, decay=0.6, hard=0.86, iContact=0.2, iGlide=0.3,
          iSymp=0.2, micClose=0.72, micAud=0.45, micAmb=0.3, hall=0.81, dark=0.3)),
    # Gongs: soft beater, a long bronze ring. Coupling's cubic stiffening and
    # the Glide incidental would pull the note 10 to 60 cents sharp.
    ("Torus Gong", "Flat Torus", "Bronze", "Mallet",
     dict(geo=0.6, pos=0.42, imperf=0.05, decay=0.6, hard=0.3, iContact=0.05,
          iSymp=0.12, micClose=0.62, micAud=0.45, micAmb=0.2, hall=0.76, dark=0.55)),
    ("Klein Gong", "Klein Bottle", "Bronze", "Mallet",
     dict(geo=0.4, pos=0.45, imperf=0.1, decay=0.6, hard=0.32, iContact=0.05,
          iSymp=0.12, iSlice=0.15, micClose=0.62, micAud=0.45, micAmb=0.2, hall=0.74, dark=0.55)),
    # A square torus: its two lowest families coincide on the key. At any other
    # aspect the lowest mode alone carries the key, and its two pickups
    # nearly cancel in mono.
    ("Torus Glass", "Flat Torus", "Glass", "Mallet",
     dict(geo=0, pos=0.3, imperf=0.08, decay=0.55, hard=0.8, iContact=0.15, iCouple=0.1,
          iSymp=0.3, micClose=0.7, hall=0.6, dark=0.4)),
    ("Klein Glass", "Klein Bottle", "Glass", "Mallet",
     dict(geo=0.5, pos=0.32, imperf=0.1, decay=0.55, hard=0.76, iContact=0.15, iCouple=0.12,
          iSymp=0.25, iSlice=0.1, micClose=0.7, hall=0.64, dark=0.42)),
    # Aspect 3: the (m, 0) family is a harmonic series and the first mode off
    # it, (1, 1), lies above the third partial, so a light bow with a little
    # noise locks on the key on every semitone (at aspect 2 F4 locked on
    # (1, 1); at sqrt(3) the low registers locked on the octave). The key's
    # two pickups nearly cancel in mono; the imperfection splits its pair of
    # modes so that the second one is heard (the key at -23 dB of the sound
    # and above, against -28 with none). Pressure 0.2: at 0.05 a hard stroke
    # (velocity 120) left too little of the top notes' sound on the key.
    ("Bowed Torus", "Flat Torus", "Aluminum", "Bow",
     dict(geo=1, pos=0.8, imperf=0.13, decay=0.55, hard=0.2, iContact=0.02, iSymp=0.2,
          micClose=0.8, micAud=0.45, micAmb=0.25, hall=0.7, dark=0.45)),
    # Aspect 2: the bow locks on a harmonic series over the played note. A
    # light bow near the edge locks on the lowest mode in every register.
    # Its lowest notes are chaotic in these values; at aspect 0.5, position
    # 0.2, pressure 0.15 and Contact 0.1 they sat 10 to 60 cents off (13 to 16
    # of the 49 semitones at velocities 40, 80 and 120), here C2 and C#2 at
    # velocities 40 and 80 only.
    ("Bowed Klein", "Klein Bottle", "Aether", "Bow",
     dict(geo=0.51, pos=0.198, imperf=0.045, decay=0.5, hard=0.1, iContact=0.15, iSymp=0.3, iSlice=0.08,
          micClose=0.8, micAud=0.45, micAmb=0.35, hall=0.8, dark=0.55)),
    # A long, thin strip struck near its edge with a hard mallet, like a tubular chime.
    ("Mobius Chime", "Mobius Strip", "Aluminum", "Mallet",
     dict(geo=0.6, pos=0.15, imperf=0.08, decay=0.6, hard=0.9, iContact=0.1, iSymp=0.2,
          micClose=0.62, micAud=0.45, micAmb=0.2, hall=0.7, dark=0.4)),
    # The lightest bow on a long strip (length 10), rubbed rather than bowed.
    # Each degree above the lowest is a pair of modes that the strike point
    # drives twice as hard as the key; a strong imperfection splits every pair,
    # so the bow holds the key with the pairs' halves apart (at 0.15 it locked
    # 10 to 45 cents sharp, between the key and the (2, 1) pair). The Rift's
    # noisy friction shakes the bow off a split half (without it C4 locked on
    # one, 7 cents sharp with the key at -31 dB). No Coupling: its stiffening
    # made every note sharp. Position 0.662, imperfection 0.992, decay 0.55,
    # Contact 0.12 and Rift 0.25 (were 0.63, 0.9, 0.5, 0.06, 0.2): the lowest
    # notes settle within half a second at velocities 40 and 80 but for D2
    # and D#2; a hard stroke still locks six of C2 to F#2 sharp.
    ("Mobius Rub", "Mobius Strip", "Brass", "Bow",
     dict(geo=0.8, pos=0.662, imperf=0.992, decay=0.55, hard=0, iContact=0.12, iSlice=0.25,
          micClose=0.8, micAud=0.4, micAmb=0.2, hall=0.55, dark=0.5)),
    ("Snowflake Drum", "Koch Drum", "Hide", "Mallet",
     dict(geo=1, pos=0.4864, imperf=0.15, hard=0.4, iBuzz=0.1394, iMount=0.1702, iGlide=0.1962,
          micAud=0, micAmb=0)),
    # The first Koch iteration is a six-pointed star.
    ("Star Plate", "Koch Drum", "Steel", "Mallet",
     dict(geo=koch(1), pos=0.62, imperf=0.1, decay=0.6, hard=0.78, iContact=0.1, iBuzz=0.08,
          iCouple=0.2, iSymp=0.1, micClose=0.62, micAud=0.45, hall=0.66, dark=0.45)),
    ("Slate Flake", "Koch Drum", "Slate", "Mallet",
     dict(geo=koch(2), pos=0.3, imperf=0.12, decay=0.55, hard=0.72, iContact=0.2, iMount=0.25,
          iCouple=0.08, micClose=0.8, mic2m=0.35, micAud=0.3, micAmb=0.1, hall=0.45, dark=0.55)),
    # Full curvature, a soft mallet on an endless material and a large dark room.
    ("Negative Space", "Hyperbolic", "Aether", "Mallet",
     dict(geo=1, pos=0.6, imperf=0.05, decay=0.5, hard=0.35, iSymp=0.35, iSlice=0.3,
          micClose=0.62, micAud=0.45, micAmb=0.5, hall=0.81, dark=0.65)),
    ("Hyperbolic Gong", "Hyperbolic", "Bronze", "Mallet",
     dict(geo=0.6, pos=0.4, imperf=0.22, decay=0.6, hard=0.32, iContact=0.05,
          iSymp=0.12, micClose=0.62, micAud=0.45, micAmb=0.2, hall=0.75, dark=0.55)),
    # Curvature 0.8 puts a pair of partials on the octave of the lowest, so
    # the lightest bow near the centre locks on the lowest in every register.
    # The bow still pulls a low note flat (its friction outweighs a slow
    # mode's stiffness: -44 cents at C2, -1 at C6); Glide's rise with the
    # bowed energy, which is larger low down, brings it back onto the key
    # (-9.5 to +9.5 cents at velocities 40, 80 and 120 at Glide 0.225; at
    # 0.25 the top notes were sharp by up to 10.5 at velocity 120).
    ("Bowed Universe", "Hyperbolic", "Glass", "Bow",
     dict(geo=0.8, pos=0.165, imperf=0, decay=0.55, hard=0, iGlide=0.225, iSymp=0.3, iSlice=0.05,
          micClose=0.8, micAud=0.5, micAmb=0.4, hall=0.81, dark=0.45)),
    # Nearly an ordinary string (dimension 0.85), plucked near the end with the
    # fingertip; the other strings ring in sympathy.
    ("Cantor Harp", "Fractal String", "Gut & Nylon", "Pluck",
     dict(geo=0.7, pos=0.15, imperf=0.05, decay=0.55, hard=0.35, iContact=0.12, iSymp=0.3,
          micClose=0.72, hall=0.6, dark=0.45)),
    # Cantor dust: a sparse, low-dimension string (no Buzz: its stop held every
    # velocity within 6 dB).
    ("Dust String", "Fractal String", "Bronze", "Pluck",
     dict(geo=0.1, pos=0.22, imperf=0.1, decay=0.55, hard=0.6, iContact=0.2, iSymp=0.15,
          micClose=0.65, hall=0.5, dark=0.5)),
    # Dimension 1: the plain string, so that the bow locks on a harmonic series
    # in tune (at 0.975 it sat 12 to 28 cents flat); bowed near the end.
    ("Fractal Bow", "Fractal String", "Gut & Nylon", "Bow",
     dict(geo=1, pos=0.1, imperf=0.02, decay=0.55, hard=0.55, iContact=0.12, iSymp=0.2,
          micClose=0.8, micAud=0.45, micAmb=0.2, hall=0.65, dark=0.5)),
    # A detuned, rifted ice ball under a weak bow; its pitch bends with its
    # energy and a long dark room carries it.
    ("Horror Realms", "N-Ball", "Ice", "Bow",
     dict(geo=0.55, pos=0.6, imperf=0.6, decay=0.6, hard=0.25, iContact=0.3, iGlide=0.35,
          iCouple=0.3, iSymp=0.35, iSlice=0.5, micClose=0.72, micAud=0.5, micAmb=0.45, hall=0.81,
          dark=0.78)),
    # Stones: hard, short, clacking, with rattling knocks in the mount.
    ("RockBalls", "N-Ball", "Slate", "Mallet",
     dict(geo=ball(3), pos=0.4, imperf=0.3, decay=0.5, hard=0.88, iContact=0.3, iBuzz=0.15,
          iMount=0.3, iCouple=0.15, micClose=0.8, mic2m=0.35, micAud=0.25, micAmb=0.05,
          hall=0.3273, dark=0.6)),
    # The low conga: a hand slap on hide (the pluck's catch and release).
    ("Tumba", "Hyperbolic", "Hide", "Pluck",
     dict(geo=0.2, pos=0.2, imperf=0.1, decay=0.5, hard=0.4, iContact=0.15, iBuzz=0.05, iMount=0.2,
          micClose=0.8, mic2m=0.35, micAud=0.25, micAmb=0.05, hall=0.35, dark=0.55)),
    # The high conga: a small triangular head (Koch iteration 0), slapped.
    ("Quinto", "Koch Drum", "Hide", "Pluck",
     dict(geo=koch(0), pos=0.3, imperf=0.1, decay=0.5, hard=0.6, iContact=0.15, iMount=0.2, micClose=0.8,
          mic2m=0.35, micAud=0.25, micAmb=0.05, hall=0.3273, dark=0.55)),
    # A string struck in its middle keeps only its odd partials: the
    # fundamental and the twelfth of a tuned hand bell. Dimension 0.95 bends
    # them slightly; the bells ring in sympathy like a choir.
    ("Hand Bells", "Fractal String", "Bronze", "Mallet",
     dict(geo=0.9, pos=0.96, imperf=0.06, decay=0.55, hard=0.78, iContact=0.08, iSymp=0.25,
          micClose=0.62, micAud=0.45, micAmb=0.2, hall=0.62, dark=0.45)),
]


def number(key, value):
    """JSON text of a value: whole numbers without a point, others with at most four decimals."""
    if key in WHOLE:
        if value != int(value):
            raise ValueError(f"{key} must be whole: {value}")
        return str(int(value))
    text = f"{round(value, 4):.4f}".rstrip("0").rstrip(".")
    return "0" if text == "-0" else text


def load_levels():
    if not os.path.exists(LEVELS_PATH):
        return {}
    with open(LEVELS_PATH) as f:
        return json.load(f)


def records():
    levels = load_levels()
    out = []
    for name, obj, material, exciter, design in DESIGNS:
        unknown = set(design) - set(KEYS)
        if unknown:
            raise ValueError(f"{name}: unknown keys {sorted(unknown)}")
        values = dict(BASE, **design, shape=SHAPES.index(obj), material=MATERIALS.index(material),
                      exciter=EXCITERS.index(exciter))
        if name not in FIXED:
            scale = 10 ** (levels.get(name, 0.0) / 40)  # gain 2v^2: v scales with the root
            for mic in MICS:
                values[mic] = min(1.0, values[mic] * scale)
        out.append((name, [(k, number(k, values[k])) for k in KEYS]))
    return out


def record_text(name, values, separator):
    p = separator.join(f'"{k}"{":"}{v}' for k, v in values)
    return '{"name":' + json.dumps(name) + ',"p":{' + p + "}}"


def presets_json():
    return "[" + ",".join(record_text(n, v, ",") for n, v in records()) + "]"


def presets_js():
    lines = ["// The factory presets, the same records as web/presets.json.",
             "// Generated by tools/presets/generate.py; do not edit.",
             "const QUORLITH_PRESETS = ["]
    rows = records()
    for i, (name, values) in enumerate(rows):
        lines.append("  " + record_text(name, values, ",") + ("," if i + 1 < len(rows) else ""))
    lines.append("];")
    lines.append('if (typeof module !== "undefined" && module.exports) module.exports = QUORLITH_PRESETS;')
    return "\n".join(lines) + "\n"


def main_write():
    for path, text in [(JSON_PATH, presets_json()), (JS_PATH, presets_js())]:
        with open(path, "wb") as f:
            f.write(text.encode("ascii"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="compare instead of writing")
    if not parser.parse_args().check:
        main_write()
        return 0
    for path, text in [(JSON_PATH, presets_json()), (JS_PATH, presets_js())]:
        with open(path, "rb") as f:
            if f.read() != text.encode("ascii"):
                print(f"{os.path.relpath(path, ROOT)} differs from the generator's output", file=sys.stderr)
                return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""The factory list's files: web/presets.json and web/js/presets.js are what
tools/presets/generate.py writes, and the list keeps its rules."""

import json
import os
import re
import sys

ROOT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tools", "presets"))
import generate  # noqa: E402

KEYS = ["shape", "geo", "pos", "imperf", "tune", "material", "decay", "exciter", "hard", "inc",
        "iContact", "iBuzz", "iMount", "iGlide", "iCouple", "iSymp", "iSlice",
        "micClose", "mic2m", "micAud", "micAmb", "hall", "dark"]

# name, object (shape), material, exciter
TABLE = [
    ("Glass Marble", 0, 5, 0), ("Loop String", 0, 1, 1), ("6.5D Bell", 0, 2, 0),
    ("Bowed Hyperglass", 0, 5, 2), ("Bronze Hyperball", 1, 2, 0), ("Spherical Drum", 1, 10, 0),
    ("Rosewood 5.5-Ball", 1, 0, 0), ("Comet (1.5-Ball)", 1, 8, 0), ("Torus Gong", 2, 2, 0),
    ("Klein Gong", 3, 2, 0), ("Torus Glass", 2, 5, 0), ("Klein Glass", 3, 5, 0),
    ("Bowed Torus", 2, 4, 2), ("Bowed Klein", 3, 11, 2), ("Mobius Chime", 4, 4, 0),
    ("Mobius Rub", 4, 3, 2), ("Snowflake Drum", 5, 10, 0), ("Star Plate", 5, 1, 0),
    ("Slate Flake", 5, 7, 0), ("Negative Space", 6, 11, 0), ("Hyperbolic Gong", 6, 2, 0),
    ("Bowed Universe", 6, 5, 2), ("Cantor Harp", 7, 9, 1), ("Dust String", 7, 2, 1),
    ("Fractal Bow", 7, 9, 2), ("Horror Realms", 1, 8, 2), ("RockBalls", 1, 7, 0),
    ("Tumba", 6, 10, 1), ("Quinto", 5, 10, 1), ("Hand Bells", 7, 2, 0),
]

FIXED = {
    "Glass Marble": [0, 0.1111, 0.3, 0.15, 1, 5, 0.5, 0, 0.8191, 1, 0.2108, 0.1725, 0, 0.3898, 0.2565,
                     0.257, 0.6434, 0.707, 0.3, 0.4, 0.15, 0.575, 0.5],
    "Snowflake Drum": [5, 1, 0.4864, 0.15, 1, 10, 0.5, 0, 0.4, 1, 0, 0.1394, 0.1702, 0.1962, 0, 0, 0, 0.707,
                       0.3, 0, 0, 0.575, 0.5],
}

# Geometry named by the program: dimension d of an n-sphere (1 + 9 geo) or n-ball (1 + 7 geo).
NAMED_GEOMETRY = {"6.5D Bell": (6.5 - 1) / 9, "Comet (1.5-Ball)": (1.5 - 1) / 7, "Rosewood 5.5-Ball": (5.5 - 1) / 7}

RANGES = {"shape": (0, 7), "tune": (0, 1), "material": (0, 12), "exciter": (0, 2)}

failures = []


def expect(condition, message):
    if not condition:
        failures.append(message)


def main():
    json_path = os.path.join(ROOT, "web", "presets.json")
    with open(json_path, "rb") as f:
        raw = f.read()
    text = raw.decode("ascii")
    expect("\n" not in text and "\r" not in text, "presets.json is not one line")
    records = json.loads(text)
    expect(isinstance(records, list) and len(records) == 30, "presets.json is not a list of 30")

    for i, record in enumerate(records):
        name = record.get("name")
        expect(list(record) == ["name", "p"], f"{i}: keys {list(record)}")
        expect((name, record["p"].get("shape"), record["p"].get("material"), record["p"].get("exciter"))
               == TABLE[i], f"{i}: {name} is not {TABLE[i]}")
        p = record["p"]
        expect(list(p) == KEYS, f"{name}: keys out of order")
        for key, value in p.items():
            expect(isinstance(value, (int, float)) and not isinstance(value, bool), f"{name}: {key} not a number")
            lo, hi = RANGES.get(key, (0, 1))
            expect(lo <= value <= hi, f"{name}: {key} {value} out of range")
            if key in ("shape", "tune", "material", "exciter", "inc"):
                expect(isinstance(value, int), f"{name}: {key} not whole")
            else:
                expect(round(value, 4) == value, f"{name}: {key} {value} has more than four decimals")
        expect(p["inc"] == 1, f"{name}: inc {p['inc']}")
        expect(0.5 <= p["decay"] <= 0.6, f"{name}: decay {p['decay']}")
        expect(0.3273 <= p["hall"] <= 0.81, f"{name}: hall {p['hall']}")
        if name in FIXED:
            expect([p[k] for k in KEYS] == FIXED[name], f"{name}: values differ from its fixed row")
        if name in NAMED_GEOMETRY:
            expect(abs(p["geo"] - NAMED_GEOMETRY[name]) < 5e-5, f"{name}: geo {p['geo']}")
    # Every whole number is written without a point, the others without trailing zeros.
    expect(not re.search(r"\.\d*0[,}]", text), "a number with trailing zeros")
    halls = [r["p"]["hall"] for r in records]
    expect(min(halls) == 0.3273 and max(halls) == 0.81, f"hall spans {min(halls)} .. {max(halls)}")

    with open(os.path.join(ROOT, "tools", "presets", "unpitched.json")) as f:
        unpitched = json.load(f)
    names = [r.get("name") for r in records]
    for name, reason in unpitched.items():
        expect(name in names and isinstance(reason, str) and reason, f"unpitched.json: {name}")

    expect(generate.presets_json().encode("ascii") == raw, "presets.json is not the generator's output")
    with open(os.path.join(ROOT, "web", "js", "presets.js"), "rb") as f:
        expect(generate.presets_js().encode("ascii") == f.read(), "presets.js is not the generator's output")

    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""Balances the designed factory programs' levels: renders every program with
tools/presetcheck --report, and moves each designed program's trim in
levels.json so that the gated loudness of its level phrase (C2, C4, C6 and a
chord at velocities 40, 80 and 120) meets the middle of the two fixed
programs' loudness. Then writes the files through generate.py. Run it a few
times: the output stage is not linear.

Usage: balance.py BUILD_FOLDER [--dry-run]   (a configured build of the project)
"""

import json
import os
import subprocess
import sys

import generate

COLUMN = "phrase LUFS"


def measure(build):
    # The factory list is built into the processor: rebuild with the new file
    # first. JUCE's binary-data step depends only on its list of input files,
    # which configuring rewrites, so configure again before building.
    subprocess.run(["cmake", build], check=True, capture_output=True)
    subprocess.run(["cmake", "--build", build, "--target", "presetcheck", "-j", "3"], check=True,
                   capture_output=True)
    presetcheck = os.path.join(build, "tools", "presetcheck", "presetcheck")
    out = subprocess.run([presetcheck, "--report"], check=True, capture_output=True, text=True).stdout
    lines = [l for l in out.splitlines() if l.startswith("|")]
    header = [c.strip() for c in lines[0].strip("|").split("|")]
    column = header.index(COLUMN)
    figures = {}
    for line in lines[2:]:
        cells = [c.strip() for c in line.strip("|").split("|")]
        figures[cells[1]] = float(cells[column])
    return out, figures


def main():
    generate.main_write()
    out, figures = measure(sys.argv[1])
    print(out)
    target = sum(figures[n] for n in generate.FIXED) / len(generate.FIXED)
    levels = generate.load_levels()
    for name, *_ in generate.DESIGNS:
        if name not in generate.FIXED:
            levels[name] = round(levels.get(name, 0.0) + target - figures[name], 1)
    print(f"target {target:.1f}")
    if "--dry-run" not in sys.argv:
        with open(generate.LEVELS_PATH, "w") as f:
            json.dump(levels, f, indent=2)
            f.write("\n")
        generate.main_write()


if __name__ == "__main__":
    main()

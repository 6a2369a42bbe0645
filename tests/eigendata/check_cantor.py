#!/usr/bin/python3
"""Reruns the fractal-string solver and checks that it reproduces the
committed numbers of engine/data/StoredModeSets.cpp and web/js/tables.js
exactly, text for text. Usage: check_cantor.py <repository root>"""

import os
import sys

root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
sys.path.insert(0, os.path.join(root, "tools", "eigendata"))

import cantor  # noqa: E402
import emit    # noqa: E402

fresh = [emit.to_strings(s) for s in cantor.solve_all()]
_, _, cpp = emit.read_cpp_sets(os.path.join(root, "engine", "data", "StoredModeSets.cpp"))
_, _, js, _, _ = emit.read_js_sets(os.path.join(root, "web", "js", "tables.js"))

failures = 0
for i, (f, c, j) in enumerate(zip(fresh, cpp, js)):
    for field in emit.FIELDS:
        for k, (a, b, d) in enumerate(zip(f[field], c[field], j[field])):
            if not (a == b == d):
                failures += 1
                if failures <= 20:
                    print("set %d (dimension %s) %s[%d]: solver %s, C++ %s, tables.js %s"
                          % (i, emit.CANTOR_DIMENSIONS[i], field, k, a, b, d))
        if not (len(f[field]) == len(c[field]) == len(j[field])):
            failures += 1
            print("set %d %s: lengths %d, %d, %d" % (i, field, len(f[field]), len(c[field]), len(j[field])))
print("%d values differ" % failures if failures else "the solver reproduces all %d fractal-string values"
      % sum(len(s[f]) for s in fresh for f in emit.FIELDS))
sys.exit(1 if failures else 0)

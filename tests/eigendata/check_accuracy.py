#!/usr/bin/python3
"""The convergence figures of the slow solvers, from the generator's record
(tools/eigendata/accuracy.json, written with the data) and the committed data.
Each object was solved at mesh sizes 4h, 2h and h and extrapolated:
- eigenvalue 256 of every Koch drum and of the Bolza surface changes by less
  than 0.5 % from 2h to h and from h to the extrapolation, and the stored
  value is the extrapolation; the Koch values fall as the mesh is refined
  (conforming elements on the exact domain bound eigenvalues from above);
- the triangle (Koch iteration 0) at its extrapolation is within 1e-4 of the
  exact eigenvalues; the Bolza surface's first sixteen within 1e-4 of the
  published values.
Usage: check_accuracy.py <repository root>"""

import json
import os
import sys

root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
sys.path.insert(0, os.path.join(root, "tools", "eigendata"))

import emit  # noqa: E402

acc = json.load(open(os.path.join(root, "tools", "eigendata", "accuracy.json")))
koch, bolza, _ = emit.read_cpp_sets(os.path.join(root, "engine", "data", "StoredModeSets.cpp"))
problems = []
print("eigenvalue 256   mesh 4h     mesh 2h     mesh h      extrapolated  2h to h   h to extr.  stored")
rows = [("koch %d" % k, acc["koch"][k]["lam256"], koch[k]["lam"][255]) for k in range(4)]
rows.append(("bolza", acc["bolza"]["lam256"], bolza["lam"][255]))
for name, (l4, l2, l1, ext), stored in rows:
    step = abs(l2 - l1) / l1
    last = abs(l1 - ext) / ext
    print("%-15s  %-10.3f  %-10.3f  %-10.3f  %-12.3f  %-8.2e  %-10.2e  %s" % (name, l4, l2, l1, ext, step, last, stored))
    if step > 0.005 or last > 0.005:
        problems.append("%s: eigenvalue 256 not converged to 0.5 %%" % name)
    if name.startswith("koch") and not (l4 >= l2 >= l1 >= ext):
        problems.append("%s: eigenvalue 256 does not fall as the mesh is refined" % name)
    if abs(float(stored) / ext - 1) > 5e-4:
        problems.append("%s: stored eigenvalue 256 %s is not the extrapolated %.3f" % (name, stored, ext))

tri = acc["koch"][0]["triangle_max_relative_error"]
print("triangle, largest relative error over 256 modes: 4h %.1e, 2h %.1e, h %.1e, extrapolated %.1e" % tuple(tri))
if tri[3] > 1e-4:
    problems.append("triangle: extrapolated eigenvalues off by %.1e" % tri[3])

published = [3.8388873] * 3 + [5.3536013] * 4 + [8.2495548] * 2 + [14.726216] * 4 + [15.048916] * 3
runs = acc["bolza"]["first16"]
print("bolza first 16, largest relative error: 4h %.1e, 2h %.1e, h %.1e, extrapolated %.1e, stored %.1e" % (
    tuple(max(abs(a / p - 1) for a, p in zip(r, published)) for r in runs) +
    (max(abs(float(a) / p - 1) for a, p in zip(bolza["lam"][:16], published)),)))
for j, (e, p) in enumerate(zip(runs[3], published)):
    if abs(e / p - 1) > 1e-4:
        problems.append("bolza mode %d: extrapolated %.7f, published %.7f" % (j, e, p))

for p in problems:
    print(p)
sys.exit(1 if problems else 0)

#!/usr/bin/python3
"""The convergence figures of the slow solvers, from the generator's record
(tools/eigendata/accuracy.json, written with the data) and the committed data:
eigenvalue 256 of the Koch drums and of the Bolza surface converged to 0.5 %
between the two resolutions and their extrapolation, and the committed value
being that extrapolation; the Bolza surface's first sixteen within 1e-3 of the
published values at the extrapolation. Usage: check_accuracy.py <root>"""

import json
import os
import sys

root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
sys.path.insert(0, os.path.join(root, "tools", "eigendata"))

import emit  # noqa: E402

acc = json.load(open(os.path.join(root, "tools", "eigendata", "accuracy.json")))
koch, bolza, _ = emit.read_cpp_sets(os.path.join(root, "engine", "data", "StoredModeSets.cpp"))
problems = []
print("set        coarse      fine        extrapolated  fine vs extrapolated  stored")
rows = [("koch %d" % k, acc["koch"][k]["lam256"], koch[k]["lam"][255]) for k in range(4)]
rows.append(("bolza", acc["bolza"]["lam256"], bolza["lam"][255]))
for name, (coarse, fine, ext), stored in rows:
    change = abs(fine - ext) / ext
    print("%-9s  %-10.2f  %-10.2f  %-12.2f  %-20.2e  %s" % (name, coarse, fine, ext, change, stored))
    if change > 0.005:
        problems.append("%s: eigenvalue 256 changes by %.2e from the fine mesh to the extrapolation" % (name, change))
    if fine < ext or coarse < fine:
        problems.append("%s: eigenvalue 256 does not converge from above" % name)
    if abs(float(stored) / ext - 1) > 1e-3:
        problems.append("%s: stored eigenvalue 256 %s is not the extrapolated %.2f" % (name, stored, ext))

published = [3.8388873] * 3 + [5.3536013] * 4 + [8.2495548] * 2 + [14.726216] * 4 + [15.048916] * 3
coarse, fine, ext = acc["bolza"]["first16"]
print("bolza first 16: largest relative error coarse %.1e, fine %.1e, extrapolated %.1e, stored %.1e" % (
    max(abs(a / p - 1) for a, p in zip(coarse, published)),
    max(abs(a / p - 1) for a, p in zip(fine, published)),
    max(abs(a / p - 1) for a, p in zip(ext, published)),
    max(abs(float(a) / p - 1) for a, p in zip(bolza["lam"][:16], published))))
for j, (e, p) in enumerate(zip(ext, published)):
    if abs(e / p - 1) > 1e-4:
        problems.append("bolza mode %d: extrapolated %.7f, published %.7f" % (j, e, p))

for p in problems:
    print(p)
sys.exit(1 if problems else 0)

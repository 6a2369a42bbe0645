#!/usr/bin/python3
"""Generator of the stored eigen-data (see README.md in this folder).

Usage, from the repository root:
    /usr/bin/python3 tools/eigendata/generate.py [--koch N] [--bolza N] [--jobs J]

Solves the sixteen sets (four Koch drums, the Bolza surface, eleven fractal
strings), rounds every value to four significant digits and writes
engine/data/StoredModeSets.cpp and web/js/tables.js from the same strings, and
tools/eigendata/accuracy.json with the convergence figures.
"""

import argparse
import json
import os
import sys
from concurrent.futures import ProcessPoolExecutor

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

import bolza   # noqa: E402
import cantor  # noqa: E402
import emit    # noqa: E402
import fem     # noqa: E402
import koch    # noqa: E402

CPP = os.path.join(ROOT, "engine", "data", "StoredModeSets.cpp")
JS = os.path.join(ROOT, "web", "js", "tables.js")
ACCURACY = os.path.join(HERE, "accuracy.json")

# Convergence order of the eigenvalues under halving of the mesh size: P2 on a
# smooth problem converges as h^4 (the triangle: its corners of pi/3 are
# harmless; the Bolza surface: no boundary at all); the Koch prefractals have
# re-entrant corners of 4 pi / 3, whose singular functions r^(3/4) limit the
# eigenvalue error to h^(3/2).
ORDER = {"koch0": 4.0, "koch": 1.5, "bolza": 4.0}


def richardson(fine, coarse, order):
    return fine + (fine - coarse) / (2.0 ** order - 1.0)


def clusters(lam, rel):
    """Index ranges [a, b) of runs whose neighbours differ by < rel relative."""
    out, a = [], 0
    for i in range(1, len(lam) + 1):
        if i == len(lam) or lam[i] - lam[i - 1] > rel * lam[i - 1]:
            out.append((a, i))
            a = i
    return out


def sample_basis(vals, groups):
    """Within each degenerate cluster the eigensolver's basis is arbitrary.
    Replace it by the orthonormal basis of principal directions of the mode
    values at the sample points (the SVD of the cluster's samples): it is
    determined by the data, and no member of it vanishes at a sample point
    merely because it was aligned with a symmetry (a basis even and odd under
    a mirror would vanish on the mirror's axis and, for the triangle's tiled
    modes, on whole triangles next to the centre)."""
    vals = vals.copy()
    for a, b in groups:
        if b - a > 1:
            S = vals[:, a:b]                       # (points, cluster)
            _, _, Wt = np.linalg.svd(S, full_matrices=False)
            vals[:, a:b] = S @ Wt.T
    return vals


def ascending(lam, vals):
    """Sort the extrapolated eigenvalues, carrying each mode's samples along:
    extrapolation can swap two near-equal neighbours of the fine mesh."""
    order = np.argsort(lam, kind="stable")
    return lam[order], vals[:, order]


def orient(strike, *others):
    """Sign convention: the largest strike value of each mode is positive."""
    j = np.argmax(np.abs(strike), axis=1)
    sgn = np.sign(strike[np.arange(len(strike)), j])
    return [strike * sgn[:, None]] + [o * sgn for o in others]


def koch_set(args):
    k, n = args
    lam_f, U, nodes, elems, M = koch.solve(k, n)
    lam_c = koch.solve(k, n // 2)[0]
    order = ORDER["koch0"] if k == 0 else ORDER["koch"]
    lam_x = richardson(lam_f, lam_c, order)
    # Degenerate clusters: symmetry pairs agree to rounding in the symmetric
    # mesh; the triangle's accidental degeneracies agree to the discretisation
    # error, far below the smallest true gap (7e-4 relative at mode 256).
    groups = clusters(lam_x, 2e-4) if k == 0 else clusters(lam_f, 1e-7)
    pts = np.vstack([koch.strike_points(), [koch.LEFT_PICKUP, koch.RIGHT_PICKUP]])
    vals = fem.evaluate(elems, U, fem.locate(nodes, elems, pts))    # (11, modes)
    lam = lam_x.copy()
    for a, b in groups:
        lam[a:b] = lam_x[a:b].mean()
    vals = sample_basis(vals, groups)
    lam, vals = ascending(lam, vals)
    m = koch.MODES
    strike, left, right = orient(vals[:9, :m].T, vals[9, :m], vals[10, :m])
    peak = np.abs(U[:, :m]).max(axis=0)      # (basis changes keep it within a cluster's)
    info = {"n": [n // 2, n], "h": [3.0 ** -k / (n // 2), 3.0 ** -k / n],
            "lam256": [lam_c[m - 1], lam_f[m - 1], lam_x[m - 1]], "order": order,
            "clusters": [b - a for a, b in groups if a < m],
            "min_relative_sample": (np.abs(np.vstack([strike.T, left, right])) / peak).min(axis=1).tolist()}
    return {"lam": lam[:m], "strike": strike, "left": left, "right": right}, info


def bolza_set(n):
    lam_f, U, xy, elems, M, V = bolza.solve(n)
    lam_c = bolza.solve(n // 2)[0]
    lam_x = richardson(lam_f, lam_c, ORDER["bolza"])
    pts = np.vstack([np.stack([z.real, z.imag], 1) for z in
                     (bolza.strike_points(), np.array([bolza.LEFT_PICKUP, bolza.RIGHT_PICKUP]))])
    vals = fem.evaluate(elems, U, fem.locate(xy, elems, pts))
    vals = sample_basis(vals, clusters(lam_f, 1e-7))
    lam, vals = ascending(lam_x, vals)
    m = bolza.MODES
    sl = slice(1, m + 1)                          # mode 0 is the constant
    strike, left, right = orient(vals[:9, sl].T, vals[9, sl], vals[10, sl])
    peak = np.abs(U[:, sl]).max(axis=0)
    info = {"n": [n // 2, n], "dof": [int(V.shape[0])],
            "first16": [lam_c[1:17].tolist(), lam_f[1:17].tolist(), lam_x[1:17].tolist()],
            "lam256": [lam_c[m], lam_f[m], lam_x[m]], "order": ORDER["bolza"],
            "min_relative_sample": (np.abs(np.vstack([strike.T, left, right])) / peak).min(axis=1).tolist()}
    return {"lam": lam[sl], "strike": strike, "left": left, "right": right}, info


def cantor_strings():
    return [emit.to_strings(s) for s in cantor.solve_all()]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--koch", type=int, default=108, help="mesh size 1/h of the Koch drums (a multiple of 54)")
    ap.add_argument("--bolza", type=int, default=64, help="elements per edge of the Bolza fundamental triangle (even)")
    ap.add_argument("--jobs", type=int, default=5)
    a = ap.parse_args()
    assert a.koch % 54 == 0 and a.bolza % 2 == 0
    command = "/usr/bin/python3 tools/eigendata/generate.py --koch %d --bolza %d" % (a.koch, a.bolza)

    with ProcessPoolExecutor(a.jobs) as pool:
        kf = [pool.submit(koch_set, (k, a.koch // 3 ** k)) for k in range(4)]
        bf = pool.submit(bolza_set, a.bolza)
        cantor_sets = cantor_strings()
        koch_res = [f.result() for f in kf]
        bolza_res = bf.result()

    koch_sets = [emit.to_strings(s) for s, _ in koch_res]
    bolza_strings = emit.to_strings(bolza_res[0])
    emit.write_cpp(CPP, koch_sets, bolza_strings, cantor_sets, command)
    emit.write_js(JS, koch_sets, bolza_strings, cantor_sets, command)
    acc = {"command": command,
           "koch": [info for _, info in koch_res],
           "bolza": bolza_res[1]}
    with open(ACCURACY, "w", encoding="ascii", newline="\n") as f:
        json.dump(acc, f, indent=1, default=float)
        f.write("\n")
    print(json.dumps(acc, indent=1, default=float))


if __name__ == "__main__":
    main()

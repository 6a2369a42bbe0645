#!/usr/bin/python3
"""Generator of the stored eigen-data (see README.md in this folder).

Usage, from the repository root:
    /usr/bin/python3 tools/eigendata/generate.py [--koch N] [--bolza N] [--jobs J]

Solves the sixteen sets (four Koch drums, the Bolza surface, eleven fractal
strings), rounds every value to four significant digits and writes
engine/data/StoredModeSets.cpp and web/js/tables.js from the same strings, and
tools/eigendata/accuracy.json with the convergence figures (eigenvalue 256
and the Bolza surface's first sixteen at each mesh size and extrapolated).
"""

import argparse
import json
import os
import sys

# several solves run side by side: keep each to two BLAS threads
os.environ.setdefault("OPENBLAS_NUM_THREADS", "2")
os.environ.setdefault("OMP_NUM_THREADS", "2")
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

# Extrapolation. Each object is solved at mesh sizes 4h, 2h and h, and each
# eigenvalue is fitted by lambda(h) = lambda0 + a h^p + b h^q (three values,
# three unknowns). The orders: P2 elements on a smooth problem converge as h^4
# (the triangle, whose corners of pi/3 are harmless: h^4 and h^6); the Koch
# prefractals have re-entrant corners of 4 pi / 3, whose singular functions
# r^(3/4) bring an h^(3/2) term that dominates the low modes while the high
# modes still follow h^4 at these sizes; on the Bolza surface the glued sides
# match to third order (the side-pairing maps are not polynomial), so h^3 and
# h^4. Fits with neighbouring orders, or from the coarser triple of sizes,
# move the extrapolated values by a few 1e-4 at most, typically 5e-5.
ORDERS = {"koch0": (4.0, 6.0), "koch": (1.5, 4.0), "bolza": (3.0, 4.0)}


def extrapolate(l4, l2, l1, orders):
    """lambda0 of the fit through the values at mesh sizes 4h, 2h, h."""
    p, q = orders
    H = np.array([4.0, 2.0, 1.0])
    A = np.stack([np.ones(3), H ** p, H ** q], axis=1)
    return np.linalg.solve(A, np.stack([l4, l2, l1]))[0]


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


def orient(strike, *others):
    """Sign convention: the largest strike value of each mode is positive."""
    j = np.argmax(np.abs(strike), axis=1)
    sgn = np.sign(strike[np.arange(len(strike)), j])
    return [strike * sgn[:, None]] + [o * sgn for o in others]


def koch_solve(args):
    """One Koch solve; with samples: the mode values at the strike and pickup
    points (11 x modes) and each mode's peak |value|."""
    k, n, samples = args
    lam, U, nodes, elems, M = koch.solve(k, n)
    if not samples:
        return lam, None, None
    pts = np.vstack([koch.strike_points(), [koch.LEFT_PICKUP, koch.RIGHT_PICKUP]])
    return lam, fem.evaluate(elems, U, fem.locate(nodes, elems, pts)), np.abs(U).max(axis=0)


def bolza_solve(args):
    n, samples = args
    lam, U, xy, elems, M, V = bolza.solve(n)
    if not samples:
        return lam, None, None
    pts = np.vstack([np.stack([z.real, z.imag], 1) for z in
                     (bolza.strike_points(), np.array([bolza.LEFT_PICKUP, bolza.RIGHT_PICKUP]))])
    return lam, fem.evaluate(elems, U, fem.locate(xy, elems, pts)), np.abs(U).max(axis=0)


def finish(lams, vals, peak, orders, groups_from, skip, modes):
    """The stored set from three solves (coarsest first; samples of the
    finest): extrapolated eigenvalues, degenerate clusters averaged, cluster
    bases fixed by the samples, ascending order, signs."""
    l4, l2, l1 = lams
    lam_x = extrapolate(l4, l2, l1, orders)
    groups = groups_from(lam_x, l1)
    lam = lam_x.copy()
    for a, b in groups:
        lam[a:b] = lam_x[a:b].mean()
    vals = sample_basis(vals, groups)
    rel = np.abs(vals) / peak[None, :]
    order = np.argsort(lam, kind="stable")
    lam, vals, rel = lam[order], vals[:, order], rel[:, order]
    sl = slice(skip, skip + modes)
    strike, left, right = orient(vals[:9, sl].T, vals[9, sl], vals[10, sl])
    info = {"lam256": [l4[skip + modes - 1], l2[skip + modes - 1], l1[skip + modes - 1], lam_x[skip + modes - 1]],
            "orders": list(orders),
            "clusters": [b - a for a, b in groups if skip <= a < skip + modes],
            "min_relative_sample": rel[:, sl].min(axis=1).tolist()}
    return {"lam": lam[sl], "strike": strike, "left": left, "right": right}, info, lam_x


def cantor_strings():
    return [emit.to_strings(s) for s in cantor.solve_all()]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--koch", type=int, default=216, help="finest mesh size 1/h of the Koch drums (a multiple of 108)")
    ap.add_argument("--bolza", type=int, default=64, help="finest number of elements per edge of the Bolza fundamental triangle (a multiple of 4)")
    ap.add_argument("--jobs", type=int, default=5)
    a = ap.parse_args()
    assert a.koch % 108 == 0 and a.bolza % 4 == 0
    command = "/usr/bin/python3 tools/eigendata/generate.py --koch %d --bolza %d" % (a.koch, a.bolza)

    with ProcessPoolExecutor(a.jobs) as pool:
        # finest first: they take longest
        kf, bf = {}, {}
        for f in (1, 2, 4):
            for k in range(4):
                kf[(k, f)] = pool.submit(koch_solve, (k, a.koch // 3 ** k // f, f == 1))
            bf[f] = pool.submit(bolza_solve, (a.bolza // f, f == 1))
        cantor_sets = cantor_strings()
        koch_res = []
        for k in range(4):
            runs = [kf[(k, f)].result() for f in (4, 2, 1)]
            # symmetry pairs agree to rounding in the symmetric mesh; the
            # triangle's accidental degeneracies agree to the discretisation
            # error, far below its smallest true gap (6e-4 relative up to
            # mode 280)
            groups = (lambda x, fine: clusters(x, 2e-4)) if k == 0 else (lambda x, fine: clusters(fine, 1e-7))
            st, info, _ = finish([r[0] for r in runs], runs[2][1], runs[2][2],
                                 ORDERS["koch0" if k == 0 else "koch"], groups, 0, koch.MODES)
            info["n"] = [a.koch // 3 ** k // f for f in (4, 2, 1)]
            info["h"] = ["1/%d" % (a.koch // f) for f in (4, 2, 1)]
            if k == 0:
                exact = koch.exact_triangle(koch.MODES)
                info["triangle_max_relative_error"] = [
                    float(np.max(np.abs(l[:koch.MODES] / exact - 1)))
                    for l in [r[0] for r in runs] + [extrapolate(*[r[0] for r in runs], ORDERS["koch0"])]]
            koch_res.append((st, info))
        runs = [bf[f].result() for f in (4, 2, 1)]
        st, info, lam_x = finish([r[0] for r in runs], runs[2][1], runs[2][2], ORDERS["bolza"],
                                 lambda x, fine: clusters(fine, 1e-7), 1, bolza.MODES)
        info["n"] = [a.bolza // f for f in (4, 2, 1)]
        info["first16"] = [r[0][1:17].tolist() for r in runs] + [lam_x[1:17].tolist()]
        bolza_res = (st, info)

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

"""Koch-snowflake drum, iterations 0 to 3: -Laplace u = lambda u, u = 0 on the
boundary, starting from the equilateral triangle of side 1.

The prefractal of iteration k is a union of triangles of the triangular lattice
of spacing 3^-k (each bump is the lattice triangle mirrored across the middle
third of an edge), so a structured P2 mesh on the lattice of spacing
h = 3^-k / n represents the domain exactly and keeps its six-fold symmetry
(three-fold for the triangle). Coordinates: the triangle has vertices (0, 0),
(1, 0), (1/2, sqrt(3)/2); its centre c = (1/2, sqrt(3)/6); the tip used is the
top vertex (1/2, sqrt(3)/2), which every iteration keeps as a tip.

Strike line ("centre to tip"): from c + STRIKE_FROM (0.025 from the centre,
at 17 degrees) to the point at TIP_INSET of the way from c to the tip, moved
sideways by TIP_SIDE, 9 evenly spaced points. It starts just off the centre
(every mode of a degenerate pair vanishes at the centre, and a mode odd under
every mirror vanishes to sixth order there; in the lattice mesh the elements
touching the centre have all their nodes on mirror axes, so such a mode is 0
on them: the start keeps several elements away from the centre and 13 degrees
away from the nearest mirror axis), runs just off the symmetry axis through
the tip (every mode odd about that axis vanishes on it), and stops just inside
the tip, where all modes vanish. Pickups: LEFT_PICKUP and RIGHT_PICKUP, inside
the triangle (so inside every iteration), on no axis of symmetry and not
mirror images of each other.

Degenerate modes: the mesh is symmetric, so the two modes of a symmetry pair
agree to rounding; the triangle also has accidental degeneracies (distinct
(m, n) with equal m^2 + mn + n^2). The generator finds the clusters by
relative gap, averages them before rounding and fixes each cluster's basis
from its samples (generate.sample_basis). The solve itself splits the
problem into modes even and odd under the mirror in the tip axis.
"""

import numpy as np
import fem

S3 = np.sqrt(3.0)
CENTRE = np.array([0.5, S3 / 6.0])
TIP = np.array([0.5, S3 / 2.0])
STRIKE_FROM = 0.025 * np.array([np.cos(np.radians(17.0)), np.sin(np.radians(17.0))])
TIP_INSET = 0.97
TIP_SIDE = 0.0031
LEFT_PICKUP = CENTRE + np.array([-0.1733, -0.0571])
RIGHT_PICKUP = CENTRE + np.array([0.1268, 0.0912])
MODES = 256


def strike_points():
    end = CENTRE + (TIP - CENTRE) * TIP_INSET + np.array([TIP_SIDE, 0.0])
    start = CENTRE + STRIKE_FROM
    return np.array([start + (end - start) * i / 8.0 for i in range(9)])


def polygon(k):
    """Vertices of the Koch prefractal of iteration k, counter-clockwise."""
    pts = [np.array([0.0, 0.0]), np.array([1.0, 0.0]), np.array([0.5, S3 / 2])]
    for _ in range(k):
        new = []
        for i in range(len(pts)):
            a, b = pts[i], pts[(i + 1) % len(pts)]
            d = (b - a) / 3.0
            p1, p3 = a + d, a + 2 * d
            # outward for a counter-clockwise polygon: rotate d by -60 degrees
            rot = np.array([d[0] * 0.5 + d[1] * S3 / 2, -d[0] * S3 / 2 + d[1] * 0.5])
            new += [a, p1, p1 + rot, p3]
        pts = new
    return np.array(pts)


def inside(poly, p):
    """Even-odd test of points p (n, 2) against the polygon."""
    x, y = p[:, 0], p[:, 1]
    res = np.zeros(len(p), bool)
    n = len(poly)
    for i in range(n):
        (x1, y1), (x2, y2) = poly[i], poly[(i + 1) % n]
        cond = (y1 > y) != (y2 > y)
        with np.errstate(divide='ignore', invalid='ignore'):
            xc = x1 + (y - y1) * (x2 - x1) / (y2 - y1)
        res ^= cond & (x < xc)
    return res


def mesh(k, n):
    """P2 mesh of iteration k with n elements per lattice edge of length 3^-k.
    Returns nodes, elems, interior (bool per node), and the lattice index
    triples used for the mirror map."""
    h = 3.0 ** -k / n
    # skew lattice (p, q) -> (p + q/2, q sqrt3/2) * h, in half steps (P2 nodes)
    lo = int(np.floor(-0.5 / h)) - 2
    hi = int(np.ceil(1.5 / h)) + 2
    P, Q = np.meshgrid(np.arange(lo, hi), np.arange(lo, hi), indexing='ij')
    P, Q = P.ravel(), Q.ravel()
    poly = polygon(k)

    def xy(p2, q2):                       # doubled lattice coordinates
        return np.stack([(p2 + q2 / 2.0) * h / 2, q2 * S3 / 4 * h], axis=-1)

    up = np.stack([2 * P, 2 * Q], 1)
    tris = []
    for kind in (0, 1):
        if kind == 0:   # (p,q), (p+1,q), (p,q+1)
            v = [up, up + [2, 0], up + [0, 2]]
        else:           # (p+1,q), (p+1,q+1), (p,q+1)
            v = [up + [2, 0], up + [2, 2], up + [0, 2]]
        cen = (v[0] + v[1] + v[2]) / 3.0
        keep = inside(poly, xy(cen[:, 0], cen[:, 1]))
        v = [a[keep] for a in v]
        e = [v[0], v[1], v[2], (v[0] + v[1]) // 2, (v[1] + v[2]) // 2, (v[2] + v[0]) // 2]
        tris.append(np.stack(e, 1))
    T = np.concatenate(tris)               # (e, 6, 2) doubled lattice coords
    keys = T.reshape(-1, 2)
    uniq, inv = np.unique(keys, axis=0, return_inverse=True)
    elems = inv.reshape(-1, 6)
    nodes = xy(uniq[:, 0].astype(float), uniq[:, 1].astype(float))
    # boundary: edges used by one element only
    edges = np.concatenate([elems[:, [0, 1, 3]], elems[:, [1, 2, 4]], elems[:, [2, 0, 5]]])
    ekey = np.sort(edges[:, :2], axis=1)
    _, idx, cnt = np.unique(ekey, axis=0, return_index=True, return_counts=True)
    bnd = edges[idx[cnt == 1]].ravel()
    interior = np.ones(len(nodes), bool)
    interior[bnd] = False
    return nodes, elems, interior, uniq


def mirror_perm(nodes):
    """Node permutation of the mirror in the vertical axis x = 1/2."""
    m = nodes.copy()
    m[:, 0] = 1.0 - m[:, 0]
    key = lambda a: np.round(a * 1e7).astype(np.int64)
    ka, kb = key(nodes), key(m)
    order_a = np.lexsort((ka[:, 1], ka[:, 0]))
    order_b = np.lexsort((kb[:, 1], kb[:, 0]))
    perm = np.empty(len(nodes), int)
    perm[order_b] = order_a
    assert np.allclose(nodes[perm], m, atol=1e-9)
    return perm


def solve(k, n, modes=MODES, extra=24):
    """Eigenvalues and full node vectors (zero on the boundary) of iteration k
    at resolution n; also the mesh."""
    nodes, elems, interior, _ = mesh(k, n)
    K, M = fem.assemble(nodes, elems)
    idx = np.nonzero(interior)[0]
    Ki = K[idx][:, idx].tocsr()
    Mi = M[idx][:, idx].tocsr()
    # the mirror in the tip axis, on the interior unknowns
    where = np.full(len(nodes), -1)
    where[idx] = np.arange(len(idx))
    perm = where[mirror_perm(nodes)[idx]]
    lam, V, _ = fem.eigen_mirror(Ki, Mi, perm, modes + extra, sigma=0.0)
    U = np.zeros((len(nodes), V.shape[1]))
    U[idx] = V
    return lam, U, nodes, elems, M


def exact_triangle(count=MODES):
    """(16 pi^2 / 9)(m^2 + mn + n^2), m, n >= 1, ascending with repeats."""
    vals = [m * m + m * n + n * n for m in range(1, 60) for n in range(1, 60)]
    vals.sort()
    return np.array(vals[:count], float) * 16 * np.pi ** 2 / 9

"""The Bolza surface: the regular hyperbolic octagon in the Poincare disk with
opposite sides identified (genus 2, curvature -1, area 4 pi). Eigenproblem of
the Laplace-Beltrami operator: in the disk metric ds = 2|dz| / (1 - |z|^2) it
is the flat Laplacian divided by the conformal factor, so the discrete problem
is K u = lambda M_w u with the flat stiffness K and the mass weighted by
w = 4 / (1 - |z|^2)^2.

Geometry: vertices at radius 2^(-1/4), angles pi/8 + k pi/4 (interior angle
pi/4, all eight glued into one point); side k is the geodesic (a circle
orthogonal to the unit circle) whose midpoint lies at angle k pi/4. Side k + 4
is glued to side k by the hyperbolic translation along the axis through their
midpoints.

Mesh: the octagon is 16 copies (the dihedral group of order 16) of the right
triangle centre O - side midpoint P - vertex V. That triangle gets a structured
P2 mesh of n elements per edge on the straight triangle O P V, pushed out
along rays from O so that the chord P V lands on the geodesic arc
(isoparametric elements: the edge nodes on the arc lie on it). Because the mesh
is invariant under the dihedral group, the nodes of side k + 4 map exactly
onto those of side k under the gluing translation; those nodes are identified.

Strike line ("centre to edge"): the geodesic from STRIKE_FROM (just off the
centre, where modes of a degenerate family vanish) to STRIKE_TO (just inside
the midpoint of side 0, slightly off the axis of symmetry), 9 points evenly
spaced in hyperbolic length. Pickups LEFT_PICKUP and RIGHT_PICKUP, on no axis
of symmetry. The constant mode (eigenvalue 0) is not stored; the 256 stored
modes start at the first non-zero eigenvalue.
"""

import numpy as np
from scipy.spatial import cKDTree
import fem

R_VERTEX = 2.0 ** -0.25
C_SIDE = (R_VERTEX ** 2 + 1) / (2 * R_VERTEX * np.cos(np.pi / 8))   # centre of side 0's circle
RHO_SIDE = np.sqrt(C_SIDE ** 2 - 1)
P_MID = C_SIDE - RHO_SIDE                                            # midpoint of side 0
STRIKE_FROM = 0.05 * np.exp(1j * 1.0)
STRIKE_TO = 0.985 * P_MID * np.exp(1j * 0.043)
LEFT_PICKUP = 0.41 * np.exp(1j * 2.6)
RIGHT_PICKUP = 0.37 * np.exp(1j * 0.57)
MODES = 256


def strike_points():
    a, b = STRIKE_FROM, STRIKE_TO
    w = (b - a) / (1 - np.conj(a) * b)          # b seen from a moved to 0
    dist = 2 * np.arctanh(abs(w))
    pts = []
    for i in range(9):
        t = np.tanh(dist * i / 8 / 2) * w / abs(w)
        pts.append((t + a) / (1 + np.conj(a) * t))
    return np.array(pts)


def _arc_radius(theta):
    """Radius at which the ray at angle theta (|theta| <= pi/8) meets side 0."""
    c = C_SIDE * np.cos(theta)
    return c - np.sqrt(c * c - 1)


def _fundamental(n):
    """P2 mesh (complex nodes, elems) of the triangle O P V."""
    O, P, V = 0.0, P_MID, R_VERTEX * np.exp(1j * np.pi / 8)
    m = 2 * n
    idx = {}
    pts = []
    for i in range(m + 1):
        for j in range(m + 1 - i):
            idx[(i, j)] = len(pts)
            pts.append(O + (P - O) * i / m + (V - O) * j / m)
    pts = np.array(pts)
    # push out along rays: the chord P V goes onto the arc
    th = np.angle(pts)
    # the ray at angle th meets the chord P + s (V - P) (P real) at r_chord
    d = V - P
    r_chord = P * d.imag / (np.cos(th) * d.imag - np.sin(th) * d.real)
    scale = np.where(np.abs(pts) > 0, _arc_radius(th) / r_chord, 1.0)
    pts = pts * scale
    el = []
    for i in range(n):
        for j in range(n - i):
            a, b, c = (2 * i, 2 * j), (2 * i + 2, 2 * j), (2 * i, 2 * j + 2)
            el.append([idx[a], idx[b], idx[c], idx[(2 * i + 1, 2 * j)],
                       idx[(2 * i + 1, 2 * j + 1)], idx[(2 * i, 2 * j + 1)]])
            if i + j + 2 <= n:
                a, b, c = (2 * i + 2, 2 * j), (2 * i + 2, 2 * j + 2), (2 * i, 2 * j + 2)
                el.append([idx[a], idx[b], idx[c], idx[(2 * i + 2, 2 * j + 1)],
                           idx[(2 * i + 1, 2 * j + 2)], idx[(2 * i + 1, 2 * j + 1)]])
    return pts, np.array(el)


def _merge(z, tol=1e-9):
    """Union of coincident points: returns representative index per point."""
    tree = cKDTree(np.stack([z.real, z.imag], 1))
    parent = np.arange(len(z))

    def find(a):
        while parent[a] != a:
            parent[a] = parent[parent[a]]
            a = parent[a]
        return a
    for a, b in tree.query_pairs(tol):
        ra, rb = find(a), find(b)
        if ra != rb:
            parent[max(ra, rb)] = min(ra, rb)
    return np.array([find(a) for a in range(len(z))]), find, parent


def mesh(n):
    """Octagon mesh: nodes (complex, one per geometric point), elems, and dof
    (elems renumbered so that glued nodes share an unknown), ndof."""
    fz, fe = _fundamental(n)
    zs, es = [], []
    off = 0
    for k in range(8):
        rot = np.exp(1j * k * np.pi / 4)
        zs.append(fz * rot)
        es.append(fe + off)
        off += len(fz)
        zs.append(np.conj(fz) * rot)
        es.append(fe[:, [0, 2, 1, 5, 4, 3]] + off)   # mirrored: keep counter-clockwise
        off += len(fz)
    z = np.concatenate(zs)
    e = np.concatenate(es)
    rep, _, _ = _merge(z)
    uniq, inv = np.unique(rep, return_inverse=True)
    nodes = z[uniq]
    elems = inv[e]
    # gluing: side k + 4 onto side k by the translation along their axis
    a = 2 * P_MID / (1 + P_MID ** 2)
    parent = np.arange(len(nodes))

    def find(x):
        while parent[x] != x:
            parent[x] = parent[parent[x]]
            x = parent[x]
        return x
    tree = cKDTree(np.stack([nodes.real, nodes.imag], 1))
    glued = 0
    for k in range(4):
        rot = np.exp(1j * k * np.pi / 4)
        cen = -C_SIDE * rot                          # circle of side k + 4
        on = np.nonzero(np.abs(np.abs(nodes - cen) - RHO_SIDE) < 1e-9)[0]
        w = nodes[on] / rot
        img = (w + a) / (1 + a * w) * rot
        dist, j = tree.query(np.stack([img.real, img.imag], 1))
        assert np.all(dist < 1e-8), dist.max()
        for s, t in zip(on, j):
            rs, rt = find(s), find(t)
            if rs != rt:
                parent[max(rs, rt)] = min(rs, rt)
        glued += len(on)
    rep = np.array([find(x) for x in range(len(nodes))])
    uniq, dofmap = np.unique(rep, return_inverse=True)
    return nodes, elems, dofmap[elems], len(uniq), dofmap


def weight(x, y):
    return 4.0 / (1.0 - x * x - y * y) ** 2


def solve(n, modes=MODES, extra=24):
    nodes, elems, dof, ndof, dofmap = mesh(n)
    xy = np.stack([nodes.real, nodes.imag], 1)
    K, M = fem.assemble(xy, elems, weight=weight, dof=dof, ndof=ndof)
    # the mirror in the real axis maps the glued mesh onto itself
    _, image = cKDTree(xy).query(np.stack([xy[:, 0], -xy[:, 1]], 1))
    perm = np.empty(ndof, int)
    perm[dofmap] = dofmap[image]
    assert np.all(perm[dofmap] == dofmap[image])
    lam, V, _ = fem.eigen_mirror(K, M, perm, modes + 1 + extra, sigma=-1.0)
    U = V[dofmap]                                    # values at every node
    return lam, U, xy, elems, M, V


def area(n):
    nodes, elems, dof, ndof, dofmap = mesh(n)
    xy = np.stack([nodes.real, nodes.imag], 1)
    K, M = fem.assemble(xy, elems, weight=weight, dof=dof, ndof=ndof)
    return M.sum()

"""Quadratic (P2) triangular finite elements: assembly, the generalised
eigenproblem and point evaluation.

A mesh is (nodes, elems): nodes a (n, 2) array of coordinates, elems an (e, 6)
int array per triangle: vertices 0, 1, 2 (counter-clockwise), then the nodes on
edges 01, 12, 20. Elements are isoparametric (the six nodes define the map
from the reference triangle), so curved elements with edge nodes placed on the
curve represent it to third order; straight elements are the affine case.
"""

import numpy as np
import scipy.sparse as sp
from scipy.sparse.linalg import eigsh

# Degree-8 symmetric rule on the reference triangle (Dunavant 16 points),
# barycentric (a, b, c) with weights summing to 1.
_DUNAVANT8 = [
    (0.144315607677787, [(1 / 3, 1 / 3, 1 / 3)]),
    (0.095091634267285, [(0.081414823414554, 0.459292588292723, 0.459292588292723)]),
    (0.103217370534718, [(0.658861384496480, 0.170569307751760, 0.170569307751760)]),
    (0.032458497623198, [(0.898905543365938, 0.050547228317031, 0.050547228317031)]),
    (0.027230314174435, [(0.008394777409958, 0.263112829634638, 0.728492392955404)]),
]


def _quadrature():
    pts, wts = [], []
    for w, gens in _DUNAVANT8:
        for a, b, c in gens:
            perms = {(a, b, c), (b, c, a), (c, a, b), (a, c, b), (c, b, a), (b, a, c)}
            for p in sorted(perms):
                pts.append(p[1:])          # reference (xi, eta) = (b, c)
                wts.append(w)
    pts = np.array(pts)
    wts = np.array(wts)
    return pts, wts / wts.sum() * 0.5      # reference triangle area 1/2


QP, QW = _quadrature()


def shape(xi, eta):
    """P2 shape functions (6,) and their reference gradients (6, 2)."""
    l0 = 1.0 - xi - eta
    l1, l2 = xi, eta
    N = np.array([l0 * (2 * l0 - 1), l1 * (2 * l1 - 1), l2 * (2 * l2 - 1),
                  4 * l0 * l1, 4 * l1 * l2, 4 * l2 * l0])
    d0 = np.array([-1.0, -1.0])
    d1 = np.array([1.0, 0.0])
    d2 = np.array([0.0, 1.0])
    G = np.array([(4 * l0 - 1) * d0, (4 * l1 - 1) * d1, (4 * l2 - 1) * d2,
                  4 * (l0 * d1 + l1 * d0), 4 * (l1 * d2 + l2 * d1), 4 * (l2 * d0 + l0 * d2)])
    return N, G


def assemble(nodes, elems, weight=None, dof=None, ndof=None):
    """Stiffness K (integral of grad u . grad v) and mass M (integral of
    weight * u v) over the mesh, as CSR matrices. weight(x, y) -> array.
    dof (same shape as elems) numbers the unknowns when nodes are identified
    (a periodic surface); by default the unknowns are the nodes."""
    ne = elems.shape[0]
    X = nodes[elems]                      # (e, 6, 2)
    Ke = np.zeros((ne, 6, 6))
    Me = np.zeros((ne, 6, 6))
    for (xi, eta), w in zip(QP, QW):
        N, G = shape(xi, eta)
        J = np.einsum('eki,kj->eij', X, G)          # (e, 2, 2): dx/dxi
        det = J[:, 0, 0] * J[:, 1, 1] - J[:, 0, 1] * J[:, 1, 0]
        assert np.all(det > 0), "inverted element"
        inv = np.empty_like(J)
        inv[:, 0, 0] = J[:, 1, 1] / det
        inv[:, 1, 1] = J[:, 0, 0] / det
        inv[:, 0, 1] = -J[:, 0, 1] / det
        inv[:, 1, 0] = -J[:, 1, 0] / det
        grad = np.einsum('kj,eji->eki', G, inv)      # (e, 6, 2) physical gradients
        Ke += (w * det)[:, None, None] * np.einsum('eki,eli->ekl', grad, grad)
        wd = w * det
        if weight is not None:
            p = np.einsum('k,eki->ei', N, X)
            wd = wd * weight(p[:, 0], p[:, 1])
        Me += wd[:, None, None] * np.outer(N, N)[None]
    if dof is None:
        dof, ndof = elems, nodes.shape[0]
    rows = np.repeat(dof, 6, axis=1).ravel()
    cols = np.tile(dof, (1, 6)).ravel()
    n = ndof
    K = sp.csr_matrix((Ke.ravel(), (rows, cols)), shape=(n, n))
    M = sp.csr_matrix((Me.ravel(), (rows, cols)), shape=(n, n))
    return K, M


def eigen(K, M, count, sigma):
    """The `count` eigenpairs of K u = lambda M u nearest above sigma, ascending,
    M-orthonormal."""
    lam, U = eigsh(K, k=count, M=M, sigma=sigma, which='LM', tol=1e-12)
    order = np.argsort(lam)
    return lam[order], U[:, order]


def locate(nodes, elems, points):
    """For each point: (element index, reference xi, eta), by affine guess from
    the vertices and Newton on the isoparametric map."""
    V = nodes[elems[:, :3]]
    out = []
    for p in np.atleast_2d(points):
        a = V[:, 1] - V[:, 0]
        b = V[:, 2] - V[:, 0]
        q = p - V[:, 0]
        det = a[:, 0] * b[:, 1] - a[:, 1] * b[:, 0]
        xi = (q[:, 0] * b[:, 1] - q[:, 1] * b[:, 0]) / det
        eta = (a[:, 0] * q[:, 1] - a[:, 1] * q[:, 0]) / det
        slack = np.minimum(np.minimum(xi, eta), 1 - xi - eta)
        best = None
        for e in np.argsort(-slack)[:6]:
            s = np.array([xi[e], eta[e]])
            X = nodes[elems[e]]
            for _ in range(30):
                N, G = shape(*s)
                r = N @ X - p
                J = X.T @ G
                s = s - np.linalg.solve(J, r)
            margin = min(s[0], s[1], 1 - s[0] - s[1])
            if best is None or margin > best[0]:
                best = (margin, e, s)
        assert best[0] > -1e-9, "point outside the mesh"
        out.append((best[1], best[2][0], best[2][1]))
    return out


def evaluate(elems, U, located):
    """Values of the columns of U (full node vectors) at located points:
    array (points, modes)."""
    rows = []
    for e, xi, eta in located:
        N, _ = shape(xi, eta)
        rows.append(N @ U[elems[e]])
    return np.array(rows)


def _mirror_bases(perm):
    """Orthonormal bases (sparse, columns) of the vectors even and odd under
    the involution perm of the unknowns."""
    n = len(perm)
    i = np.arange(n)
    assert np.all(perm[perm] == i)
    fixed = i[perm == i]
    lo = i[perm > i]
    hi = perm[lo]
    s = 1.0 / np.sqrt(2.0)
    ne = len(fixed) + len(lo)
    rows = np.concatenate([fixed, lo, hi])
    cols = np.concatenate([np.arange(len(fixed)), len(fixed) + np.arange(len(lo)), len(fixed) + np.arange(len(lo))])
    vals = np.concatenate([np.ones(len(fixed)), np.full(len(lo), s), np.full(len(lo), s)])
    even = sp.csr_matrix((vals, (rows, cols)), shape=(n, ne))
    rows = np.concatenate([lo, hi])
    cols = np.concatenate([np.arange(len(lo)), np.arange(len(lo))])
    vals = np.concatenate([np.full(len(lo), s), np.full(len(lo), -s)])
    odd = sp.csr_matrix((vals, (rows, cols)), shape=(n, len(lo)))
    return even, odd


def eigen_mirror(K, M, perm, count, sigma):
    """eigen() for a problem symmetric under the involution perm of its
    unknowns: the even and odd subspaces are solved apart (half the size and
    half the modes each, several times faster) and merged. Returns the
    `count` lowest above sigma, ascending, M-orthonormal, each mode even or
    odd (parity +1 / -1)."""
    even, odd = _mirror_bases(perm)
    want = count // 2 + 16
    while True:
        parts = []
        for R, par in ((even, 1), (odd, -1)):
            Kr = (R.T @ K @ R).tocsc()
            Mr = (R.T @ M @ R).tocsc()
            lam, V = eigen(Kr, Mr, want, sigma)
            parts.append((lam, R @ V, np.full(want, par)))
        lam = np.concatenate([p[0] for p in parts])
        order = np.argsort(lam, kind="stable")[:count]
        cut = lam[order[-1]]
        # every subspace must have been solved beyond the cut
        if all(p[0][-1] > cut for p in parts):
            break
        want += count // 4
    U = np.hstack([p[1] for p in parts])[:, order]
    par = np.concatenate([p[2] for p in parts])[order]
    return lam[order], U, par

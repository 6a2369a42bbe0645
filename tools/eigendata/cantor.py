"""Fractal string: a string on [0, 1] with fixed ends whose mass is the
self-similar Cantor measure of dimension d.

The measure mu has two pieces of ratio r = 2^(-1/d) (at 0 and at 1 - r), each
carrying half the mass, total mass 1. The eigenproblem is -u'' = lambda mu u
with u(0) = u(1) = 0; between points of the support u is linear.

Discretisation: mu is replaced by 2^LEVEL point masses of 2^-LEVEL, one at the
centre of each level-LEVEL Cantor interval (the centre of mass of the measure
on that interval, so the quadrature is exact for linear functions); u is linear
between neighbouring masses. At d = 1 the intervals tile [0, 1] and this is the
classic beaded string, whose error at mode k is about (k pi h)^2 / 24 with
h = 2^-LEVEL (2e-4 at mode 128); the fractal sets converge faster still (level
13 and 14 agree to 3e-6 at d = 0.5).

Why it is solved the way it is:
- The measure is symmetric about x = 1/2, and at small d many modes come in
  pairs localised on mirror-image pieces whose splitting is below double
  precision. Each mode is therefore taken from one of two half problems on
  [0, 1/2]: even (u'(1/2) = 0) or odd (u(1/2) = 0), so every stored mode is a
  well-defined even or odd function.
- Each half problem is a symmetric positive definite tridiagonal matrix whose
  springs span ten orders of magnitude at d = 0.5; LAPACK's dpteqr computes its
  eigenvalues to high relative accuracy (bisection does not: it is off by 1e-6
  relative on the lowest mode there).
- Localised modes have tails far below double precision relative to their
  peak, which no eigenvector routine resolves. The mode shape is computed by
  shooting instead: once from x = 0 (u = 0, u' = 1) and once from x = 1/2 (the
  parity's condition), each accurate where the true mode grows towards its
  bulk; the two are joined where the product of the two shots peaks, which is
  inside the bulk. The join fixes the sign: every mode has u'(0) > 0.

Modes are normalised to unit L2 norm with respect to mu (sum of m u^2 = 1), so
at d = 1 they are sqrt(2) sin(k pi x).

Strike line: from an end (x = STRIKE_START, just inside the fixed end) to the
middle (x = STRIKE_END, just short of the centre, where every odd mode has a
node), at 9 evenly spaced points. STRIKE_START lies nearer the end than the
first zero of every stored mode (asserted), so every first strike value has the
sign of u'(0), positive: the engine's sign rule then treats a mode alike in
neighbouring sets and their interpolation does not cancel. Pickups at
x = LEFT_PICKUP and x = RIGHT_PICKUP, deliberately not mirror images.
"""

import numpy as np
from scipy.linalg import lapack

LEVEL = 13
MODES = 128
DIMENSIONS = [0.5 + 0.05 * i for i in range(11)]

STRIKE_START = 2.0e-6
STRIKE_END = 0.4937
LEFT_PICKUP = 0.1379
RIGHT_PICKUP = 0.6931


def strike_positions():
    return [STRIKE_START + (STRIKE_END - STRIKE_START) * i / 8.0 for i in range(9)]


def cantor_points(d, level=LEVEL):
    """Centres of the 2^level Cantor intervals of ratio 2^(-1/d), ascending."""
    r = 2.0 ** (-1.0 / d)
    left = np.zeros(1)
    length = 1.0
    for _ in range(level):
        left = np.stack([left, left + length * (1.0 - r)], axis=1).ravel()
        length *= r
    return left + 0.5 * length


def _half_problem(x, m, odd):
    """Diagonal and off-diagonal of D^-1 K on the masses x[1..N] of [0, 1/2]."""
    g = 1.0 / np.diff(x)                  # springs 0-x1, x1-x2, ..., x(N-1)-xN
    n = x.size - 1
    diag = np.empty(n)
    diag[:-1] = (g[:-1] + g[1:]) / m
    diag[-1] = g[-1] / m + (1.0 / (0.5 - x[-1]) / m if odd else 0.0)
    return diag, -g[1:] / m


def _shoot(x, m, lam, odd):
    """Mode values at x[1..N] for each eigenvalue in lam (one column each)."""
    n = x.size - 1
    dx = np.diff(x)
    uL = np.empty((n, lam.size))
    u = np.zeros(lam.size)
    up = np.ones(lam.size)
    for i in range(n):                    # from x = 0 rightwards
        u = u + dx[i] * up
        uL[i] = u
        up = up - lam * m * u
    uR = np.empty((n, lam.size))
    u = np.zeros(lam.size) if odd else np.ones(lam.size)
    up = np.ones(lam.size) if odd else np.zeros(lam.size)
    right = 0.5 - x[-1]
    for i in range(n - 1, -1, -1):        # from x = 1/2 leftwards
        u = u - right * up
        uR[i] = u
        up = up + lam * m * u
        right = dx[i]
    # Join where both shots are accurate: the product of the two peaks in the
    # bulk of the mode, and is tiny wherever either shot is spurious.
    scale = np.max(np.abs(uL), axis=0) * np.max(np.abs(uR), axis=0)
    join = np.argmax(np.abs(uL * uR) / scale, axis=0)
    cols = np.arange(lam.size)
    c = uL[join, cols] / uR[join, cols]
    rows = np.arange(n)[:, None]
    return np.where(rows <= join[None, :], uL, uR * c[None, :])


def solve(d, level=LEVEL, modes=MODES):
    """The first `modes` modes of dimension d.

    Returns (lam, parity, x, U): x the nodes 0, masses on (0, 1/2), 1/2;
    U[:, j] mode j at those nodes, normalised over the whole string; parity
    +1 (even) or -1 (odd)."""
    xs = cantor_points(d, level)
    m = 2.0 ** -level
    half = xs[: xs.size // 2]
    x = np.concatenate([[0.0], half])
    lams, pars = [], []
    for odd in (False, True):
        diag, off = _half_problem(x, m, odd)
        w, _, _, info = lapack.dpteqr(diag, off, np.zeros((1, 1)), compute_z=0)
        assert info == 0
        w = np.sort(w)[:modes]
        lams.append(w)
        pars.append(np.full(w.size, -1 if odd else 1))
    lam = np.concatenate(lams)
    par = np.concatenate(pars)
    order = np.argsort(lam, kind="stable")[:modes]
    lam, par = lam[order], par[order]
    U = np.zeros((x.size + 1, modes))
    for odd in (False, True):
        sel = np.nonzero(par == (-1 if odd else 1))[0]
        V = _shoot(x, m, lam[sel], odd)
        V = V / np.sqrt(2.0 * m * np.sum(V * V, axis=0))
        U[1:-1, sel] = V
        U[-1, sel] = 0.0 if odd else V[-1]
    xn = np.concatenate([x, [0.5]])
    return lam, par, xn, U


def sample(xn, U, par, points):
    """Mode values at the given points: linear between nodes, mirrored (with
    the parity's sign) on (1/2, 1]."""
    out = np.empty((U.shape[1], len(points)))
    for k, p in enumerate(points):
        q, sgn = (p, np.ones(U.shape[1])) if p <= 0.5 else (1.0 - p, par.astype(float))
        i = min(max(np.searchsorted(xn, q) - 1, 0), xn.size - 2)
        t = (q - xn[i]) / (xn[i + 1] - xn[i])
        out[:, k] = sgn * (U[i] * (1.0 - t) + U[i + 1] * t)
    return out


def first_zero(xn, U):
    """First node after x = 0 where each mode changes sign (1 if none on the half)."""
    out = np.ones(U.shape[1])
    for j in range(U.shape[1]):
        u = U[1:, j]
        k = np.nonzero(np.sign(u) != np.sign(u[0]))[0]
        if k.size:
            out[j] = xn[k[0] + 1]
    return out


def solve_set(d, level=LEVEL):
    """One stored set: eigenvalues, strike (modes x 9), left, right."""
    lam, par, xn, U = solve(d, level)
    strike = sample(xn, U, par, strike_positions())
    assert np.all(U[1, :] > 0) and np.all(first_zero(xn, U) > STRIKE_START)
    return {"lam": lam, "strike": strike,
            "left": sample(xn, U, par, [LEFT_PICKUP])[:, 0],
            "right": sample(xn, U, par, [RIGHT_PICKUP])[:, 0]}


def solve_all(level=LEVEL):
    return [solve_set(d, level) for d in DIMENSIONS]

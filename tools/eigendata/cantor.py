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
h = 2^-LEVEL. The error falls by 2^(1 + 1/d) per level, so levels 12 and 13
are extrapolated (solve_set): the eigenvalues then agree with level 14's
extrapolation to 4e-6 and, at d = 1, with (k pi)^2 to 1e-7.

Why it is solved the way it is:
- The measure is symmetric about x = 1/2, and at small d many modes come in
  pairs localised on mirror-image pieces whose splitting is below double
  precision. Each mode is therefore taken from one of two half problems on
  [0, 1/2]: even (u'(1/2) = 0) or odd (u(1/2) = 0), so every stored mode is a
  well-defined even or odd function.
- Each half problem is a symmetric positive definite tridiagonal matrix whose
  springs span ten orders of magnitude at d = 0.5; LAPACK's dpteqr computes its
  eigenvalues to high relative accuracy (bisection is off by 1e-6 relative on
  the lowest mode there even with a tight tolerance, by 0.2 % with its
  default one).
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


def _parity_modes(d, level, odd, count, points):
    """Lowest `count` modes of one parity at one level: eigenvalues and the
    mode values at `points` (rows: modes)."""
    xs = cantor_points(d, level)
    m = 2.0 ** -level
    x = np.concatenate([[0.0], xs[: xs.size // 2]])
    diag, off = _half_problem(x, m, odd)
    w, _, _, info = lapack.dpteqr(diag, off, np.zeros((1, 1)), compute_z=0)
    assert info == 0
    lam = np.sort(w)[:count]
    V = _shoot(x, m, lam, odd)
    V = V / np.sqrt(2.0 * m * np.sum(V * V, axis=0))
    xn = np.concatenate([x, [0.5]])
    U = np.vstack([np.zeros(count), V, np.zeros(count) if odd else V[-1]])
    # the sign and the first zero: u'(0) > 0 (the shot from 0 starts so) and
    # no zero before the first strike point
    assert np.all(U[1] > 0)
    for j in range(count):
        z = np.nonzero(U[1:, j] <= 0)[0]
        assert z.size == 0 or xn[z[0] + 1] > STRIKE_START, (d, j)
    par = -1.0 if odd else 1.0
    vals = np.empty((count, len(points)))
    half = 0.5 * (2.0 ** (-1.0 / d)) ** level      # half a level-n interval
    for k, p in enumerate(points):
        q, sgn = (p, 1.0) if p <= 0.5 else (1.0 - p, par)
        i = min(max(np.searchsorted(xn, q) - 1, 0), xn.size - 2)
        a, b = xn[i], xn[i + 1]
        lin = U[i] + (U[i + 1] - U[i]) * (q - a) / (b - a)
        # Between two masses the discrete mode is linear; the true measure
        # spreads each mass over its interval, which bends the mode. Add the
        # bend of the half intervals inside [a, b] (as uniform density m / 2
        # per half), through the Green's function of [a, b]: at d = 1 this
        # makes the sample as accurate as the node values.
        corr = _green_mass(q, a, b, a, min(a + half, b) if i > 0 else a)
        corr += _green_mass(q, a, b, max(b - half, a) if i + 1 < xn.size - 1 else b, b)
        vals[:, k] = sgn * lin * (1.0 + lam * (m / (2.0 * half)) * corr)
    return lam, vals


def _green_mass(p, a, b, s0, s1):
    """Integral over s in [s0, s1] of the Green's function of -u'' on [a, b]
    (zero at both ends) with pole p: G(p, s) = (min - a)(b - max) / (b - a)."""
    if s1 <= s0:
        return 0.0
    L = b - a

    def left(x0, x1):                     # s < p: (s - a)(b - p) / L
        return (b - p) / L * 0.5 * ((x1 - a) ** 2 - (x0 - a) ** 2)

    def right(x0, x1):                    # s > p: (p - a)(b - s) / L
        return (p - a) / L * 0.5 * ((b - x0) ** 2 - (b - x1) ** 2)
    total = 0.0
    if s0 < p:
        total += left(s0, min(s1, p))
    if s1 > p:
        total += right(max(s0, p), s1)
    return total


def solve_set(d, level=LEVEL, modes=MODES):
    """One stored set: eigenvalues, strike (modes x 9), left, right, and the
    parity of each mode (+1 even, -1 odd about x = 1/2).

    Both parities are solved at levels `level` - 1 and `level` and
    extrapolated: the error falls by rho = 2^(1 + 1/d) per level (a level-n
    piece has length r^n and mass 2^-n; rho = 4 at d = 1, the beaded string's
    h^2). A sample value is extrapolated only where the two levels agree to
    10 %: the tails of strongly localised modes (far below 1e-6 of their
    peak) depend on the finest structure and are kept as the finer level
    gives them."""
    rho = 2.0 ** (1.0 + 1.0 / d)
    points = strike_positions() + [LEFT_PICKUP, RIGHT_PICKUP]
    count = modes // 2 + 8
    lams, vals, pars = [], [], []
    for odd in (False, True):
        la, va = _parity_modes(d, level - 1, odd, count, points)
        lb, vb = _parity_modes(d, level, odd, count, points)
        lams.append(lb + (lb - la) / (rho - 1.0))
        ok = (np.sign(va) == np.sign(vb)) & (np.abs(vb - va) < 0.1 * np.abs(vb))
        vals.append(np.where(ok, vb + (vb - va) / (rho - 1.0), vb))
        pars.append(np.full(count, -1 if odd else 1))
    lam = np.concatenate(lams)
    val = np.vstack(vals)
    par = np.concatenate(pars)
    order = list(np.argsort(lam, kind="stable"))
    # An even and an odd mode localised on mirror-image pieces agree to
    # rounding: keep the even one first in every set, so that mode j is the
    # same kind of mode in neighbouring sets.
    for i in range(len(order) - 1):
        a, b = order[i], order[i + 1]
        if par[a] < par[b] and lam[b] - lam[a] < 1e-9 * lam[a]:
            order[i], order[i + 1] = b, a
    order = np.array(order[:modes])
    assert all(l[-1] > lam[order[-1]] for l in lams)
    lam, val = lam[order], val[order]
    return {"lam": lam, "strike": val[:, :9], "left": val[:, 9], "right": val[:, 10],
            "parity": par[order]}


def solve_all(level=LEVEL):
    return [solve_set(d, level) for d in DIMENSIONS]

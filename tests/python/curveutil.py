"""Double-precision oracles for the curve classes, independent of the curve library's algorithms:
Bezier curves as Bernstein sums, the Catmull-Rom spline in Hermite form, polylines piece by piece;
arc length by SciPy's quadrature; nearest points by dense sampling; and random curves of each class."""
import math

import numpy as np
from scipy import integrate

import _verodavi as vd

CURVES = ["QuadraticBezier", "CubicBezier", "Polyline", "Spline"]


def ctrl(curve):
    """The stored points as an (n, 3) array of doubles (widened exactly)."""
    return np.array([[p.x, p.y, p.z] for p in curve.points], dtype=float).reshape(-1, 3)


def vec(v):
    return np.array([v.x, v.y, v.z])


def random_curve(name, rng, extent=4.0, n=None):
    """A curve of class `name` with random control points (2 to 7 for the point lists)."""
    cls = getattr(vd, name)
    if name == "QuadraticBezier":
        return cls(*rng.uniform(-extent, extent, (3, 3)))
    if name == "CubicBezier":
        return cls(*rng.uniform(-extent, extent, (4, 3)))
    return cls(rng.uniform(-extent, extent, (n if n is not None else rng.integers(2, 8), 3)))


def _bernstein(c, t):
    k = len(c) - 1
    return sum(math.comb(k, i) * t ** i * (1 - t) ** (k - i) * c[i] for i in range(k + 1))


def _segment(n, t):
    m = n - 1
    s = min(max(t * m, 0.0), m)
    i = min(int(s), n - 2)
    return i, s - i


def jet(curve, t):
    """Point, velocity and acceleration at t, in double precision."""
    p = ctrl(curve)
    n = len(p)
    zero = np.zeros(3)
    if isinstance(curve, (vd.QuadraticBezier, vd.CubicBezier)):
        d = n - 1
        h = [(p[k + 1] - p[k]) * d for k in range(d)]
        s = [(h[k + 1] - h[k]) * (d - 1) for k in range(d - 1)]
        return _bernstein(p, t), _bernstein(h, t), _bernstein(s, t)
    if n == 0:
        return zero, zero, zero
    if n == 1:
        return p[0], zero, zero
    i, u = _segment(n, t)
    m = n - 1
    if isinstance(curve, vd.Polyline):
        return p[i] + (p[i + 1] - p[i]) * u, (p[i + 1] - p[i]) * m, zero
    p0, p1, p2, p3 = p[max(i - 1, 0)], p[i], p[i + 1], p[min(i + 2, n - 1)]
    m1, m2 = (p2 - p0) / 2, (p3 - p1) / 2
    u2, u3 = u * u, u * u * u
    pt = p1 * (2 * u3 - 3 * u2 + 1) + m1 * (u3 - 2 * u2 + u) + p2 * (-2 * u3 + 3 * u2) + m2 * (u3 - u2)
    v = p1 * (6 * u2 - 6 * u) + m1 * (3 * u2 - 4 * u + 1) + p2 * (-6 * u2 + 6 * u) + m2 * (3 * u2 - 2 * u)
    a = p1 * (12 * u - 6) + m1 * (6 * u - 4) + p2 * (-12 * u + 6) + m2 * (6 * u - 2)
    return pt, v * m, a * (m * m)


def knots(curve):
    """Parameters where the curve is joined from pieces."""
    if isinstance(curve, (vd.QuadraticBezier, vd.CubicBezier)):
        return [0.0, 1.0]
    n = len(curve.points)
    return [i / (n - 1) for i in range(n)] if n >= 2 else [0.0, 1.0]


def arc_length(curve, t):
    """The integral of the speed from 0 to t (SciPy's adaptive quadrature, piece by piece)."""
    speed = lambda x: np.linalg.norm(jet(curve, x)[1])
    k = knots(curve)
    total = 0.0
    for a, b in zip(k, k[1:]):
        if a >= t:
            break
        total += integrate.quad(speed, a, min(b, t), epsabs=1e-12, epsrel=1e-12, limit=200)[0]
    return total


def dense_distances(curve, q, samples=3000):
    """Distances from q to evenly spaced points of every piece: the parameters and the distances."""
    k = knots(curve)
    ts = np.unique(np.concatenate([np.linspace(a, b, samples // (len(k) - 1) + 1) for a, b in zip(k, k[1:])]))
    pts = np.array([jet(curve, t)[0] for t in ts])
    return ts, np.linalg.norm(pts - np.asarray(q, dtype=float), axis=1)


def local_minima(d):
    """Indices of the local minima of a sampled distance (plateaus count once)."""
    out = []
    for i in range(len(d)):
        falls = i == 0 or d[i] < d[i - 1]
        rises = i + 1 == len(d) or d[i] <= d[i + 1]
        if falls and rises:
            out.append(i)
    return out


def polyline_nearest(points, q):
    """The exact least distance from q to the polyline through `points`, in double precision."""
    q = np.asarray(q, dtype=float)
    best = math.inf
    for a, b in zip(points, points[1:]):
        d = b - a
        dd = d @ d
        u = 0.0 if dd == 0 else min(1.0, max(0.0, (q - a) @ d / dd))
        best = min(best, float(np.linalg.norm(a + u * d - q)))
    return best

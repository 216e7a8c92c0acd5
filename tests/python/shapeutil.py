"""Helpers shared by the shape class tests: single-precision rounding by NumPy, the ten classes with
one sample object each, and double-precision geometry for oracles."""
import math
import struct

import numpy as np

import _verodavi as vd
from _verodavi import Vec3

NAN = float("nan")
INF = float("inf")


def f32(x):
    """x rounded to the nearest single-precision value, as a Python float (NumPy's own rounding)."""
    with np.errstate(over="ignore"):
        return float(np.float32(x))


def f32s(values):
    return [f32(v) for v in values]


def f32_bits(x):
    """The single-precision bit pattern NumPy rounds x to (NaN payloads included)."""
    with np.errstate(over="ignore", invalid="ignore"):
        return int(np.array([x], dtype=np.float64).astype(np.float32).view(np.uint32)[0])


def bits(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0]


def same(a, b):
    """Equal bit for bit, any NaN matching any NaN."""
    if a != a or b != b:
        return a != a and b != b
    return bits(a) == bits(b)


def xyz(v):
    return [v.x, v.y, v.z] if isinstance(v, Vec3) else list(v)


def same_seq(got, want):
    got, want = list(got), list(want)
    return len(got) == len(want) and all(same(float(a), float(b)) for a, b in zip(got, want))


def close(got, want, tol):
    return all(abs(float(a) - float(b)) <= tol for a, b in zip(got, want))


# ---- one object of each class, and their constructor arguments --------------------------------------

def samples():
    """An object of every shape class, made from simple arguments."""
    return {
        "Sphere": vd.Sphere((1, 2, 3), 0.5),
        "Capsule": vd.Capsule((0, 0, 0), (0, 0, 2), 0.5),
        "Cylinder": vd.Cylinder((0, 0, 0), (1, 1, 0), 0.25),
        "Cuboid": vd.Cuboid((1, 2, 3), [[1, 0, 0], [0, 1, 0], [0, 0, 1]], [1, 2, 3]),
        "Plane": vd.Plane((0, 0, 1), 2),
        "ConvexPolygon": vd.ConvexPolygon((0, 0, 1), (0, 0, 1), [[0, 0], [1, 0], [0, 1]]),
        "ConvexPolytope": vd.ConvexPolytope(
            [((1, 0, 0), 1.0), ((-1, 0, 0), 1.0), ((0, 1, 0), 1.0), ((0, -1, 0), 1.0), ((0, 0, 1), 1.0),
             ((0, 0, -1), 1.0)],
            [[x, y, z] for x in (-1, 1) for y in (-1, 1) for z in (-1, 1)]),
        "Line": vd.Line((0, 0, 0), (1, 0, 0)),
        "Ray": vd.Ray((0, 0, 0), (0, 1, 0)),
        "LineSegment": vd.LineSegment((0, 0, 0), (2, 0, 0)),
    }


# ---- double-precision geometry -----------------------------------------------------------------------

def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def sub(a, b):
    return [x - y for x, y in zip(a, b)]


def add(a, b):
    return [x + y for x, y in zip(a, b)]


def scale(a, s):
    return [x * s for x in a]


def norm(a):
    return math.sqrt(dot(a, a))


def segment_closest(p1, p2, q):
    """The point of the segment p1-p2 nearest to q, in double precision."""
    d = sub(p2, p1)
    dd = dot(d, d)
    t = 0.0 if dd == 0 else min(1.0, max(0.0, dot(sub(q, p1), d) / dd))
    return add(p1, scale(d, t))


def random_rotation(rng):
    """A rotation matrix (rows) from a random unit quaternion."""
    q = np.array([rng.gauss(0, 1) for _ in range(4)])
    x, y, z, w = q / np.linalg.norm(q)
    return np.array([
        [1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
        [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
        [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)],
    ])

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

def cube(h=1.0):
    """The polytope [-h, h]^3: six planes and eight vertices."""
    planes = [((1, 0, 0), h), ((-1, 0, 0), h), ((0, 1, 0), h), ((0, -1, 0), h), ((0, 0, 1), h), ((0, 0, -1), h)]
    return vd.ConvexPolytope(planes, [[x, y, z] for x in (-h, h) for y in (-h, h) for z in (-h, h)])


def samples():
    """An object of every shape class, made from simple arguments."""
    return {
        "Sphere": vd.Sphere((1, 2, 3), 0.5),
        "Capsule": vd.Capsule((0, 0, 0), (0, 0, 2), 0.5),
        "Cylinder": vd.Cylinder((0, 0, 0), (1, 1, 0), 0.25),
        "Cuboid": vd.Cuboid((1, 2, 3), [[1, 0, 0], [0, 1, 0], [0, 0, 1]], [1, 2, 3]),
        "Plane": vd.Plane((0, 0, 1), 2),
        "ConvexPolygon": vd.ConvexPolygon((0, 0, 1), (0, 0, 1), [[0, 0], [1, 0], [0, 1]]),
        "ConvexPolytope": cube(),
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


# ---- random shapes ------------------------------------------------------------------------------------

def random_unit_quat(rng):
    """A uniformly random rotation as a unit quaternion (x, y, z, w), NumPy array."""
    q = np.array([rng.gauss(0, 1) for _ in range(4)])
    return q / np.linalg.norm(q)


def random_shape(kind, rng, extent=3.0, reach=2.0, radius=(0.1, 1.5)):
    """A shape of `kind` near the cube [-extent, extent]^3: axes and directions up to `reach` along
    each axis, radii and sizes drawn from `radius`. Point clouds are a few points, placed by a rigid
    motion half the time; planes cut off a corner of the cube."""
    c = [rng.uniform(-extent, extent) for _ in range(3)]
    d = [rng.uniform(-reach, reach) for _ in range(3)]
    r = rng.uniform(*radius)
    if kind == "Sphere":
        return vd.Sphere(c, r)
    if kind == "Capsule":
        return vd.Capsule(c, np.add(c, d), r)
    if kind == "Cylinder":
        return vd.Cylinder(c, np.add(c, d), r)
    if kind == "Cuboid":
        return vd.Cuboid(c, np.eye(3), (r, r * 0.5, r * 2)).rotated_quat(random_unit_quat(rng)).translated(c)
    if kind == "LineSegment":
        return vd.LineSegment(c, np.add(c, d))
    if kind in ("Line", "Ray"):
        return getattr(vd, kind)(c, d)
    if kind == "ConvexPolytope":
        return cube(r).rotated_quat(random_unit_quat(rng)).translated(c)
    if kind == "ConvexPolygon":
        n = np.array([rng.gauss(0, 1) for _ in range(3)])
        return vd.ConvexPolygon(c, n / np.linalg.norm(n), [[-r, -r], [r, -r * 0.5], [0, r]])
    if kind == "Plane":
        n = np.array([rng.gauss(0, 1) for _ in range(3)])
        n /= np.linalg.norm(n)
        return vd.Plane(n, float(np.dot(n, c)) - extent * 1.5)
    if kind == "Pointcloud":
        pts = np.array(c) + np.array([[rng.uniform(-0.6, 0.6) for _ in range(3)] for _ in range(rng.randint(1, 12))])
        cloud = vd.Pointcloud(pts, (0.0, 1.0), rng.uniform(0.0, 0.3))
        if rng.random() < 0.5:
            cloud = cloud.translated((-c[0], -c[1], -c[2])).rotated_quat(random_unit_quat(rng)).translated(c)
        return cloud
    raise AssertionError(kind)

"""Helpers shared by the vector class tests."""
import random
import struct

from _verodavi import Vec2, Vec3, Vec4

CLASSES = (Vec2, Vec3, Vec4)
SIZE = {Vec2: 2, Vec3: 3, Vec4: 4}
NAN = float("nan")
INF = float("inf")


def comps(v):
    return tuple(v)


def bits(values):
    values = tuple(values)
    return struct.pack(f"<{len(values)}d", *values)


def same_float(a, b):
    """Equal bit for bit, except that any NaN matches any NaN (hardware picks a NaN's sign)."""
    if a != a or b != b:
        return a != a and b != b
    return struct.pack("<d", a) == struct.pack("<d", b)


def same_components(got, expected):
    """The components `got` equal `expected` one by one, each by same_float."""
    expected = tuple(float(e) for e in expected)
    return len(got) == len(expected) and all(same_float(a, b) for a, b in zip(got, expected))


def same(v, expected):
    return same_components(comps(v), expected)


def random_values(rng, n, lo=-100.0, hi=100.0):
    return tuple(rng.uniform(lo, hi) for _ in range(n))


def random_vectors(seed, cls, count=200, lo=-100.0, hi=100.0):
    rng = random.Random(seed)
    return [cls(*random_values(rng, SIZE[cls], lo, hi)) for _ in range(count)]


def pdot(a, b):
    """Sum of products evaluated left to right, as the vectors do."""
    a, b = comps(a), comps(b)
    s = a[0] * b[0] + a[1] * b[1]
    for i in range(2, len(a)):
        s = s + a[i] * b[i]
    return s

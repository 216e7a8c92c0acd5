"""Helpers shared by the rotation and matrix class tests."""
import copy
import math
import pickle
import random

import numpy as np
from scipy.spatial.transform import Rotation

from _verodavi import Affine3, Mat3, Mat4, Quat, Vec3
from vecutil import INF, NAN, bits, same_components  # noqa: F401  (INF, NAN, bits: for the tests)


def flat(v):
    """The stored components in storage order (matrices column by column)."""
    if isinstance(v, Quat):
        return (v.x, v.y, v.z, v.w)
    if isinstance(v, (Affine3, Mat3, Mat4)):
        return tuple(v.to_cols_array())
    return tuple(v)


def same(v, expected):
    return same_components(flat(v), expected)


def survives_pickle_and_copy(v, copier=copy.deepcopy):
    """Pickled at protocols 2 to 5, and copied by `copier`, `v` comes back bit for bit."""
    want = bits(flat(v))
    return (all(bits(flat(pickle.loads(pickle.dumps(v, protocol=p)))) == want for p in range(2, 6))
            and bits(flat(copier(v))) == want)


class Foreign:
    """Not a matrix class, but has the flat form a matrix parameter reads."""

    def __init__(self, values):
        self.values = values

    def to_cols_array(self):
        return self.values


def close(v, expected, tol=1e-12):
    got = np.asarray(flat(v), dtype=float)
    want = np.asarray(expected, dtype=float).ravel()
    return got.shape == want.shape and bool(np.all(np.abs(got - want) <= tol))


def rng(seed):
    return random.Random(seed)


def random_unit_quat(r):
    q = [r.gauss(0, 1) for _ in range(4)]
    n = math.sqrt(sum(c * c for c in q))
    return Quat(*(c / n for c in q))


def random_scale_rotation_translation(r, count):
    """`count` random (scale, rotation, translation) triples, with the 3x3 linear part each makes."""
    for _ in range(count):
        scale = [r.uniform(0.2, 3) for _ in range(3)]
        rot = random_unit_quat(r)
        trans = [r.uniform(-5, 5) for _ in range(3)]
        yield scale, rot, trans, Rotation.from_quat(xyzw_to_scipy(rot)).as_matrix() @ np.diag(scale)


def parts_match(parts, scale, rot, trans):
    """A decomposition `parts` (scale, rotation, translation) gives back the parts a transform was made of (the
    rotation up to sign)."""
    s, q, t = parts
    return close(s, scale, 1e-13) and abs(abs(q.dot(rot)) - 1) < 1e-13 and t == Vec3(*trans)


def random_mat(r, n, lo=-3.0, hi=3.0):
    return np.array([[r.uniform(lo, hi) for _ in range(n)] for _ in range(n)])


def mat3_of(a):
    """A Mat3 from a NumPy 3x3 array in mathematical orientation."""
    return Mat3.from_numpy(np.asarray(a, dtype=float))


def mat4_of(a):
    return Mat4.from_numpy(np.asarray(a, dtype=float))


def xyzw_to_scipy(q):
    return [q.x, q.y, q.z, q.w]

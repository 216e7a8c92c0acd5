"""The two roads of a call give one answer.

A call whose arguments are all positional and of exactly their parameter's own type (floats, objects
of the class itself) skips the argument parser and the generic conversions; every other call takes
them. `Cls(...)` may take the direct road, `Cls.__new__(Cls, ...)` never does, and a method called
with keywords never does. Each case below runs both and compares the value bit for bit, or the
error's type, text and notes.
"""
import math

import numpy as np
import pytest

from _verodavi_probe import Probe
from _verodavi import Affine3, Cuboid, EulerRot, Mat3, Mat4, Pointcloud, Quat, Sphere, Vec2, Vec3, Vec4

NAN = float("nan")


class FloatSub(float):
    pass


class HasFloat:
    def __float__(self):
        return 2.5


class BadFloat:
    def __float__(self):
        raise ValueError("no float here")


class XYZ:
    x, y, z = 1.0, 2.0, 3.0


class Triple(tuple):
    pass


def outcome(call):
    """A comparable record of what the call did: the value's exact state, or the error."""
    try:
        value = call()
    except BaseException as e:  # PanicException is a BaseException
        return ("error", type(e).__name__, str(e), getattr(e, "__notes__", None))
    if hasattr(value, "__getnewargs_ex__"):
        return ("value", type(value).__name__, value.__getnewargs_ex__())
    if isinstance(value, float):
        return ("float", value.hex() if not math.isnan(value) else "nan")
    if isinstance(value, tuple):
        return ("tuple", tuple(outcome(lambda v=v: v) for v in value))
    return ("other", repr(value))


V2, V3, V4 = Vec2(1.5, -2.0), Vec3(1.0, 2.0, 3.0), Vec4(1.0, 0.0, -1.0, 2.0)
C0, C1, C2 = Vec3(1.0, 2.0, 3.0), Vec3(4.0, 5.0, 6.0), Vec3(7.0, 8.0, 10.0)
D0, D1, D2, D3 = Vec4(2.0, 1.0, 0.0, 0.0), Vec4(0.0, 3.0, 1.0, 0.0), Vec4(1.0, 0.0, 4.0, 0.0), Vec4(5.0, 6.0, 7.0, 1.0)
M3 = Mat3(C0, C1, C2)
CLOUD = Pointcloud([(0.0, 0.0, 0.0), (1.0, 2.0, 3.0), (0.1, -0.2, 0.3)], (0.0, 0.5), 0.1)
STATE3 = Vec3(7.0, 8.0, 9.0).__getnewargs_ex__()[1]["__pickle_state__"]

# Argument forms: exact floats (the direct road), then everything that must take the generic one.
NUMBER_FORMS = [
    (1.0, 2.0, 3.0, 4.0),
    (-0.0, NAN, math.inf, -math.inf),
    (1e-320, 5e-324, 1.7976931348623157e308, -1.0),
    (1, 2, 3, 4),
    (True, False, 3.0, 4.0),
    (FloatSub(0.1), 2.0, 3.0, 4.0),
    (np.float64(0.3), np.float32(0.1), 3.0, 4.0),
    (HasFloat(), 2.0, 3.0, 4.0),
    (1.0, BadFloat(), 3.0, 4.0),
    (1.0, 2.0, "3", 4.0),
    (1.0, None, 3.0, 4.0),
    (10 ** 400, 2.0, 3.0, 4.0),
    (1.0, 2.0, 3.0, 4.0, 5.0),
]


AXES = ((1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0))
# 3-vector and triple forms of the single-precision classes: tuples of exact floats first (the
# direct road, values that narrow to infinity, to zero, or stay NaN among them), then everything the
# generic road must take.
SINGLE_TRIPLES = [
    (1.0, 2.0, 3.0),
    (0.1, -0.0, NAN),
    (1e300, -1e300, 3.4028235677973366e38),
    (3.4028235677973362e38, 1e-50, -5e-324),
    (1.0, 2, 3.0),
    (1.0, True, 3.0),
    (FloatSub(0.1), 2.0, 3.0),
    (np.float64(0.3), 2.0, 3.0),
    (1.0, 2.0, "3"),
    (1.0, 2.0, HasFloat()),
    (1.0, BadFloat(), 3.0),
    (10 ** 400, 2.0, 3.0),
    (1.0, 2.0),
    (1.0, 2.0, 3.0, 4.0),
    (),
    ((1.0, 2.0, 3.0),),
    [1.0, 2.0, 3.0],
    Triple((1.0, 2.0, 3.0)),
    Vec3(0.1, 1e300, -1e-50),
    V2,
    XYZ(),
    "abc",
    None,
]


def constructor_cases():
    for cls, n in [(Vec2, 2), (Vec3, 3), (Vec4, 4), (Quat, 4)]:
        for form in NUMBER_FORMS:
            args = form[:n] if len(form) == 4 else form[:n + 1]
            yield cls, args, {}
            yield cls, args[:-1], {}  # a trailing default
        yield cls, (), {}
        yield cls, (1.0,), {"y": 2.0}
        yield cls, (1.0,), {"x": 2.0}
        yield cls, (1.0,), {"q": 2.0}
        yield cls, (), {"__pickle_state__": None}
    yield Vec3, (1.0, 2.0, 3.0), {"__pickle_state__": STATE3}
    yield Vec3, (1.0, "a", 3.0), {"__pickle_state__": STATE3}
    yield Vec3, (1.0, 2.0, 3.0), {"__pickle_state__": b"\x80\x03"}
    for cols in [(C0, C1, C2), (C0, C1), ((1, 2, 3), C1, C2), (XYZ(), C1, C2), (C0, V2, C2), (C0, None, C2),
                 (C0, C1, C2, C0), (V3, V3, V3)]:
        yield Mat3, cols, {}
    for cols in [(D0, D1, D2, D3), (D0, D1, D2), ([1, 2, 3, 4], D1, D2, D3), (D0, D1, D2, Vec3(1.0, 2.0, 3.0)), ()]:
        yield Mat4, cols, {}
    for args in [(), (V3,), (V3, M3), ((1, 2, 3), M3), (V3, "m"), (None, M3)]:
        yield Affine3, args, {}
    # Single-precision shapes: a tuple of floats is a 3-vector's and a fixed sequence's exact form,
    # and every value narrows alike on both roads (beyond the float range to infinity).
    for center in SINGLE_TRIPLES:
        yield Sphere, (center, 0.5), {}
        yield Sphere, (center,), {}
        yield Cuboid, (center, AXES, (1.0, 2.0, 3.0)), {}
    for radius in [0.1, 1e300, -1e300, 3.4028235677973366e38, NAN, 2, FloatSub(0.1), None]:
        yield Sphere, ((1.0, 2.0, 3.0), radius), {}
    for axes in [AXES, ((0.8, 0.6, 0.0), (-0.6, 0.8, 0.0), (0.0, 0.0, 1.0)), ((1, 0, 0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0)),
                 ((1.0, 0.0, 0.0), (0.0, 1.0, 0.0)), ((1.0, 0.0, 0.0), (0.0, 1.0), (0.0, 0.0, 1.0)),
                 ((1.0, 0.0, 0.0), [0.0, 1.0, 0.0], (0.0, 0.0, 1.0)), [(1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0)],
                 ((1.0, 0.0, 0.0), Triple((0.0, 1.0, 0.0)), (0.0, 0.0, 1.0)), ((0.1, 1e300, NAN), (0.0, 1.0, -0.0), (5e-324, 0.0, 1.0)),
                 (AXES[0], AXES[1], (0.0, 0.0, 1.0), (0.0, 0.0, 1.0)), ((1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, "1")), None]:
        yield Cuboid, ((0.5, 0.5, 0.5), axes, (1.0, 2.0, 3.0)), {}
    for half in SINGLE_TRIPLES:
        yield Cuboid, (V3, AXES, half), {}
    yield Cuboid, (V3, AXES), {}
    yield Cuboid, ((1.0, 2.0, 3.0), AXES, (1.0, 2.0, 3.0)), {"__pickle_state__": None}


@pytest.mark.parametrize("cls, args, kwargs", list(constructor_cases()))
def test_constructor_roads_agree(cls, args, kwargs):
    direct = outcome(lambda: cls(*args, **kwargs))
    generic = outcome(lambda: cls.__new__(cls, *args, **kwargs))
    assert direct == generic


def method_cases():
    q = Quat.from_euler(EulerRot.XYZ, 0.1, 0.2, 0.3)
    r = Quat.from_euler(EulerRot.XYZ, -0.7, 0.4, 1.1)
    zero = Vec3(0.0, 0.0, 0.0)
    # (receiver: an object, or a class for its static methods; method; its parameters; argument forms)
    table = [
        (V3, "dot", ["rhs"], [(C1,), ((4, 5, 6),), (XYZ(),), (V2,), ("abc",)]),
        (V3, "lerp", ["rhs", "s"], [(C1, 0.25), (C1, 1), (C1, NAN), (C1, HasFloat()), (C1, None)]),
        (V3, "angle", ["ref_axis"], [(), (C1,), (None,), (zero,)]),
        (zero, "angle", ["ref_axis"], [(), (C1,)]),
        (V3, "rotate_towards", ["rhs", "max_angle"], [(C1, 0.5), (zero, 0.5), (C1, NAN)]),
        (V3, "length", [], [()]),
        (V2, "perp_dot", ["rhs"], [(Vec2(3.0, 4.0),), (XYZ(),)]),
        (V4, "normalize", [], [()]),
        (q, "slerp", ["end", "s"], [(r, 0.3), (r, -0.0), ((0, 0, 0, 1), 0.3), (r, "s")]),
        (q, "mul_vec3", ["rhs"], [(V3,), ((1.0, 2.0, 3.0),)]),
        (q, "to_euler", ["order"], [(EulerRot.XYZ,), (0,)]),
        (M3, "mul_scalar", ["rhs"], [(2.0,), (2,), (NAN,)]),
        (M3, "transform_point2", ["rhs"], [(V2,), ((1.0, 2.0),)]),
        (Quat, "from_axis_angle", ["axis", "angle"], [(Vec3(0.0, 0.0, 1.0), 0.5), ((0, 0, 1), 0.5), (zero, NAN)]),
        (Quat, "from_xyzw", ["x", "y", "z", "w"], [(0.0, NAN, -0.0, 1.0), (0, 0, 0, 1), (0.0, 0.0, 0.0)]),
        (Mat3, "from_cols", ["x_axis", "y_axis", "z_axis"], [(C0, C1, C2), (C0, (1, 2, 3), C2)]),
        (Mat4, "perspective_rh", ["fov_y_radians", "aspect_ratio", "z_near", "z_far"],
         [(1.0, 1.5, 0.1, 100.0), (1.0, 1.5, 0.1, 0.1), (1, 2, 3, 4)]),
        # Single-precision parameters: the exact forms narrow as the generic ones do.
        (Probe, "narrowed", ["v"], [(0.1,), (1e300,), (3.4028235677973366e38,), (-NAN,), (1,)]),
        (CLOUD, "translated", ["offset"], [(Vec3(0.1, 1e300, -1e-50),), ((0.1, 2, 3),), (V2,)]
         + [(t,) for t in SINGLE_TRIPLES]),
        (CLOUD, "scaled", ["factor"], [(0.1,), (1e300,), (-0.0,), (NAN,), (3,)]),
        (CLOUD, "rotated_quat", ["quat"], [(Quat(0.1, 0.2, 0.3, 0.9),), ((0, 0, 0, 1),), ((0.1, 0.2, 0.3, 0.9),),
                                           ((0.0, NAN, 1e300, 1.0),), ((0.0, 0.0, 1.0),), ((0.0, 0.0, 0.0, 1),),
                                           ([0.0, 0.0, 0.0, 1.0],), (Triple((0.0, 0.0, 0.0, 1.0)),)]),
        (Sphere((1.0, 2.0, 3.0), 0.5), "translated", ["offset"], [(t,) for t in SINGLE_TRIPLES]),
        (Cuboid((0.0, 0.0, 0.0), AXES, (1.0, 2.0, 3.0)), "point_dist_sq", ["point"], [(t,) for t in SINGLE_TRIPLES]),
        (CLOUD, "transformed", ["mat"], [(Affine3(V3, M3),)]),
    ]
    for receiver, name, params, forms in table:
        for args in forms:
            yield receiver, name, params, args


@pytest.mark.parametrize("receiver, name, params, args", list(method_cases()))
def test_method_roads_agree(receiver, name, params, args):
    method = getattr(receiver, name)
    direct = outcome(lambda: method(*args))
    generic = outcome(lambda: method(**dict(zip(params, args))))
    assert direct == generic

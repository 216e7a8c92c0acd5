"""The curve classes QuadraticBezier, CubicBezier, Polyline and Spline: construction, conversions and
their notes, text, the dataclass view, immutability, the pickle state and its reader, editing, motions,
bounds and comparison."""
import copy
import dataclasses
import math
import pickle

import numpy as np
import pytest
from scipy.spatial.transform import Rotation

import _verodavi as vd
from _verodavi import Affine3, Mat3, Quat, Vec3
from curveutil import CURVES, ctrl, jet, random_curve, vec
from shapeutil import INF, NAN, f32, f32s, same, same_seq, xyz
from stateutil import copies_keep_state, fuzz_state_reader, state as state_of

STR = "Can't extract `str` to `Vec`"


class XYZ:
    def __init__(self, x, y, z):
        self.x, self.y, self.z = x, y, z


SIGNATURES = {
    "QuadraticBezier": "(p0=None, p1=None, p2=None, *, __pickle_state__=None)",
    "CubicBezier": "(p0=None, p1=None, p2=None, p3=None, *, __pickle_state__=None)",
    "Polyline": "(points=None, *, __pickle_state__=None)",
    "Spline": "(points=None, *, __pickle_state__=None)",
}

SHARED = {"__dataclass_fields__", "__dict__", "__getnewargs_ex__", "__module__",
          "point", "point_clamped", "velocity", "acceleration", "tangent", "normal", "binormal", "curvature",
          "length", "arc_length_to", "t_at_distance", "point_at_distance", "nearest", "distance", "distance_sq",
          "endpoints", "control_points", "points", "domain", "subcurve", "split_at", "truncate_start",
          "truncate_end", "reversed", "aabb", "scaled", "translated", "rotated_mat", "rotated_quat", "transformed",
          "abs_diff_eq"}
OWN = {"QuadraticBezier": {"split"}, "CubicBezier": {"split"}, "Polyline": {"segments"}, "Spline": set()}

P4 = [(0, 0, 0), (1, 2, 0), (2, -1, 0), (3, 0, 0)]


def samples():
    return {
        "QuadraticBezier": vd.QuadraticBezier((0, 0, 0), (1, 2, 0), (2, 0, 1)),
        "CubicBezier": vd.CubicBezier(*P4),
        "Polyline": vd.Polyline(P4),
        "Spline": vd.Spline(P4),
    }


def same_points(a, b):
    return same_seq([c for p in a.points for c in xyz(p)], [c for p in b.points for c in xyz(p)])


# ---- the classes -------------------------------------------------------------------------------------

@pytest.mark.parametrize("name", CURVES)
def test_class_shape(name):
    cls = getattr(vd, name)
    assert cls.__module__ == "_verodavi" and cls.__qualname__ == name
    assert cls.__text_signature__ == SIGNATURES[name]
    assert set(dir(cls)) - set(dir(object)) == SHARED | OWN[name]
    assert cls.point.__text_signature__ == "($self, t)"
    assert cls.subcurve.__text_signature__ == "($self, t0, t1)"
    assert cls.abs_diff_eq.__text_signature__ == "($self, rhs, max_abs_diff)"
    # The Bezier classes' one field is not their constructor's parameters.
    assert list(cls.__dataclass_fields__) == ["points"]
    assert [f.name for f in dataclasses.fields(cls)] == ["points"]
    obj = samples()[name]
    d = obj.__dict__
    assert list(d) == ["points"] and d["points"] == obj.points and d is not obj.__dict__
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})


def test_the_curve_classes_come_last_in_all():
    assert vd.__all__[-6:] == ["Interval", "Nearest", "QuadraticBezier", "CubicBezier", "Polyline", "Spline"]


@pytest.mark.parametrize("name", CURVES)
def test_objects_are_immutable_and_compare_by_identity(name):
    obj = samples()[name]
    before = state_of(obj)
    with pytest.raises(AttributeError):
        obj.points = []
    with pytest.raises(AttributeError):
        obj.anything = 1
    obj.points.clear()
    obj.control_points().append(Vec3(9, 9, 9))
    obj.__dict__["points"].clear()
    assert state_of(obj) == before
    twin = getattr(vd, name)(__pickle_state__=before)
    assert obj != twin and obj == obj and hash(obj) != hash(twin)
    assert obj.points == twin.points and obj.points is not obj.points


def test_repr():
    s = samples()
    assert repr(s["QuadraticBezier"]) == str(s["QuadraticBezier"]) == "QuadraticBezier(3 points)"
    assert repr(vd.CubicBezier((NAN,) * 3, (1e39,) * 3, (0.1,) * 3, (0, 0, 0))) == "CubicBezier(4 points)"
    assert repr(s["Polyline"]) == "Polyline(points=4)" and repr(vd.Polyline()) == "Polyline(points=0)"
    assert repr(vd.Spline([(1, 2, 3)])) == str(vd.Spline([(1, 2, 3)])) == "Spline(points=1)"


# ---- construction ------------------------------------------------------------------------------------

@pytest.mark.parametrize("point", [(1, 2, 3), [1, 2, 3], Vec3(1, 2, 3), np.array([1.0, 2.0, 3.0]), XYZ(1, 2, 3),
                                   (True, 2, np.float32(3))])
def test_points_take_every_vector_form(point):
    b = vd.QuadraticBezier(point, p2=point, p1=(0, 0, 0))
    assert b.points == [Vec3(1, 2, 3), Vec3(0, 0, 0), Vec3(1, 2, 3)]
    for cls in (vd.Polyline, vd.Spline):
        assert cls([point, (0, 0, 0)]).points == [Vec3(1, 2, 3), Vec3(0, 0, 0)]
        assert cls(points=(point,)).points == [Vec3(1, 2, 3)]


def test_point_lists_take_arrays_and_any_sequence():
    a = np.arange(12.0).reshape(4, 3)
    for cls in (vd.Polyline, vd.Spline):
        assert [xyz(p) for p in cls(a).points] == a.tolist()
        assert [xyz(p) for p in cls(a.astype(np.float32)).points] == a.tolist()
        assert cls(range(0)).points == [] and cls(None).points == [] and cls().points == []
        assert cls(np.zeros((0, 3))).points == []


@pytest.mark.parametrize("cls, message", [(vd.QuadraticBezier, "QuadraticBezier requires p0, p1, p2 arguments"),
                                          (vd.CubicBezier, "CubicBezier requires p0, p1, p2, p3 arguments")])
def test_bezier_needs_every_point(cls, message):
    n = 3 if cls is vd.QuadraticBezier else 4
    for given in range(n):
        with pytest.raises(ValueError) as e:
            cls(*[(0, 0, 0)] * given)
        assert str(e.value) == message and not hasattr(e.value, "__notes__")
    for hole in range(n):
        pts = [(0, 0, 0)] * n
        pts[hole] = None
        with pytest.raises(ValueError, match=f"^{message}$"):
            cls(*pts)


# (call, exception type, message start, parameter named in the note)
CONVERSION_FAILURES = [
    (lambda: vd.CubicBezier("abc", (0, 0, 0), (0, 0, 0), (0, 0, 0)), AttributeError,
     "'str' object has no attribute 'x'", "p0"),
    (lambda: vd.QuadraticBezier((0, 0, 0), (1, 2), (0, 0, 0)), AttributeError,
     "'tuple' object has no attribute 'x'", "p1"),
    (lambda: vd.CubicBezier((0, 0, 0), (0, 0, 0), (0, 0, 0), ("a", 0, 0)), AttributeError,
     "'tuple' object has no attribute 'x'", "p3"),
    (lambda: vd.Polyline("abc"), TypeError, STR, "points"),
    (lambda: vd.Spline(5), TypeError, "'int' object is not an instance of 'Sequence'", "points"),
    (lambda: vd.Polyline([(0, 0, 0), (1, 2)]), AttributeError, "'tuple' object has no attribute 'x'", "points"),
    (lambda: vd.Spline([(0, 0, 0), "xyz"]), AttributeError, "'str' object has no attribute 'x'", "points"),
    (lambda: vd.Polyline(np.zeros((3, 2))), AttributeError, "'numpy.ndarray' object has no attribute 'x'", "points"),
    (lambda: vd.Polyline({(0, 0, 0)}), TypeError, "'set' object is not an instance of 'Sequence'", "points"),
    (lambda: vd.Spline([(0, 0, 0)], __pickle_state__="x"), TypeError, STR, "__pickle_state__"),
    (lambda: samples()["CubicBezier"].point("0.5"), TypeError, "must be real number, not str", "t"),
    (lambda: samples()["Spline"].point_at_distance(None), TypeError, "must be real number, not NoneType", "s"),
    (lambda: samples()["Polyline"].nearest(5), AttributeError, "'int' object has no attribute 'x'", "query"),
    (lambda: samples()["Spline"].subcurve(0, "1"), TypeError, "must be real number, not str", "t1"),
    (lambda: samples()["Polyline"].arc_length_to(10 ** 400), OverflowError, "int too large", "t"),
    (lambda: samples()["Polyline"].scaled([2]), TypeError, "must be real number, not list", "factor"),
    (lambda: samples()["Spline"].translated((1, 2)), AttributeError, "'tuple' object has no attribute 'x'", "offset"),
    (lambda: samples()["CubicBezier"].rotated_mat([1] * 9), AttributeError,
     "'list' object has no attribute 'to_cols_array'", "mat"),
    (lambda: samples()["CubicBezier"].rotated_quat((0, 0, 1)), AttributeError,
     "'tuple' object has no attribute 'x'", "quat"),
    (lambda: samples()["QuadraticBezier"].transformed(Mat3.IDENTITY), AttributeError,
     "'builtins.Mat3' object has no attribute 'matrix3'", "mat"),
]


@pytest.mark.parametrize("call, exc, message, param", CONVERSION_FAILURES)
def test_conversion_failures_name_their_parameter(call, exc, message, param):
    with pytest.raises(exc) as e:
        call()
    assert str(e.value).startswith(message.replace("builtins.", "_verodavi."))
    assert e.value.__notes__ == [f"while processing '{param}'"]


def test_argument_parsing_errors():
    c = samples()["CubicBezier"]
    with pytest.raises(TypeError, match=r"^CubicBezier.point\(\) missing 1 required positional argument: 't'$"):
        c.point()
    with pytest.raises(TypeError, match=r"^Polyline.__new__\(\) takes from 0 to 1 positional arguments but 2 were"):
        vd.Polyline([], [])
    with pytest.raises(TypeError, match=r"^Spline.subcurve\(\) got an unexpected keyword argument 't2'$"):
        vd.Spline().subcurve(0, t2=1)
    assert c.subcurve(t1=0.25, t0=0.75).points == c.subcurve(0.25, 0.75).points


# Values whose single-precision rounding is not what a double would keep.
ROUNDING = [0.1, 1 / 3, 1e-40, 3.4028235677973366e38, 1e39, -1e39, 16777217.0, -0.0]


@pytest.mark.parametrize("x", ROUNDING)
def test_every_input_is_narrowed_on_its_own(x):
    want = [f32(x), 1.0, f32(x)]
    for c in (vd.QuadraticBezier((x, 1, x), (0, 0, 0), (0, 0, 0)), vd.Spline([(x, 1, x)]), vd.Polyline([[x, 1, x]])):
        assert same_seq(xyz(c.points[0]), want)
    assert same_seq(xyz(vd.Polyline([(-0.0, 0, -0.0)]).translated((x, 1, x)).points[0]), want)
    assert same(vd.Polyline([(1, 1, 1)]).scaled(x).points[0].x, f32(x))


def test_parameters_are_narrowed_before_the_arithmetic():
    c = vd.CubicBezier((0, 0, 0), (1, 0, 0), (2, 0, 0), (3, 0, 0))
    assert c.point(0.1).x == 0.30000001192092896
    q = vd.QuadraticBezier((0, 0, 0), (1, 0, 0), (2, 0, 0))
    assert q.point(2) == Vec3(4, 0, 0) and q.point_clamped(2) == Vec3(2, 0, 0)
    assert q.point(True) == q.point(1.0)
    # 1e39 overflows single precision: the cubic is evaluated at +infinity.
    assert not all(math.isfinite(v) for v in xyz(c.point(1e39)))


# ---- editing -----------------------------------------------------------------------------------------

def close_to(got, want, tol):
    return np.max(np.abs(np.asarray(got) - np.asarray(want))) <= tol


@pytest.mark.parametrize("name", ["QuadraticBezier", "CubicBezier"])
def test_bezier_pieces_trace_the_curve(name):
    rng = np.random.default_rng(1)
    for _ in range(100):
        c = random_curve(name, rng)
        t0, t1 = rng.uniform(-0.2, 1.2, 2)
        lo, hi = sorted(min(max(f32(t), 0.0), 1.0) for t in (t0, t1))
        sub = c.subcurve(t0, t1)
        assert type(sub) is type(c) and len(sub.points) == len(c.points)
        assert sub.points == c.subcurve(t1, t0).points
        for u in np.linspace(0, 1, 9):
            assert close_to(vec(sub.point(u)), jet(c, lo + u * (hi - lo))[0], 1e-4)
        t = f32(rng.uniform(-0.5, 1.5))
        left, right = c.split(t)
        assert left.points[-1] == right.points[0] == c.point(t)
        for u in np.linspace(0, 1, 9):
            assert close_to(vec(left.point(u)), jet(c, u * t)[0], 2e-4 * (1 + abs(t)) ** 3)
            assert close_to(vec(right.point(u)), jet(c, t + u * (1 - t))[0], 2e-4 * (1 + abs(t)) ** 3)
        a, b = c.split_at(t)
        assert a.points == c.subcurve(0, t).points and b.points == c.subcurve(t, 1).points
        assert c.truncate_start(t).points == b.points and c.truncate_end(t).points == a.points
        r = c.reversed()
        assert r.points == c.points[::-1] and r.reversed().points == c.points
        for u in np.linspace(0, 1, 5):
            assert close_to(vec(r.point(u)), jet(c, 1 - u)[0], 1e-5 * 8)


def test_bezier_editing_edge_cases():
    c = vd.CubicBezier((0, 0, 0), (1, 0, 0), (2, 0, 0), (3, 0, 0))
    left, right = c.split(0.5)
    assert left.points[-1] == right.points[0] == Vec3(1.5, 0, 0)
    left, right = c.split(1.5)  # extrapolated, no error
    assert left.points[-1] == Vec3(4.5, 0, 0) and right.points[-1] == Vec3(3, 0, 0)
    whole, end = c.split_at(1.5)
    assert whole.points == c.points and end.points == [Vec3(3, 0, 0)] * 4
    assert c.truncate_start(1.5).points == [Vec3(3, 0, 0)] * 4
    assert c.subcurve(-1, 2).points == c.points
    assert c.subcurve(0.3, 0.3).points == [c.point(0.3)] * 4
    assert c.subcurve(NAN, 0.5).points == c.subcurve(0.5, 0.5).points  # one NaN takes the other's value
    assert isinstance(c.split_at(0.5), tuple) and len(c.split_at(0.5)) == 2


def test_polyline_pieces_trace_the_polyline():
    rng = np.random.default_rng(2)
    for _ in range(100):
        c = random_curve("Polyline", rng)
        t0, t1 = rng.uniform(-0.2, 1.2, 2)
        lo, hi = sorted(min(max(f32(t), 0.0), 1.0) for t in (t0, t1))
        sub = c.subcurve(t0, t1)
        assert type(sub) is vd.Polyline and sub.points == c.subcurve(t1, t0).points
        assert sub.points[0] == c.point(lo) and sub.points[-1] == c.point(hi)
        # Every point of the piece lies on the curve between lo and hi, and the piece is as long.
        on_curve = np.array([jet(c, t)[0] for t in np.linspace(lo, hi, 2001)])
        for u in np.linspace(0, 1, 31):
            assert np.min(np.linalg.norm(on_curve - vec(sub.point(u)), axis=1)) <= 1e-2
        want = c.arc_length_to(hi) - c.arc_length_to(lo)
        assert abs(sub.length() - want) <= 1e-4 * (1 + want)


def test_point_list_editing_edge_cases():
    p = vd.Polyline([(0, 0, 0), (1, 0, 0), (1, 10, 0), (5, 10, 0)])
    assert p.subcurve(0.2, 0.9).points == [p.point(0.2), Vec3(1, 0, 0), Vec3(1, 10, 0), p.point(0.9)]
    assert p.subcurve(0.9, 0.2).points == p.subcurve(0.2, 0.9).points
    assert p.subcurve(1 / 3, 1).points == [Vec3(1, 0, 0), Vec3(1, 10, 0), Vec3(5, 10, 0)]
    assert p.subcurve(0.5, 0.5).points == [p.point(0.5)] * 2
    two = vd.Polyline([(0, 0, 0), (4, 0, 0)])
    assert two.subcurve(0.25, 0.75).points == [Vec3(1, 0, 0), Vec3(3, 0, 0)]
    s = vd.Spline(P4)
    sub = s.subcurve(0.1, 0.8)
    assert type(sub) is vd.Spline and sub.points == [s.point(0.1), Vec3(1, 2, 0), Vec3(2, -1, 0), s.point(0.8)]
    assert s.truncate_start(0.5).points == s.subcurve(0.5, 1).points
    assert s.truncate_end(0.5).points == s.subcurve(0, 0.5).points
    assert [x.points for x in s.split_at(0.5)] == [s.subcurve(0, 0.5).points, s.subcurve(0.5, 1).points]
    assert s.reversed().points == s.points[::-1]
    for cls in (vd.Polyline, vd.Spline):
        for pts in ([], [(1, 2, 3)]):
            c = cls(pts)
            want = [Vec3(*q) for q in pts]
            for piece in (c.subcurve(0.2, 0.7), c.truncate_start(0.5), c.truncate_end(0.5), c.reversed(),
                          *c.split_at(0.5)):
                assert type(piece) is cls and piece.points == want


def test_segments_of_a_polyline():
    segs = vd.Polyline([(0, 0, 0), (1, 0, 0), (1, 10, 0)]).segments()
    assert [type(s) for s in segs] == [vd.LineSegment] * 2
    assert [(s.p1, s.p2) for s in segs] == [(Vec3(0, 0, 0), Vec3(1, 0, 0)), (Vec3(1, 0, 0), Vec3(1, 10, 0))]
    assert vd.Polyline([(1, 2, 3)]).segments() == [] and vd.Polyline().segments() == []
    odd = vd.Polyline([(0.1, NAN, -0.0), (INF, 1e-45, 2)]).segments()[0]
    assert same_seq(xyz(odd.p1) + xyz(odd.p2), [f32(0.1), NAN, -0.0, INF, f32(1e-45), 2])


# ---- motions -----------------------------------------------------------------------------------------

@pytest.mark.parametrize("name", CURVES)
def test_motions_against_scipy_rotations(name):
    rng = np.random.default_rng(3)
    for _ in range(50):
        c = random_curve(name, rng)
        p = ctrl(c)
        rot = Rotation.random(random_state=rng)
        x, y, z, w = rot.as_quat()
        m = rot.as_matrix()
        t = rng.uniform(-5, 5, 3)
        f = rng.uniform(-3, 3)
        tol = 1e-5 * (1 + np.abs(p).max()) * 4
        assert close_to(ctrl(c.rotated_quat(Quat(x, y, z, w))), rot.apply(p), tol)
        assert close_to(ctrl(c.rotated_mat(Mat3(*m.T))), rot.apply(p), tol)
        assert close_to(ctrl(c.transformed(Affine3.from_mat3_translation(Mat3(*m.T), t))), rot.apply(p) + t, tol + 1e-5 * 5)
        assert close_to(ctrl(c.scaled(f)), p * f32(f), tol * 3)
        assert close_to(ctrl(c.translated(t)), p + t, tol + 1e-5 * 5)
        for moved in (c.scaled(f), c.translated(t), c.rotated_quat((x, y, z, w))):
            assert type(moved) is type(c) and len(moved.points) == len(c.points)


def test_motion_edge_cases():
    c = vd.Polyline([(1, -2, 3), (-0.0, -0.0, -0.0)])
    for q in ((0, 0, 0, 2), (0, 0, 0, 0)):
        assert c.rotated_quat(q).points == c.points
    assert same_seq(xyz(c.rotated_mat(Mat3.IDENTITY).points[1]), [0.0, 0.0, 0.0])
    assert c.rotated_mat(Mat3((2, 0, 0), (0, 2, 0), (0, 0, 2))).points == [Vec3(2, -4, 6), Vec3(0, 0, 0)]
    turned = vd.Spline([(1, 0, 0)]).rotated_quat(Quat.from_rotation_z(math.pi / 2)).points[0]
    assert abs(turned.x) < 1e-7 and abs(turned.y - 1) < 1e-7
    zero = vd.CubicBezier((1, -2, 3), (0, 0, 0), (-1, 1, -1), (2, 2, 2)).scaled(0).points
    assert same_seq([v for p in zero for v in xyz(p)], [0, -0.0, 0, 0, 0, 0, -0.0, 0, -0.0, 0, 0, 0])
    q = vd.QuadraticBezier((1, 2, 3), (4, 5, 6), (7, 8, 9))
    assert q.translated((1, 2, 3)).points == [Vec3(2, 4, 6), Vec3(5, 7, 9), Vec3(8, 10, 12)]
    moved = q.transformed(Affine3.from_translation((1, 2, 3)))
    assert moved.points == q.translated((1, 2, 3)).points
    assert vd.Polyline().scaled(2).points == [] and vd.Spline().rotated_quat((0, 0, 0, 1)).points == []
    assert c.points == [Vec3(1, -2, 3), Vec3(-0.0, -0.0, -0.0)]  # the receiver never changes


# ---- bounds ------------------------------------------------------------------------------------------

def test_aabb_of_the_control_points():
    box = vd.CubicBezier((0, 0, 0), (1, 2, 0), (2, -1, 0), (3, 0, 0)).aabb()
    assert type(box) is vd.Cuboid
    assert box.center == Vec3(1.5, 0.5, 0) and box.half_extents == [1.5, 1.5, 0]
    assert box.axes == [[1, 0, 0], [0, 1, 0], [0, 0, 1]] and box.axis_aligned
    assert state_of(box) == state_of(vd.Cuboid.from_aabb((0, -1, 0), (3, 2, 0)))
    for cls in (vd.Polyline, vd.Spline):
        empty = cls().aabb()
        assert all(math.isnan(v) for v in xyz(empty.center)) and empty.half_extents == [-INF] * 3
        assert empty.axes == [[1, 0, 0], [0, 1, 0], [0, 0, 1]]
        one = cls([(1, 2, 3)]).aabb()
        assert one.center == Vec3(1, 2, 3) and one.half_extents == [0, 0, 0]
    nan = vd.Polyline([(5, 0, 0), (NAN, 0, 0), (7, 0, 0)]).aabb()
    assert nan.center.x == 7 and nan.half_extents[0] == 0


@pytest.mark.parametrize("name", CURVES)
def test_aabb_encloses_the_control_points(name):
    rng = np.random.default_rng(4)
    for _ in range(50):
        c = random_curve(name, rng)
        box = c.aabb()
        lo = np.array(xyz(box.center)) - box.half_extents
        hi = np.array(xyz(box.center)) + box.half_extents
        p = ctrl(c)
        assert np.all(p >= lo - 1e-6) and np.all(p <= hi + 1e-6)
        assert close_to(lo, p.min(axis=0), 1e-6) and close_to(hi, p.max(axis=0), 1e-6)
        if name != "Spline":  # a Catmull-Rom spline may overshoot its points
            pts = np.array([vec(c.point(t)) for t in np.linspace(0, 1, 101)])
            assert np.all(pts >= lo - 1e-5) and np.all(pts <= hi + 1e-5)


# ---- comparison --------------------------------------------------------------------------------------

class HasPoints:
    def __init__(self, points):
        self.points = points


def test_abs_diff_eq():
    s = samples()
    for c in s.values():
        assert c.abs_diff_eq(c, 0) and c.abs_diff_eq(copy.copy(c), 0)
        assert c.abs_diff_eq(HasPoints([xyz(p) for p in c.points]), 0)
        assert not c.abs_diff_eq(c.translated((0, 0, 0.5)), 0.4) and c.abs_diff_eq(c.translated((0, 0, 0.5)), 0.5)
        assert not c.abs_diff_eq(c, -1)
        assert not c.abs_diff_eq(c, NAN)
    pl = vd.Polyline(P4)
    assert pl.abs_diff_eq(vd.Spline(P4), 0) and vd.Spline(P4).abs_diff_eq(pl, 0)
    assert pl.abs_diff_eq(vd.CubicBezier(*P4), 0)
    assert not pl.abs_diff_eq(vd.Polyline(P4[:3]), 100)
    assert vd.Polyline().abs_diff_eq(vd.Polyline(), -1) and vd.Spline().abs_diff_eq(HasPoints([]), NAN)
    assert not vd.Polyline([(NAN, 0, 0)]).abs_diff_eq(vd.Polyline([(NAN, 0, 0)]), INF)
    near = vd.Polyline([(1e-9, 0, 0)])
    assert near.abs_diff_eq(vd.Polyline([(0, 0, 0)]), 1e-9)  # both sides narrowed to the same float
    assert vd.CubicBezier(*P4).abs_diff_eq(HasPoints(np.array(P4, dtype=float)), 0)


ABS_DIFF_FAILURES = [
    (lambda: vd.CubicBezier(*P4).abs_diff_eq(vd.QuadraticBezier(*P4[:3]), 1), ValueError,
     "CubicBezier requires exactly 4 control points"),
    (lambda: vd.QuadraticBezier(*P4[:3]).abs_diff_eq(HasPoints(P4), 1), ValueError,
     "QuadraticBezier requires exactly 3 control points"),
    (lambda: vd.Polyline(P4).abs_diff_eq(object(), 1), AttributeError, "'object' object has no attribute 'points'"),
    (lambda: vd.Spline(P4).abs_diff_eq(HasPoints("abc"), 1), TypeError, STR),
    (lambda: vd.Spline(P4).abs_diff_eq(HasPoints(7), 1), TypeError, "'int' object is not an instance of 'Sequence'"),
    (lambda: vd.Polyline(P4).abs_diff_eq(HasPoints([(0, 0)]), 1), AttributeError, "'tuple' object has no attribute"),
]


@pytest.mark.parametrize("call, exc, message", ABS_DIFF_FAILURES)
def test_abs_diff_eq_failures_name_rhs(call, exc, message):
    with pytest.raises(exc) as e:
        call()
    assert str(e.value).startswith(message) and e.value.__notes__ == ["while processing 'rhs'"]


def test_abs_diff_eq_converts_the_tolerance_after_rhs():
    with pytest.raises(TypeError) as e:
        vd.Polyline(P4).abs_diff_eq(vd.Polyline(P4), "x")
    assert e.value.__notes__ == ["while processing 'max_abs_diff'"]
    with pytest.raises(AttributeError) as e:
        vd.Polyline(P4).abs_diff_eq(object(), "x")
    assert e.value.__notes__ == ["while processing 'rhs'"]


# ---- state -------------------------------------------------------------------------------------------

@pytest.mark.parametrize("name", CURVES)
def test_state_round_trip_keeps_every_bit(name):
    obj = samples()[name]
    state = copies_keep_state(obj)
    assert pickle.loads(state) == {"points": [tuple(xyz(p)) for p in obj.points]}


def test_state_layout():
    state = state_of(vd.CubicBezier((0, 0, 0), (1, 0, 0), (2, 0, 0), (3, 0, 0)))
    assert len(state) == 136 and state.startswith(b"\x80\x03\x7d\x28\x58\x06\x00\x00\x00points")
    assert len(state_of(vd.QuadraticBezier((0, 0, 0), (1, 0, 0), (2, 0, 0)))) == 107
    for cls in (vd.Polyline, vd.Spline):
        assert len(state_of(cls())) == 18
        for n in (1, 2, 500, 999):
            assert len(state_of(cls([(1, 2, 3)] * n))) == 20 + 29 * n


@pytest.mark.parametrize("n", [999, 1000, 1001, 2500])
def test_long_point_lists_round_trip(n):
    pts = np.random.default_rng(n).uniform(-1e3, 1e3, (n, 3))
    for cls in (vd.Polyline, vd.Spline):
        c = cls(pts)
        state = state_of(c)
        assert pickle.loads(state) == {"points": [tuple(f32s(p)) for p in pts]}
        back = cls(__pickle_state__=state)
        assert state_of(back) == state and back.points == c.points
        assert pickle.loads(pickle.dumps(c, 5)).points == c.points


def test_nan_payloads_and_signed_zeros_survive_the_state():
    import struct
    payload = struct.unpack("<d", struct.pack("<Q", 0xFFF8000020000000))[0]
    c = vd.Polyline([(payload, -0.0, INF), (-INF, 1e-45, 0.1)])
    back = vd.Polyline(__pickle_state__=state_of(c))
    got = [struct.pack("<d", v) for p in back.points for v in xyz(p)]
    assert got == [struct.pack("<d", v) for p in c.points for v in xyz(p)]


def test_states_read_across_classes():
    cubic = vd.CubicBezier(*P4)
    assert vd.QuadraticBezier(__pickle_state__=state_of(cubic)).points == cubic.points[:3]
    with pytest.raises(ValueError) as e:
        vd.CubicBezier(__pickle_state__=state_of(vd.QuadraticBezier(*P4[:3])))
    assert str(e.value) == "pickle decode failed: decoding error: invalid length 3, expected an array of length 4"
    assert vd.Spline(__pickle_state__=state_of(vd.Polyline(P4))).points == vd.Polyline(P4).points
    assert vd.Polyline(__pickle_state__=state_of(vd.Spline(P4))).points == vd.Spline(P4).points
    # Any list of points is a Bezier state when it has enough of them.
    assert vd.QuadraticBezier(__pickle_state__=state_of(vd.Polyline(P4))).points == cubic.points[:3]


def test_state_wins_over_the_other_arguments_but_they_still_convert():
    state = state_of(vd.Polyline(P4))
    assert vd.Polyline([(9, 9, 9)], __pickle_state__=state).points == vd.Polyline(P4).points
    assert vd.CubicBezier(None, None, __pickle_state__=state_of(vd.CubicBezier(*P4))).points == vd.CubicBezier(*P4).points
    with pytest.raises(TypeError) as e:
        vd.Polyline("bad", __pickle_state__=state)
    assert e.value.__notes__ == ["while processing 'points'"]


STATE_ERRORS = [
    (vd.Polyline, {"pts": []}, "missing field `points`"),
    (vd.Spline, [], "invalid length 0, expected struct Spline with 1 element"),
    (vd.CubicBezier, 1.5, "invalid type: floating point `1.5`, expected struct Bezier"),
    (vd.Polyline, {"points": [(1.0, 2.0)]}, "invalid length 2, expected a sequence of 3 f32 values"),
    (vd.QuadraticBezier, {"points": [(1.0, 2.0, 3.0)] * 2}, "invalid length 2, expected an array of length 3"),
    (vd.Spline, {"points": "abc"}, "invalid type"),
    (vd.Polyline, {"points": [("a", 0.0, 0.0)]}, "invalid type"),
]


@pytest.mark.parametrize("cls, value, message", STATE_ERRORS)
def test_state_decoding_errors(cls, value, message):
    with pytest.raises(ValueError) as e:
        cls(__pickle_state__=pickle.dumps(value, protocol=3))
    assert str(e.value).startswith("pickle decode failed: decoding error: " + message)


def test_state_keys():
    ok = pickle.dumps({"extra": 1, "points": [(1.0, 2.0, 3.0)]}, protocol=3)
    assert vd.Spline(__pickle_state__=ok).points == [Vec3(1, 2, 3)]
    # A key given twice: a dict cannot say so, the stream can.
    twice = b"\x80\x03}(X\x06\x00\x00\x00points]X\x06\x00\x00\x00points]u."
    with pytest.raises(ValueError, match="^pickle decode failed: decoding error: duplicate field `points`$"):
        vd.Polyline(__pickle_state__=twice)
    with pytest.raises(ValueError, match="trailing bytes"):
        vd.Polyline(__pickle_state__=state_of(vd.Polyline(P4)) + b"\x00")
    # Any pickle protocol reads.
    for proto in range(0, 6):
        assert vd.Polyline(__pickle_state__=pickle.dumps({"points": [[1, 2, 3]]}, protocol=proto)).points == [
            Vec3(1, 2, 3)]


FUZZ_SAMPLES = {**samples(), "Polyline3": vd.Polyline(P4[:3]), "SplineEmpty": vd.Spline()}


@pytest.mark.parametrize("name", list(FUZZ_SAMPLES))
def test_state_reader_fuzz(name):
    """Random, truncated and mutated states: a curve that works, or the decoding error; never worse."""
    fuzz_state_reader([FUZZ_SAMPLES[name]], name, lambda got: (
        got.point(0.5), got.length(), got.nearest((0, 0, 0)), got.aabb(), got.t_at_distance(0.5)))


# ---- bad input ---------------------------------------------------------------------------------------

@pytest.mark.parametrize("name", CURVES)
def test_non_finite_points_and_parameters_never_fail(name):
    bad = [(NAN, 0, 0), (INF, -INF, 0), (1, 2, 3), (0, NAN, INF)]
    cls = getattr(vd, name)
    c = cls(*bad[:3]) if name == "QuadraticBezier" else cls(*bad) if name == "CubicBezier" else cls(bad)
    for t in (NAN, INF, -INF, -1, 2, 1e39, -0.0):
        for f in (c.point, c.point_clamped, c.velocity, c.acceleration, c.tangent, c.normal, c.binormal,
                  c.curvature, c.arc_length_to, c.t_at_distance, c.point_at_distance, c.truncate_start, c.split_at):
            f(t)
        c.subcurve(t, 0.5)
    for q in ((NAN, 0, 0), (INF, 0, 0), (0, 0, 0)):
        c.nearest(q), c.distance(q), c.distance_sq(q)
    c.length(), c.aabb(), c.endpoints(), c.reversed()


@pytest.mark.parametrize("name", ["Polyline", "Spline"])
def test_a_million_points(name):
    pts = np.random.default_rng(5).uniform(-1, 1, (10 ** 6, 3))
    c = getattr(vd, name)(pts)
    assert len(c.points) == 10 ** 6
    assert close_to(vec(c.point(1)), f32s(pts[-1]), 1e-6)
    if name == "Polyline":
        want = np.linalg.norm(np.diff(pts.astype(np.float32).astype(float), axis=0), axis=1).sum()
        assert abs(c.length() - want) <= 1e-3 * want
        n = c.nearest(pts[123456])
        assert n.dist_sq == 0 and n.point == Vec3(*f32s(pts[123456]))
    back = type(c)(__pickle_state__=state_of(c))
    assert back.point(0.5) == c.point(0.5)

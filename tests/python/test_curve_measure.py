"""The curve classes' evaluation and measurement from Python against double-precision oracles
(Bernstein and Hermite forms, SciPy quadrature, dense sampling), with single-precision tolerances;
and the fixed answers of empty and one-point curves."""
import math

import numpy as np
import pytest
from scipy import optimize

import _verodavi as vd
from _verodavi import Vec3
from curveutil import (CURVES, arc_length, ctrl, dense_distances, jet, local_minima, polyline_nearest, random_curve,
                       vec)
from shapeutil import INF, NAN, f32, same

TS = [-0.25, 0.0, 0.1, 1 / 3, 0.5, 0.77, 1.0, 1.3]


def scale_of(c):
    """How large the curve's numbers are: single-precision errors are relative to it."""
    p = ctrl(c)
    return 1.0 + (np.abs(p).max() if len(p) else 0.0)


def pieces(c):
    return len(c.points) - 1


@pytest.mark.parametrize("name", CURVES)
def test_point_and_derivatives(name):
    rng = np.random.default_rng(10)
    for _ in range(60):
        c = random_curve(name, rng)
        k = scale_of(c)
        m = pieces(c)
        for t in TS:
            t32 = f32(t)
            p, v, a = jet(c, t32)
            ext = (1 + abs(t32)) ** 3  # extrapolated Bezier values grow with t
            assert np.allclose(vec(c.point(t)), p, rtol=0, atol=4e-7 * k * ext * m)
            assert np.allclose(vec(c.velocity(t)), v, rtol=0, atol=4e-6 * k * ext * m * m)
            assert np.allclose(vec(c.acceleration(t)), a, rtol=0, atol=4e-5 * k * ext * m ** 3)
            assert np.allclose(vec(c.point_clamped(t)), jet(c, min(max(t32, 0.0), 1.0))[0], rtol=0, atol=4e-7 * k * m)


@pytest.mark.parametrize("name", CURVES)
def test_frame_vectors_and_curvature(name):
    rng = np.random.default_rng(11)
    checked = 0
    for _ in range(60):
        c = random_curve(name, rng)
        for t in (0.05, 0.3, 0.62, 0.9):
            _, v, a = jet(c, f32(t))
            speed = np.linalg.norm(v)
            tangent = v / speed
            perp = a - tangent * (a @ tangent)
            assert np.allclose(vec(c.tangent(t)), tangent, atol=1e-5)
            if name == "Polyline":
                assert c.normal(t) == Vec3(0, 0, 0) and c.binormal(t) == Vec3(0, 0, 0) and c.curvature(t) == 0
                continue
            # Only where the acceleration is clearly off the tangent is the normal well defined.
            if np.linalg.norm(perp) < 1e-2 * np.linalg.norm(a):
                continue
            normal = perp / np.linalg.norm(perp)
            assert np.allclose(vec(c.normal(t)), normal, atol=1e-3)
            assert np.allclose(vec(c.binormal(t)), np.cross(tangent, normal), atol=1e-3)
            kappa = np.linalg.norm(np.cross(v, a)) / speed ** 3
            assert abs(c.curvature(t) - kappa) <= 1e-3 * kappa
            checked += 1
    assert name == "Polyline" or checked > 100


def test_frame_edge_cases():
    line = vd.CubicBezier((0, 0, 0), (1, 0, 0), (2, 0, 0), (3, 0, 0))
    for t in (0, 0.5, 1):
        assert line.normal(t) == line.binormal(t) == Vec3(0, 0, 0) and line.curvature(t) == 0
    at_rest = vd.QuadraticBezier((0, 0, 0), (0, 0, 0), (1, 0, 0))
    assert at_rest.tangent(0) == Vec3(0, 0, 0) and at_rest.normal(0) == Vec3(1, 0, 0)
    assert at_rest.acceleration(0) == at_rest.acceleration(0.7) == at_rest.acceleration(-3) == Vec3(2, 0, 0)
    point = vd.Spline([(1, 1, 1)] * 3)
    assert point.tangent(0.5) == point.normal(0.5) == point.binormal(0.5) == Vec3(0, 0, 0)
    assert point.curvature(0.5) == 0


@pytest.mark.parametrize("name", CURVES)
def test_arc_length_against_quadrature(name):
    rng = np.random.default_rng(12)
    for _ in range(25):
        c = random_curve(name, rng)
        total = arc_length(c, 1.0)
        # Five Gauss points per panel lose accuracy where the speed nearly vanishes.
        assert abs(c.length() - total) <= 1e-4 * total
        for t in (0.2, 0.5, 0.9):
            want = arc_length(c, f32(t))
            assert abs(c.arc_length_to(t) - want) <= 1e-4 * total
        assert c.arc_length_to(2) == c.length() and c.arc_length_to(-1) == 0


@pytest.mark.parametrize("name", CURVES)
def test_t_at_distance_inverts_the_arc_length(name):
    rng = np.random.default_rng(13)
    for _ in range(12):
        c = random_curve(name, rng)
        total = arc_length(c, 1.0)
        for frac in (0.1, 0.5, 0.85):
            s = frac * total
            t = c.t_at_distance(s)
            # One-sided on the parameter's own error: the arc length there is s.
            assert abs(arc_length(c, t) - s) <= 1e-4 * total
            assert c.point_at_distance(s) == c.point(t)
            truth = optimize.brentq(lambda x: arc_length(c, x) - s, 0, 1, xtol=1e-12)
            assert np.allclose(vec(c.point_at_distance(s)), jet(c, truth)[0], atol=2e-4 * total)
        assert c.t_at_distance(-1) == 0 and abs(c.t_at_distance(10 * total) - 1) <= 1e-6


def test_measure_edge_cases():
    c = vd.CubicBezier((0, 0, 0), (1, 0, 0), (2, 0, 0), (3, 0, 0))
    assert abs(c.length() - 3) < 1e-6 and abs(c.arc_length_to(0.5) - 1.5) < 1e-6
    assert abs(c.t_at_distance(1.5) - 0.5) < 1e-6 and c.t_at_distance(10) == 1 and c.t_at_distance(-1) == 0
    n = c.nearest((1.5, 2, 0))
    assert abs(n.t - 0.5) < 1e-3 and abs(n.point.x - 1.5) < 1e-3 and n.point.y == 0 and abs(n.dist_sq - 4) < 1e-5
    assert abs(c.distance((1.5, 2, 0)) - 2) < 1e-6
    p = vd.Polyline([(0, 0, 0), (1, 0, 0), (1, 10, 0)])
    assert p.length() == 11 and p.t_at_distance(1) == 0.5 and p.t_at_distance(6) == 0.75
    assert p.arc_length_to(0.75) == 6 and p.t_at_distance(20) == 1
    assert p.point(0.5) == Vec3(1, 0, 0) and p.velocity(0.25) == Vec3(2, 0, 0) and p.velocity(1) == Vec3(0, 20, 0)
    assert vd.Polyline([(0, 0, 0), (1, 0, 0), (1, 0, 0)]).t_at_distance(5) == 0.5
    assert vd.Polyline([(0, 0, 0), (0, 0, 0), (1, 0, 0)]).t_at_distance(0) == 0
    tie = vd.Polyline([(0, 0, 0), (1, 0, 0), (0, 0, 0)]).nearest((0.5, 1, 0))
    assert tie.t == 0.25 and tie.dist_sq == 1
    s = vd.Spline([(0, 0, 0), (1, 0, 0), (2, 0, 0)])
    assert s.point(0.5) == Vec3(1, 0, 0) and s.point(-1) == Vec3(0, 0, 0) and s.point(2) == Vec3(2, 0, 0)
    still = vd.Spline([(1, 2, 3)] * 4)
    assert still.length() == 0 and still.t_at_distance(5) == 0
    assert vd.QuadraticBezier((1, 1, 1), (1, 1, 1), (1, 1, 1)).t_at_distance(1) == 0


def walk(points):
    """A polyline's length and t_at_distance by the walk from its start, every step in single
    precision: the segment lengths, their running sums, the stop and the local parameter."""
    p = np.asarray(points, dtype=np.float32).reshape(-1, 3)
    seg = [np.sqrt((d[0] * d[0] + d[1] * d[1]) + d[2] * d[2]) for d in p[1:] - p[:-1]]
    total = np.float32(-0.0)
    for length in seg:
        total = total + length

    def t_at(s):
        if len(p) < 2:
            return 0.0
        target = np.float32(s)
        target = np.float32(0) if target < 0 else total if target > total else target
        acc, k = np.float32(0), 0
        while k + 2 < len(p) and not target <= acc + seg[k]:
            acc, k = acc + seg[k], k + 1
        with np.errstate(divide="ignore", invalid="ignore"):
            local = (target - acc) / seg[k]
        if local < 0:
            local = np.float32(0)
        local = np.fmin(local, np.float32(1)) if seg[k] > np.float32(1.1920929e-7) else np.float32(0)
        return float((local + np.float32(k)) / np.float32(len(p) - 1))

    return float(total), t_at, [float(x) for x in np.cumsum(np.array(seg, dtype=np.float32), dtype=np.float32)]


def test_a_polyline_answers_as_the_walk_whatever_made_it():
    # Each way of making a polyline (points, a state, a motion, a trimmed or reversed piece)
    # gives one whose arc length and inverse are the walk over its own points, bit for bit.
    rng = np.random.default_rng(25)
    q = vd.Quat(0.1, 0.2, 0.3, 0.9)
    for _ in range(30):
        pts = rng.uniform(-3, 3, (int(rng.integers(2, 30)), 3))
        pts[rng.random(len(pts)) < 0.2] = pts[0]  # repeated points: segments of zero length
        line = vd.Polyline(pts)
        made = [line, vd.Polyline(__pickle_state__=line.__getnewargs_ex__()[1]["__pickle_state__"]),
                line.translated((0.5, -1, 2)), line.rotated_quat(q), line.scaled(2.5), line.subcurve(0.1, 0.8),
                line.reversed()]
        for c in made:
            total, t_at, ends = walk(ctrl(c))
            assert same(c.length(), total)
            for s in [-1.0, 0.0, *ends, *(e * 0.999 for e in ends), total * 1.5, NAN]:
                assert same(c.t_at_distance(s), t_at(s)), (s, ctrl(c))
                assert c.point_at_distance(s) == c.point(t_at(s))


@pytest.mark.parametrize("name", CURVES)
def test_nearest_against_dense_sampling(name):
    rng = np.random.default_rng(14)
    for _ in range(30):
        c = random_curve(name, rng)
        q = rng.uniform(-6, 6, 3)
        n = c.nearest(q)
        assert type(n) is vd.Nearest
        got = math.sqrt(n.dist_sq)
        # The answer is consistent in itself: its point is the curve's at t, at the distance given.
        assert np.allclose(vec(n.point), vec(c.point(n.t)), rtol=0, atol=1e-6 * scale_of(c))
        assert abs(n.dist_sq - float(np.sum((vec(n.point) - np.float32(q)) ** 2))) <= 1e-5 * (1 + n.dist_sq)
        assert c.distance_sq(q) == n.dist_sq and c.distance(q) == f32(math.sqrt(n.dist_sq))
        if name == "Polyline":
            assert abs(got - polyline_nearest(ctrl(c), np.float32(q))) <= 1e-5 * scale_of(c)
            continue
        ts, d = dense_distances(c, np.float32(q))
        # Nothing on the curve is nearer than the true least distance; where the distance along the
        # curve has one valley only, the search finds its floor.
        assert got >= d.min() - 1e-4 * scale_of(c)
        if len(local_minima(d)) == 1:
            assert got <= d.min() + 1e-4 * scale_of(c)
        # Wherever it lands, it is the bottom of a valley.
        for dt in (1e-3, -1e-3):
            t = min(max(n.t + dt, 0.0), 1.0)
            assert np.linalg.norm(jet(c, t)[0] - np.float32(q)) >= got - 1e-4 * scale_of(c)


def test_query_forms_give_equal_answers():
    c = vd.CubicBezier((0, 0, 0), (1, 2, 0), (2, -1, 0), (3, 0, 0))

    class Q:
        x, y, z = 1.5, 2, 0

    answers = [c.nearest(q) for q in ((1.5, 2, 0), [1.5, 2, 0], Q(), Vec3(1.5, 2, 0), np.array([1.5, 2, 0]))]
    assert len({repr(a) for a in answers}) == 1
    assert c.domain() is not c.domain()
    d = c.domain()
    assert type(d) is vd.Interval and d.min == 0.0 and d.max == 1.0
    a, b = c.endpoints()
    assert (a, b) == (c.point(0), c.point(1)) and a is not c.point(0)
    assert c.control_points() == c.points and c.control_points() is not c.control_points()


def test_nearest_distance_differs_from_the_double_root_only_in_the_last_bits():
    c = vd.Spline([(0, 0, 0), (1, 3, 0), (2, -1, 1), (4, 0, 0)])
    rng = np.random.default_rng(15)
    for _ in range(200):
        q = rng.uniform(-5, 5, 3)
        n = c.nearest(q)
        assert c.distance(q) == f32(math.sqrt(c.distance_sq(q)))
        assert n.distance() == math.sqrt(n.dist_sq)
        assert abs(c.distance(q) - n.distance()) <= 1e-7 * (1 + n.distance())


@pytest.mark.parametrize("cls", [vd.Polyline, vd.Spline])
def test_empty_and_one_point_curves(cls):
    empty = cls()
    for t in (0.5, -1, 7, NAN):
        for f in (empty.point, empty.point_clamped, empty.velocity, empty.acceleration, empty.tangent, empty.normal,
                  empty.binormal, empty.point_at_distance):
            assert f(t) == Vec3(0, 0, 0)
        assert empty.curvature(t) == 0 and empty.t_at_distance(t) == 0
        # The speed integral of a NaN range is NaN, even where the speed is zero throughout.
        assert empty.arc_length_to(t) == 0 or (math.isnan(t) and cls is vd.Spline)
    assert same(empty.length(), -0.0 if cls is vd.Polyline else 0.0)
    n = empty.nearest((1, 2, 3))
    assert n.t == 0 and n.point == Vec3(0, 0, 0) and n.dist_sq == INF
    assert empty.distance((1, 2, 3)) == INF and empty.distance_sq((1, 2, 3)) == INF
    assert empty.endpoints() == (Vec3(0, 0, 0), Vec3(0, 0, 0))
    assert empty.control_points() == [] and empty.__dict__ == {"points": []}

    one = cls([(1, 2, 3)])
    p = Vec3(1, 2, 3)
    for t in (0.5, -1, 7):
        assert one.point(t) == one.point_clamped(t) == one.point_at_distance(t) == p
        assert one.velocity(t) == one.acceleration(t) == one.tangent(t) == one.normal(t) == Vec3(0, 0, 0)
        assert one.curvature(t) == 0 and one.arc_length_to(t) == 0 and one.t_at_distance(t) == 0
    assert same(one.length(), -0.0 if cls is vd.Polyline else 0.0)
    n = one.nearest((1, 2, 5))
    assert n.t == 0 and n.point == p and n.dist_sq == 4 and one.distance((1, 2, 5)) == 2
    assert one.endpoints() == (p, p) and one.__dict__ == {"points": [p]}


def test_spline_of_a_nan_point_answers_without_failing():
    c = vd.Spline([(0, 0, 0), (NAN, 0, 0), (1, 0, 0)])
    assert math.isnan(c.length())
    assert isinstance(c.t_at_distance(0.5), float) and isinstance(c.point_at_distance(0.5), Vec3)
    q = vd.QuadraticBezier((0, 0, 0), (INF, 0, 0), (-INF, 0, 0))
    assert isinstance(q.t_at_distance(1), float)

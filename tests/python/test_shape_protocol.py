"""The uniform shape protocol: motions, bounds, approximate comparison, dataclass view and state.

Oracles: double-precision NumPy and SciPy rotations (with single-precision tolerances), the derived
fields read back through Python's own pickle, and hand-worked cases."""
import copy
import dataclasses
import math
import pickle
import random
import struct

import numpy as np
import pytest
from scipy.spatial.transform import Rotation

import _verodavi as vd
from _verodavi import Affine3, Mat3, Quat, Vec3
from shapeutil import INF, NAN, f32, f32s, same, same_seq, samples, xyz
from stateutil import copies, fields as record, state

NAMES = ["Sphere", "Capsule", "Cylinder", "Cuboid", "Plane", "ConvexPolygon", "ConvexPolytope", "Line", "Ray",
         "LineSegment"]
BOUNDED = ["Sphere", "Capsule", "Cylinder", "Cuboid", "ConvexPolygon", "ConvexPolytope", "LineSegment"]


# ---- the points that define a shape, in double precision, for the motion oracles --------------------

def key_points(shape):
    """The positions a motion moves as points, as an (N, 3) array."""
    r = record(shape)
    name = type(shape).__name__
    if name == "Sphere":
        return np.array([r["center"]])
    if name in ("Capsule", "Cylinder"):
        return np.array([r["p1"], np.add(r["p1"], r["dir"])])
    if name == "Cuboid":
        return np.array(shape.corners())
    if name in ("Line", "Ray"):
        return np.array([r["origin"], np.add(r["origin"], r["dir"])])
    if name == "LineSegment":
        return np.array([r["start"], r["end"]])
    if name == "ConvexPolygon":
        return np.array([r["center"]] + list(r["vertices_3d"]))
    if name == "ConvexPolytope":
        return np.array(r["vertices"])
    raise AssertionError(name)


def moved_sample(name):
    """A sample away from the origin, so that rotations move it."""
    s = samples()[name]
    return s if name == "Plane" else s.translated((0.5, -1.5, 2.0))


RNG_ROTATIONS = Rotation.random(6, random_state=3)


@pytest.mark.parametrize("name", [n for n in NAMES if n != "Plane"])
@pytest.mark.parametrize("k", range(6))
def test_rigid_motions_move_the_points_as_double_precision_does(name, k):
    shape = moved_sample(name)
    pts = key_points(shape)
    rot = RNG_ROTATIONS[k]
    m = rot.as_matrix()
    x, y, z, w = rot.as_quat()
    t = np.array([0.25, -3.0, 1.5])
    mat = Mat3.from_cols(*(Vec3(*m[:, i]) for i in range(3)))
    cases = [
        (shape.rotated_mat(mat), pts @ m.T),
        (shape.rotated_quat(Quat(x, y, z, w)), pts @ m.T),
        (shape.transformed(Affine3.from_mat3_translation(mat, Vec3(*t))), pts @ m.T + t),
        (shape.translated(t), pts + t),
    ]
    for moved, want in cases:
        assert type(moved) is type(shape)
        # A box's corners keep their order under a motion of its axes.
        assert np.allclose(key_points(moved), want, atol=2e-5)


def test_scaling_has_a_fixed_point_per_class():
    s = vd.Sphere((1, 2, 3), 1).scaled(2)
    assert xyz(s.center) == [1, 2, 3] and s.radius == 2
    c = vd.Capsule((1, 0, 0), (3, 0, 0), 0.5).scaled(3)
    assert xyz(c.p1) == [1, 0, 0] and xyz(c.p2) == [7, 0, 0] and c.radius == 1.5
    b = vd.Cuboid((1, 1, 1), np.eye(3), (1, 2, 3)).scaled(-1)
    assert xyz(b.center) == [1, 1, 1] and b.half_extents == [-1, -2, -3]
    assert vd.Sphere((0, 0, 0), 1).scaled(-1).radius == -1
    assert xyz(vd.Capsule((0, 0, 0), (1, 0, 0), 1).scaled(-1).p2) == [-1, 0, 0]
    seg = vd.LineSegment((1, 1, 1), (3, 1, 1)).scaled(0)
    assert xyz(seg.p1) == [1, 1, 1] and xyz(seg.p2) == [1, 1, 1]
    assert xyz(vd.Line((1, 0, 0), (0, 2, 0)).scaled(0.5).dir) == [0, 1, 0]
    p = vd.Plane((0, 0, 1), 1)
    assert p.translated((0, 0, 2)).d == 3 and p.scaled(2).d == 2 and xyz(p.scaled(2).normal) == [0, 0, 1]
    poly = samples()["ConvexPolytope"].translated((1, 0, 0))
    doubled = poly.scaled(2)
    assert xyz(doubled.obb().center) == [2, 0, 0] and doubled.obb().half_extents == [2, 2, 2]
    assert all(abs(c) <= 4 for v in doubled.vertices for c in v)
    g = vd.ConvexPolygon((1, 1, 1), (0, 0, 1), [[0, 0], [2, 0], [0, 2]]).scaled(0.5)
    assert xyz(g.center) == [1, 1, 1] and g.vertices_2d == [[0, 0], [1, 0], [0, 1]]
    assert record(g)["bounding_radius"] == 1.0  # rebuilt from the scaled frame vertices


def test_derived_fields_recomputed_or_carried_over():
    c = vd.Capsule((0, 0, 0), (0, 0, 2), 1)
    zero = record(c.scaled(0))
    assert zero["dir"] == (0, 0, 0) and zero["rdv"] == 0 and zero["z_aligned"] is True
    tilted = vd.Capsule((0, 0, 0), (1, 0, 0), 1)
    assert record(tilted.scaled(0))["z_aligned"] is False  # kept, not recomputed
    two = Mat3.from_diagonal(Vec3(2, 2, 2))
    assert record(c.rotated_mat(two))["dir"] == (0, 0, 4) and record(c.rotated_mat(two))["rdv"] == 0.25
    assert record(c.transformed(Affine3.from_mat3(two)))["rdv"] == 1 / 16
    assert record(tilted.rotated_quat((0, -math.sqrt(0.5), 0, math.sqrt(0.5))))["z_aligned"] is True
    assert record(vd.Cylinder((0, 0, 0), (0, 0, 2), 1).scaled(2))["rdv"] == 1 / 16
    box = vd.Cuboid((1, 0, 0), np.eye(3), (1, 1, 1))
    half = box.rotated_quat((0, 0, 1, 0))
    assert half.axes == [[-1, 0, 0], [0, -1, 0], [0, 0, 1]] and half.axis_aligned and xyz(half.center) == [-1, 0, 0]
    quarter = box.rotated_quat((0, 0, math.sqrt(0.5), math.sqrt(0.5)))
    assert not quarter.axis_aligned
    # The polytope's box moves with it; a quarter turn makes it unaligned.
    assert not samples()["ConvexPolytope"].rotated_mat(Mat3.from_rotation_z(math.pi / 2)).obb().axis_aligned


def test_quaternions_are_never_normalised():
    s = vd.Sphere((1, 0, 0), 1)
    assert xyz(s.rotated_quat((0, 0, 1, 0)).center) == [-1, 0, 0]
    assert xyz(s.rotated_mat(Mat3.from_cols(Vec3(-1, 0, 0), Vec3(0, -1, 0), Vec3(0, 0, 1))).center) == [-1, 0, 0]
    assert xyz(s.transformed(Affine3.from_mat3(Mat3.from_cols(Vec3(-1, 0, 0), Vec3(0, -1, 0), Vec3(0, 0, 1)))).center) \
        == [-1, 0, 0]
    assert xyz(s.rotated_quat((0, 0, 0, 2)).center) == [4, 0, 0]
    assert xyz(s.rotated_quat((0, 0, 0, 0)).center) == [0, 0, 0]


def test_plane_transform_moves_the_offset_along_the_moved_normal():
    p = vd.Plane((0, 0, 1), 1)
    q = p.transformed(Affine3.from_mat3_translation(Mat3.from_rotation_x(math.pi / 2), Vec3(0, 5, 0)))
    n = xyz(q.normal)
    assert np.allclose(n, [0, -1, 0], atol=1e-7)
    assert q.d == f32(f32(1) + f32(f32(n[0] * 0 + n[1] * 5) + n[2] * 0))


class XYZ:
    def __init__(self, v):
        self.x, self.y, self.z = v


def test_motion_arguments_take_every_form_and_name_themselves():
    s = vd.Sphere((0, 0, 0), 1)
    for offset in ([1, 2, 3], (1, 2, 3), Vec3(1, 2, 3), XYZ((1, 2, 3)), np.array([1.0, 2.0, 3.0])):
        assert xyz(s.translated(offset).center) == [1, 2, 3]
        assert xyz(s.translated(offset=offset).center) == [1, 2, 3]
    assert s.rotated_quat(quat=[0, 0, 0, 1]).center == Vec3(0, 0, 0)
    for call, exc, param in [
        (lambda: s.scaled("2"), TypeError, "factor"),
        (lambda: s.scaled(None), TypeError, "factor"),
        (lambda: s.translated([1, 2]), AttributeError, "offset"),
        (lambda: s.rotated_mat([1, 0, 0]), AttributeError, "mat"),
        (lambda: s.rotated_quat(5), AttributeError, "quat"),
        (lambda: s.transformed(Mat3.IDENTITY), AttributeError, "mat"),
        (lambda: s.abs_diff_eq(s, "x"), TypeError, "max_abs_diff"),
        (lambda: vd.Plane((0, 0, 1), 0).abs_diff_eq(5, 0.1), TypeError, "rhs"),
        (lambda: s.stretch(None), AttributeError, "translation"),
        (lambda: samples()["ConvexPolytope"].swept((0, 0, 1), None), TypeError, "plane_offset"),
    ]:
        with pytest.raises(exc) as e:
            call()
        assert e.value.__notes__ == [f"while processing '{param}'"]
    with pytest.raises(TypeError, match="unexpected keyword argument 'vector'"):
        s.translated(vector=(1, 2, 3))
    with pytest.raises(TypeError, match=r"missing 1 required positional argument: 'factor'"):
        s.scaled()


@pytest.mark.parametrize("name", NAMES)
def test_motions_leave_the_receiver_and_make_a_new_object(name):
    shape = samples()[name]
    before = state(shape)
    for moved in (shape.scaled(1), shape.translated((0, 0, 0)), shape.rotated_mat(Mat3.IDENTITY),
                  shape.rotated_quat(Quat.IDENTITY), shape.transformed(Affine3.IDENTITY)):
        assert moved is not shape and type(moved) is type(shape)
        assert moved.abs_diff_eq(shape, 0)  # a -0 may become 0 (x + 0, 1 * x), so not bit for bit
    away = moved_sample(name)
    for moved in (away.scaled(3), away.translated((1, 2, 3)), away.rotated_quat((1, 0, 0, 0))):
        assert state(moved) != state(away)
    assert state(shape) == before


# ---- bounds ------------------------------------------------------------------------------------------

def box_of(c):
    return xyz(c.center), c.axes, c.half_extents, c.axis_aligned


def test_bounds_of_hand_worked_shapes():
    s = vd.Sphere((1, 2, 3), 2)
    for b in (s.obb(), s.aabb()):
        assert box_of(b) == ([1, 2, 3], [[1, 0, 0], [0, 1, 0], [0, 0, 1]], [2, 2, 2], True)
    assert repr(s.broadphase()) == repr(s)
    c = vd.Capsule((0, 0, 0), (0, 0, 2), 1)
    assert box_of(c.obb()) == ([0, 0, 1], [[0, 0, 1], [0, 1, 0], [-1, 0, 0]], [2, 1, 1], False)
    y = vd.Cylinder((0, 0, 0), (0, 0, 2), 1)
    assert y.obb().half_extents == [1, 1, 1]
    for shape in (c, y):
        assert box_of(shape.aabb()) == ([0, 0, 1], [[1, 0, 0], [0, 1, 0], [0, 0, 1]], [1, 1, 2], True)
        assert repr(shape.broadphase()) == "Sphere(center: [0, 0, 1], radius: 2)"
    tiny = vd.Capsule((0, 0, 0), (1e-8, 0, 0), 0.5).obb()
    assert tiny.axes == [[1, 0, 0], [0, 1, 0], [0, 0, 1]] and tiny.half_extents == [0.5, 0.5, 0.5]
    seg = vd.LineSegment((1, 1, 1), (3, 1, 1))
    assert box_of(seg.obb()) == ([2, 1, 1], [[1, 0, 0], [0, 0, 1], [0, -1, 0]], [1, 0, 0], False)
    assert box_of(vd.LineSegment((1, 1, 1), (1, 1, 1)).obb()) == (
        [1, 1, 1], [[1, 0, 0], [0, 1, 0], [0, 0, 1]], [0, 0, 0], True)
    assert box_of(seg.aabb()) == ([2, 1, 1], [[1, 0, 0], [0, 1, 0], [0, 0, 1]], [1, 0, 0], True)
    r = vd.Cuboid((1, 2, 3), ((0.8, 0.6, 0), (-0.6, 0.8, 0), (0, 0, 1)), (1, 2, 3))
    a = r.aabb()
    assert xyz(a.center) == [1, 2, 3] and a.axis_aligned
    assert a.half_extents == f32s([f32(1 * f32(0.8)) + f32(2 * f32(0.6)), f32(1 * f32(0.6)) + f32(2 * f32(0.8)), 3])
    flagged = vd.Cuboid((0, 0, 0), ((-1, 0, 0), (0, 2, 0), (0, 0, 1)), (1, 1, 1))
    assert box_of(flagged.aabb()) == box_of(flagged)  # aligned: returned as it is
    g = vd.ConvexPolygon((0, 0, 5), (0, 0, 1), [[-1, -1], [1, -1], [1, 1], [-1, 1]])
    assert g.aabb().half_extents[2] == 0 and g.obb().half_extents[2] == 0
    assert g.obb().axes == [xyz(g.u_axis), xyz(g.v_axis), [0, 0, 1]]
    assert xyz(g.broadphase().center) == [0, 0, 5] and g.broadphase().radius == f32(2 ** 0.5)
    empty = vd.ConvexPolygon((1, 2, 3), (0, 0, 1), [])
    assert box_of(empty.aabb())[0] == [1, 2, 3] and empty.aabb().half_extents == [0, 0, 0]
    p = samples()["ConvexPolytope"]
    assert p.obb().half_extents == [1, 1, 1] and p.aabb().half_extents == [1, 1, 1]
    assert xyz(p.broadphase().center) == [0, 0, 0] and p.broadphase().radius == f32(3 ** 0.5)


def sample_points(shape, rng, n=200):
    """Points of the solid shape in double precision (the shape as its record says)."""
    name = type(shape).__name__
    r = record(shape)
    out = []
    for _ in range(n):
        u = [rng.uniform(-1, 1) for _ in range(3)]
        if name == "Sphere":
            d = np.array(u) / max(1.0, np.linalg.norm(u))
            out.append(np.array(r["center"]) + d * r["radius"])
        elif name in ("Capsule", "Cylinder"):
            axis = np.array(r["dir"])
            t = rng.uniform(0, 1)
            perp = np.cross(axis, np.array(u))
            nrm = np.linalg.norm(perp)
            off = perp / nrm * r["radius"] * rng.uniform(0, 1) if nrm > 0 else 0
            out.append(np.array(r["p1"]) + axis * t + off)
        elif name == "Cuboid":
            out.append(np.array(r["center"]) + sum(np.array(a) * h * c for a, h, c in zip(r["axes"], r["half_extents"], u)))
        elif name == "LineSegment":
            t = rng.uniform(0, 1)
            out.append(np.array(r["start"]) * (1 - t) + np.array(r["end"]) * t)
        elif name == "ConvexPolygon":
            vs = np.array(r["vertices_3d"])
            w = np.array([rng.random() for _ in vs])
            out.append(w @ vs / w.sum())
        elif name == "ConvexPolytope":
            vs = np.array(r["vertices"])
            w = np.array([rng.random() for _ in vs])
            out.append(w @ vs / w.sum())
    return out


def inside_box(box, p, tol):
    c = np.array(xyz(box.center))
    return all(abs(np.dot(np.array(a), p - c)) <= abs(h) + tol for a, h in zip(box.axes, box.half_extents))


@pytest.mark.parametrize("name", BOUNDED)
def test_bounds_enclose_the_shape_after_random_motions(name):
    rng = random.Random(name)
    for k in range(20):
        rot = Rotation.random(random_state=k)
        x, y, z, w = rot.as_quat()
        shape = samples()[name].scaled(rng.uniform(0.2, 3)).rotated_quat((x, y, z, w)).translated(
            [rng.uniform(-5, 5) for _ in range(3)])
        obb, aabb, ball = shape.obb(), shape.aabb(), shape.broadphase()
        assert aabb.axis_aligned
        for p in sample_points(shape, rng, 50):
            assert inside_box(obb, p, 1e-4) and inside_box(aabb, p, 1e-4)
            assert np.linalg.norm(p - np.array(xyz(ball.center))) <= ball.radius + 1e-4


# ---- approximate comparison ----------------------------------------------------------------------------

class DuckSphere:
    center = (1, 2, 3)
    radius = 0.5


def test_abs_diff_eq():
    s = vd.Sphere((1, 2, 3), 0.5)
    assert s.abs_diff_eq(s, 0) and s.abs_diff_eq(DuckSphere(), 0) and s.abs_diff_eq(rhs=DuckSphere(), max_abs_diff=0)
    assert not s.abs_diff_eq(s, -1) and not s.abs_diff_eq(s, NAN)
    assert s.abs_diff_eq(vd.Sphere((1, 2, 3.25), 0.5), 0.25) and not s.abs_diff_eq(vd.Sphere((1, 2, 3.25), 0.5), 0.2)
    assert not vd.Sphere((NAN, 0, 0), 1).abs_diff_eq(vd.Sphere((NAN, 0, 0), 1), 1)
    assert not vd.Sphere((INF, 0, 0), 1).abs_diff_eq(vd.Sphere((INF, 0, 0), 1), 1)
    cap = vd.Capsule((0, 0, 0), (1, 1, 1), 0.5)
    assert cap.abs_diff_eq(vd.Cylinder((0, 0, 0), (1, 1, 1), 0.5), 0)  # read through the capsule reader
    assert vd.Cylinder((0, 0, 0), (1, 1, 1), 0.5).abs_diff_eq(cap, 0)
    # rdv is not compared: a state with another rdv still compares equal.
    fields = record(cap)
    fields["rdv"] = 99.0
    assert cap.abs_diff_eq(vd.Capsule(__pickle_state__=pickle.dumps(fields, protocol=3)), 0)
    with pytest.raises(TypeError, match="^'int' object is not an instance of 'Plane'") as e:
        vd.Plane((0, 0, 1), 0).abs_diff_eq(5, 0)
    assert e.value.__notes__ == ["while processing 'rhs'"]
    with pytest.raises(TypeError, match="^'None' is not an instance of 'Line'"):
        vd.Line((0, 0, 0), (1, 0, 0)).abs_diff_eq(None, 0)
    with pytest.raises(AttributeError) as e:
        s.abs_diff_eq(object(), 0)
    assert e.value.__notes__ == ["while processing 'rhs'"]
    p = samples()["ConvexPolytope"]
    vs = p.vertices
    vs[0] = [vs[0][0] + 0.5, vs[0][1], vs[0][2]]
    other = vd.ConvexPolytope.with_obb([(tuple(n), d) for n, d in p.planes], vs, p.obb())
    assert not p.abs_diff_eq(other, 0.25) and p.abs_diff_eq(other, 0.5)
    shorter = vd.ConvexPolytope.with_obb([(tuple(n), d) for n, d in p.planes], vs[:-1], p.obb())
    assert not p.abs_diff_eq(shorter, 100)
    g = samples()["ConvexPolygon"]
    moved_world = record(g)
    moved_world["vertices_3d"] = [(9.0, 9.0, 9.0)] * len(moved_world["vertices_3d"])
    assert g.abs_diff_eq(vd.ConvexPolygon(__pickle_state__=pickle.dumps(moved_world, protocol=3)), 0)


@pytest.mark.parametrize("name", NAMES)
def test_every_shape_equals_itself_within_zero(name):
    shape = samples()[name]
    assert shape.abs_diff_eq(shape, 0.0) and shape.abs_diff_eq(copy.copy(shape), 0)
    assert not shape.abs_diff_eq(shape.translated((0, 0, 1)), 0.5)


# ---- dataclass view and state ----------------------------------------------------------------------------

@pytest.mark.parametrize("name", NAMES)
def test_dataclass_view(name):
    shape = samples()[name]
    fields = dataclasses.fields(shape)
    assert [f.name for f in fields] == list(type(shape).__dataclass_fields__)
    assert type(shape).__dataclass_fields__ is type(shape).__dataclass_fields__
    d = shape.__dict__
    d.clear()
    assert list(shape.__dict__) == [f.name for f in fields]


NAN_PAYLOAD = struct.unpack("<d", struct.pack("<Q", 0x7FFC000000000000))[0]
ODD_VALUES = [-0.0, NAN_PAYLOAD, INF, -INF, 1e-45, 3.4028234663852886e38]


@pytest.mark.parametrize("name", NAMES)
def test_state_keeps_every_bit(name):
    shape = samples()[name]
    fields = record(shape)
    rng = random.Random(name)

    def odd(v):
        if isinstance(v, bool):
            return v
        if isinstance(v, float):
            return rng.choice(ODD_VALUES)
        if isinstance(v, tuple):
            return tuple(odd(x) for x in v)
        if isinstance(v, list):
            return [odd(x) for x in v]
        if isinstance(v, dict):
            return {k: odd(x) for k, x in v.items()}
        return v

    for _ in range(5):
        weird = odd(fields)
        s = pickle.dumps(weird, protocol=3)
        obj = type(shape)(__pickle_state__=s)
        back = state(obj)
        assert state(type(shape)(__pickle_state__=back)) == back
        # Every float comes back with its single-precision bits (NaN payloads, -0), as Python's own
        # pickle reads them.
        flat_in = list(_floats(weird))
        flat_out = list(_floats(pickle.loads(back)))
        assert len(flat_in) == len(flat_out)
        for a, b in zip(flat_in, flat_out):
            assert struct.pack("<d", b) == struct.pack("<d", f32(a))
        assert all(state(other) == back for other in copies(obj))


def _floats(v):
    if isinstance(v, bool):
        return
    if isinstance(v, float):
        yield v
    elif isinstance(v, (tuple, list)):
        for x in v:
            yield from _floats(x)
    elif isinstance(v, dict):
        for x in v.values():
            yield from _floats(x)

"""collides over the 11 x 11 pair matrix, the any-shape conversion, the Shape enumeration and its
variant classes, and the sweeps (stretch, swept).

Oracles: shapes placed so that the answer is plain geometry (overlapping by a margin, or far apart),
brute force over sample points in double precision, and the symmetry of the matrix."""
import copy
import dataclasses
import math
import pickle
import random
import re

import numpy as np
import pytest

import _verodavi as vd
from _verodavi import Affine3, Mat3, Pointcloud, Shape, Vec3
from shapeutil import INF, NAN, cube, random_shape, xyz

KINDS = ["Sphere", "Capsule", "Cuboid", "Cylinder", "ConvexPolytope", "ConvexPolygon", "Line", "Ray", "LineSegment",
         "Plane", "Pointcloud"]
LINE_KINDS = {"Line", "Ray", "LineSegment"}


def near():
    """One shape of every kind, each holding a neighbourhood of the origin (or passing through it)."""
    return {
        "Sphere": vd.Sphere((0.1, 0, 0), 1),
        "Capsule": vd.Capsule((-1, 0.1, 0), (1, 0.2, 0), 0.5),
        "Cuboid": vd.Cuboid((0, 0, 0.1), ((0.8, 0.6, 0), (-0.6, 0.8, 0), (0, 0, 1)), (1, 1, 1)),
        "Cylinder": vd.Cylinder((0, -1, 0), (0, 1, 0.1), 0.5),
        "ConvexPolytope": cube(),
        "ConvexPolygon": vd.ConvexPolygon((0, 0, 0), (0, 0.1, 1), [[-1, -1], [1, -1], [1, 1], [-1, 1]]),
        "Line": vd.Line((0, 0, 0), (1, 0.1, 0)),
        "Ray": vd.Ray((0, 0, 0), (0.1, 1, 0)),
        "LineSegment": vd.LineSegment((0.05, 0.05, -1), (-0.05, -0.05, 1)),
        "Plane": vd.Plane((0, 0, -1), 0.5),  # z >= -0.5
        "Pointcloud": Pointcloud([[0, 0, 0], [0.1, 0.1, 0.1]], r_range=(0.0, 2.0), point_radius=0.05),
    }


def far(kind):
    """The near shape of `kind` moved 100 down: apart from every near shape, except that the moved
    plane (z >= -100.5) still holds them all."""
    return near()[kind].translated((0, 0, -100))


@pytest.mark.parametrize("a", KINDS)
@pytest.mark.parametrize("b", KINDS)
def test_every_cell_of_the_matrix(a, b):
    x, y = near()[a], near()[b]
    if a == b == "Pointcloud":
        for p, q in ((x, y), (x, far(b))):
            with pytest.raises(ValueError, match="^Pointcloud-Pointcloud collision is not supported$"):
                p.collides(q)
        return
    lines = a in LINE_KINDS and b in LINE_KINDS
    assert x.collides(y) is (not lines)
    assert y.collides(x) is (not lines)
    assert x.collides(far(b)) is (b == "Plane")
    assert far(b).collides(x) is (b == "Plane")
    # A variant object stands for the shape it holds.
    assert x.collides(getattr(Shape, b)(y)) is (not lines)


def test_plane_against_plane():
    up = vd.Plane((0, 0, 1), 0)
    assert up.collides(vd.Plane((0, 0, 1), -100))
    assert up.collides(vd.Plane((0, 0, -1), 0))  # they touch at z = 0
    assert not up.collides(vd.Plane((0, 0, -1), -1))  # opposed, with a gap
    assert not vd.Line((0, 0, 0), (1, 0, 0)).collides(vd.Line((0, 0, 0), (0, 1, 0)))
    assert not vd.Line((0, 0, 0), (1, 0, 0)).collides(vd.Line((0, 0, 0), (1, 0, 0)))


def test_contact_counts():
    assert vd.Sphere((0, 0, 0), 1).collides(vd.Sphere((2, 0, 0), 1))
    assert vd.Cuboid.from_aabb((0, 0, 0), (1, 1, 1)).collides(vd.Cuboid.from_aabb((1, 0, 0), (2, 1, 1)))
    assert vd.Sphere((0, 0, 0), 1).collides(vd.Plane((-1, 0, 0), 1))


def solid_dist(shape, p):
    """Distance from p to the solid shape, in double precision, from its record."""
    r = pickle.loads(shape.__getnewargs_ex__()[1]["__pickle_state__"])
    kind = type(shape).__name__
    p = np.array(p, dtype=float)
    if kind == "Sphere":
        return max(0.0, np.linalg.norm(p - r["center"]) - r["radius"])
    if kind in ("Capsule", "LineSegment"):
        a = np.array(r["p1"] if kind == "Capsule" else r["start"])
        d = np.array(r["dir"]) if kind == "Capsule" else np.array(r["end"]) - a
        t = np.clip(np.dot(p - a, d) / np.dot(d, d), 0, 1)
        return max(0.0, np.linalg.norm(a + t * d - p) - (r["radius"] if kind == "Capsule" else 0))
    if kind == "Cylinder":
        a, d = np.array(r["p1"]), np.array(r["dir"])
        t = np.dot(p - a, d) / np.dot(d, d)
        radial = np.linalg.norm(p - a - t * d)
        axial = max(0.0, -t, t - 1) * np.linalg.norm(d)
        return math.hypot(axial, max(0.0, radial - r["radius"]))
    if kind == "Cuboid":
        local = np.array(r["axes"]) @ (p - r["center"])
        return float(np.linalg.norm(np.maximum(np.abs(local) - r["half_extents"], 0)))
    raise AssertionError(kind)


@pytest.mark.parametrize("kind", ["Sphere", "Capsule", "Cylinder", "Cuboid", "LineSegment"])
def test_sphere_queries_against_double_precision_distance(kind):
    rng = random.Random(kind)
    checked = 0
    for _ in range(600):
        shape = random_shape(kind, rng)
        c = [rng.uniform(-5, 5) for _ in range(3)]
        r = rng.uniform(0.05, 1.5)
        gap = solid_dist(shape, c) - r
        if abs(gap) < 1e-3:
            continue  # too close to contact for single precision to be judged here
        checked += 1
        s = vd.Sphere(c, r)
        assert s.collides(shape) is bool(gap < 0) and shape.collides(s) is bool(gap < 0), (shape, s, gap)
    assert checked > 500


@pytest.mark.parametrize("a", ["Capsule", "Cylinder", "Cuboid", "LineSegment", "Sphere"])
@pytest.mark.parametrize("b", ["Capsule", "Cylinder", "Cuboid", "LineSegment", "Sphere"])
def test_random_pairs_are_symmetric_and_agree_with_sampled_contact(a, b):
    rng = random.Random(a + b)
    for _ in range(150):
        x, y = random_shape(a, rng), random_shape(b, rng)
        got = x.collides(y)
        assert y.collides(x) is got or a == b  # same-kind pairs compute with the receiver first
        # A point of x deep inside y (or the reverse) is a contact every test must see.
        for p in (xyz(x.broadphase().center), xyz(y.broadphase().center)):
            if solid_dist(x, p) == 0 and solid_dist(y, p) == 0 and a != "LineSegment" and b != "LineSegment":
                assert got


# ---- huge coordinates: a product that overflows never makes a contact ---------------------------------------

def near_at(kind, c, size, away=None):
    """The near shape of `kind` grown to `size` and moved to c. With `away` (a unit direction), the
    plane is turned to hold the shape's neighbourhood and nothing beyond size along `away`, and the
    line kinds run across `away`, so that neither reaches what lies far along it."""
    c = np.array(c, dtype=float)
    at = lambda p: tuple(c + size * np.array(p, dtype=float))
    if away is not None and kind == "Plane":
        return vd.Plane(tuple(away), float(np.dot(away, c)) + size)
    if away is not None and kind in ("Line", "Ray"):
        across = np.cross(away, (0.6, 0.0, 0.8) if abs(away[1]) > 0.5 else (0.0, 1.0, 0.0))
        return getattr(vd, kind)(tuple(c), tuple(across / np.linalg.norm(across)))
    if kind == "Sphere":
        return vd.Sphere(at((0.1, 0, 0)), size)
    if kind == "Capsule":
        return vd.Capsule(at((-1, 0.1, 0)), at((1, 0.2, 0)), 0.5 * size)
    if kind == "Cuboid":
        return vd.Cuboid(at((0, 0, 0.1)), ((0.8, 0.6, 0), (-0.6, 0.8, 0), (0, 0, 1)), (size, size, size))
    if kind == "Cylinder":
        return vd.Cylinder(at((0, -1, 0)), at((0, 1, 0.1)), 0.5 * size)
    if kind == "ConvexPolytope":
        return cube(size).translated(tuple(c))
    if kind == "ConvexPolygon":
        return vd.ConvexPolygon(tuple(c), (0, 0.1, 1), [[-size, -size], [size, -size], [size, size], [-size, size]])
    if kind in ("Line", "Ray"):
        return getattr(vd, kind)(tuple(c), (1, 0.1, 0) if kind == "Line" else (0.1, 1, 0))
    if kind == "LineSegment":
        return vd.LineSegment(at((0.05, 0.05, -1)), at((-0.05, -0.05, 1)))
    if kind == "Plane":
        return vd.Plane((0, 0, -1), 0.5 * size - c[2])  # z >= c.z - size / 2
    if kind == "Pointcloud":
        return Pointcloud([list(c), list(at((0.1, 0.1, 0.1)))], r_range=(0.0, 2.0 * size), point_radius=0.05 * size)
    raise AssertionError(kind)


# Coordinates from 1e12 to 1e38; sizes a tenth of them up to 1e18, whose squares single precision
# still holds. From about 2^31 on, a product of two squares (the rim test's k^2 and 4 R^2 p, a wall's
# quadratic, the square of a cross product of two edges) overflows.
HUGE = [1e12, 1e15, 1e18, 1e20, 1e25, 1e30, 1e35, 1e38]


def size_at(scale):
    return min(scale / 10, 1e18)


def both_ways(x, y):
    """x against y by both pair tests, and by a scene holding either one where the other can ask it."""
    got = [x.collides(y), y.collides(x)]
    got += [vd.Collider.from_any(x).collides(y)] if not isinstance(y, Pointcloud) else []
    got += [vd.Collider.from_any(y).collides(x)] if not isinstance(x, Pointcloud) else []
    return got


@pytest.mark.parametrize("scale", HUGE)
@pytest.mark.parametrize("a", KINDS)
@pytest.mark.parametrize("b", KINDS)
def test_far_pairs_at_huge_coordinates_never_touch(a, b, scale):
    if a == b == "Pointcloud":
        return
    rng = random.Random(f"{a} {b} {scale}")
    for _ in range(4):
        # On either side of the origin, from 1.4 to 2 times the scale apart.
        u = np.array([rng.gauss(0, 1) for _ in range(3)])
        v = u / np.linalg.norm(u) + np.array([rng.uniform(-0.3, 0.3) for _ in range(3)])
        ca, cb = scale * u / np.linalg.norm(u), -scale * v / np.linalg.norm(v)
        away = (cb - ca) / np.linalg.norm(cb - ca)
        x, y = near_at(a, ca, size_at(scale), away), near_at(b, cb, size_at(scale), -away)
        assert not any(both_ways(x, y)), (x, y)


@pytest.mark.parametrize("scale", HUGE[:4])
@pytest.mark.parametrize("a", KINDS)
@pytest.mark.parametrize("b", KINDS)
def test_pairs_that_overlap_at_huge_coordinates_touch(a, b, scale):
    if a == b == "Pointcloud" or (a in LINE_KINDS and b in LINE_KINDS):
        return
    c = scale * np.array([0.6, -0.48, 0.64])
    x, y = near_at(a, c, size_at(scale)), near_at(b, c, size_at(scale))
    assert all(both_ways(x, y)), (x, y)


def around_a_cylinder(where, scale):
    """A cylinder of radius R and length 2R at coordinates of `scale` (R a tenth of them, up to
    1e18), and a sphere of radius R / 4 placed as `where` says: inside, over the wall, over a cap, at
    the rim, or just missing the rim or the wall. Each row says whether they touch."""
    big_r = size_at(scale)
    c = scale * np.array([0.36, 0.48, -0.8])
    axis = np.array([0.0, 0.6, 0.8])
    out = np.array([1.0, 0.0, 0.0])  # across the axis
    r = 0.25 * big_r
    centre = {
        "inside": c + axis * big_r,
        "over the wall": c + axis * big_r + out * (big_r + 0.5 * r),
        "over a cap": c + axis * (2 * big_r + 0.5 * r) + out * 0.5 * big_r,
        "at the rim": c + axis * (2 * big_r + 0.6 * r) + out * (big_r + 0.6 * r),
        "just past the rim": c + axis * (2 * big_r + 0.75 * r) + out * (big_r + 0.75 * r),
        "just past the wall": c + axis * big_r + out * (big_r + 1.05 * r),
    }[where]
    return vd.Cylinder(tuple(c), tuple(c + 2 * big_r * axis), big_r), vd.Sphere(tuple(centre), r)


CYLINDER_ROWS = [("inside", True), ("over the wall", True), ("over a cap", True), ("at the rim", True),
                 ("just past the rim", False), ("just past the wall", False)]


@pytest.mark.parametrize("scale", [1.0, 2.0 ** 30, 2.0 ** 32] + HUGE[:4])
@pytest.mark.parametrize("where, touches", CYLINDER_ROWS, ids=[r[0] for r in CYLINDER_ROWS])
def test_a_sphere_about_a_cylinder_at_huge_coordinates(where, touches, scale):
    """The sphere, the same sphere as the end of a capsule, and a segment through its centre across
    the axis's direction, against the cylinder: beside the rim, where the rim test squares products
    of squares, as much as anywhere else."""
    cylinder, sphere = around_a_cylinder(where, scale)
    assert both_ways(cylinder, sphere) == [touches] * 4
    ball = vd.Capsule(xyz(sphere.center), xyz(sphere.center), sphere.radius)
    assert both_ways(cylinder, ball) == [touches] * 4

# ---- the any-shape conversion ------------------------------------------------------------------------------

class Duck:
    def __init__(self, **attrs):
        self.__dict__.update(attrs)


def test_duck_typed_shapes_follow_the_reader_order():
    s = vd.Sphere((0, 0, 0), 1)
    # center and radius make a sphere, even with p1 and p2 too.
    both = Duck(center=(5, 0, 0), radius=1, p1=(0, 0, 0), p2=(1, 0, 0))
    assert not s.collides(both)
    assert s.collides(Duck(center=(1.5, 0, 0), radius=0.5))
    assert s.collides(Duck(center=(0, 0, 0), radius=0.5, half_extents=(1, 1, 1), axes=((1, 0, 0),) * 3))
    # center, half_extents and axes make a box.
    assert s.collides(Duck(center=(1.5, 0, 0), half_extents=(1, 1, 1), axes=((1, 0, 0), (0, 1, 0), (0, 0, 1))))
    assert not s.collides(Duck(center=(2.5, 0, 0), half_extents=(1, 1, 1), axes=((1, 0, 0), (0, 1, 0), (0, 0, 1))))


def test_conversion_failures():
    s = vd.Sphere((0, 0, 0), 1)
    for bad in (5, "abc", None, Duck(center=(0, 0, 0)), Duck(half_extents=[1, 1, 1], center=(0, 0, 0), axes=()),
                Vec3(0, 0, 0), [0, 0, 0]):
        with pytest.raises(TypeError) as e:
            s.collides(bad)
        assert str(e.value) == "expected a Shape (Sphere, Cuboid, Cylinder, etc.)"
        assert e.value.__notes__ == ["while processing 'other'"]
    with pytest.raises(TypeError, match="while processing 'other'"):
        s.collides(other=5)

    class Interrupting:
        @property
        def center(self):
            raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        s.collides(Interrupting())


class Tracing:
    """An object with the attributes given that notes every attribute read of it, in order."""

    def __init__(self, **attrs):
        object.__setattr__(self, "log", ([], attrs))

    def __getattribute__(self, name):
        reads, attrs = object.__getattribute__(self, "log")
        reads.append(name)
        if name in attrs:
            return attrs[name]
        raise AttributeError(name)


AXES = ((1, 0, 0), (0, 1, 0), (0, 0, 1))


@pytest.mark.parametrize("attrs, reads, hit", [
    ({}, ["center", "p1", "center", "p1"], None),
    ({"center": (0, 0, 0)}, ["center", "radius", "p1", "center", "half_extents", "p1"], None),
    ({"center": "abc", "radius": 1}, ["center", "p1", "center", "p1"], None),
    ({"p1": (0, 0, 0), "p2": (1, 0, 0), "radius": 0.5}, ["center", "p1", "p2", "radius"], True),
    ({"center": (0, 0, 0), "half_extents": (1, 1, 1), "axes": AXES},
     ["center", "radius", "p1", "center", "half_extents", "axes"], True),
    ({"center": (0, 0, 0), "half_extents": (1, 1, 1), "p1": (0, 0, 0), "p2": (1, 0, 0)},
     ["center", "radius", "p1", "p2", "radius", "center", "half_extents", "axes", "p1", "p2", "radius"], None),
])
def test_the_readers_tried_read_their_attributes_in_order(attrs, reads, hit):
    """Each reader reads its attributes in its order and stops at the first it cannot read, whether
    the attribute is absent or its value does not convert; the readers are tried in their order."""
    duck = Tracing(**attrs)
    s = vd.Sphere((0, 0, 0), 1)
    if hit is None:
        with pytest.raises(TypeError, match=r"expected a Shape \(Sphere"):
            s.collides(duck)
    else:
        assert s.collides(duck) is hit
    assert object.__getattribute__(duck, "log")[0] == reads


def test_a_cylinder_object_stays_a_cylinder():
    # Its flat end does not reach the sphere the capsule of the same fields reaches.
    y = vd.Cylinder((0, 0, 0), (2, 0, 0), 1)
    probe = vd.Sphere((2.5, 0.7, 0), 0.1)
    assert not probe.collides(y)
    assert probe.collides(vd.Capsule((0, 0, 0), (2, 0, 0), 1))
    assert probe.collides(Duck(p1=(0, 0, 0), p2=(2, 0, 0), radius=1))


# ---- the Shape enumeration ---------------------------------------------------------------------------------

def test_shape_and_its_variant_classes():
    with pytest.raises(TypeError):
        Shape()
    assert Shape.__doc__ is None
    assert [k for k in vars(Shape) if not k.startswith("_")] == KINDS
    for kind in KINDS:
        v = getattr(Shape, kind)
        assert issubclass(v, Shape) and v.__name__ == kind and v.__qualname__ == f"Shape.{kind}"
        assert v.__module__ == "_verodavi" and v.__text_signature__ == "(_0)" and v.__match_args__ == ("_0",)
        assert getattr(Shape, kind) is v
        with pytest.raises(TypeError):
            type("Sub", (v,), {})
    assert Shape.__dataclass_fields__ == {}

    class Mine(Shape):
        pass

    assert issubclass(Mine, Shape)


def test_variant_objects_read_like_one_element_tuples():
    sphere = vd.Sphere((0, 0, 0), 1)
    x = Shape.Sphere(sphere)
    first = x._0
    assert type(first) is vd.Sphere and repr(first) == repr(sphere) and x._0 is not first
    assert len(x) == 1 and repr(x[0]) == repr(sphere) and [repr(y) for y in x] == [repr(sphere)]
    with pytest.raises(IndexError, match="^tuple index out of range$"):
        x[1]
    with pytest.raises(OverflowError) as e:
        x[-1]
    assert e.value.__notes__ == ["while processing 'idx'"]
    with pytest.raises(TypeError) as e:
        x["0"]
    assert e.value.__notes__ == ["while processing 'idx'"]
    match x:
        case Shape.Sphere(s):
            assert repr(s) == repr(sphere)
        case _:
            raise AssertionError("no match")
    assert x.__dict__ == {} and x.__dict__ is not x.__dict__
    assert dataclasses.fields(x) == ()
    assert repr(Shape.Sphere(_0=Duck(center=(1, 2, 3), radius=4))._0) == "Sphere(center: [1, 2, 3], radius: 4)"
    with pytest.raises(TypeError, match="^'Duck' object is not an instance of 'Plane'") as e:
        Shape.Plane(Duck(normal=(0, 0, 1), d=0))
    assert e.value.__notes__ == ["while processing '_0'"]
    with pytest.raises(TypeError, match="^'None' is not an instance of 'Pointcloud'"):
        Shape.Pointcloud(None)
    with pytest.raises(AttributeError) as e:
        Shape.Capsule(5)
    assert e.value.__notes__ == ["while processing '_0'"]
    with pytest.raises(TypeError, match="missing 1 required positional argument: '_0'"):
        Shape.Sphere()


@pytest.mark.parametrize("kind", KINDS)
def test_variant_objects_are_named_by_their_path_in_the_module(kind):
    x = getattr(Shape, kind)(near()[kind])
    path = f"_verodavi.Shape.{kind}"
    with pytest.raises(AttributeError, match=f"^'{path}' object has no attribute 'nothing'$"):
        x.nothing
    with pytest.raises(TypeError, match=re.escape(f"unsupported operand type(s) for +: '{path}' and 'int'")):
        x + 1
    assert repr(type(x)) == f"<class '{path}'>"


@pytest.mark.parametrize("kind", KINDS)
def test_variant_objects_pickle_and_copy(kind):
    shape = near()[kind]
    x = getattr(Shape, kind)(shape)
    want = shape.__getnewargs_ex__()
    for proto in range(2, 6):
        data = pickle.dumps(x, proto)
        assert b"Shape" in data
        y = pickle.loads(data)
        assert type(y) is type(x) and y._0.__getnewargs_ex__() == want
    for y in (copy.copy(x), copy.deepcopy(x)):
        assert type(y) is type(x) and y._0.__getnewargs_ex__() == want


# ---- sweeps ------------------------------------------------------------------------------------------------

def kinds_of(pieces):
    return [type(p).__qualname__ for p in pieces]


def test_stretch_results_and_their_order():
    s = vd.Sphere((0, 0, 0), 1)
    assert kinds_of(s.stretch((0, 0, 0))) == ["Shape.Sphere"]
    [cap] = s.stretch((1, 0, 0))
    assert type(cap) is Shape.Capsule and repr(cap._0) == "Capsule(p1: [0, 0, 0], p2: [1, 0, 0], radius: 1)"
    pieces = vd.Capsule((0, 0, 0), (1, 0, 0), 0.5).stretch((0, 2, 0))
    assert kinds_of(pieces) == ["Shape.Capsule"] * 4 + ["Shape.ConvexPolytope"]
    ends = [(xyz(p._0.p1), xyz(p._0.p2)) for p in pieces[:4]]
    assert ends == [([0, 0, 0], [1, 0, 0]), ([0, 2, 0], [1, 2, 0]), ([0, 0, 0], [0, 2, 0]), ([1, 0, 0], [1, 2, 0])]
    assert kinds_of(vd.Capsule((0, 0, 0), (1, 0, 0), 0.5).stretch((3, 0, 0))) == ["Shape.Capsule"]
    assert kinds_of(vd.Cylinder((0, 0, 0), (1, 0, 0), 0.5).stretch((0, 2, 0))) == ["Shape.Capsule"] * 4 + [
        "Shape.ConvexPolytope"]
    assert kinds_of(vd.Cylinder((0, 0, 0), (1, 0, 0), 0.5).stretch((2, 0, 0))) == ["Shape.Cylinder"]
    box = vd.Cuboid((0, 0, 0), np.eye(3), (1, 1, 1))
    assert kinds_of(box.stretch((0, 0, 0))) in (["Shape.Cuboid"], ["Shape.ConvexPolytope"])
    assert kinds_of(box.stretch((1, 2, 3))) == ["Shape.ConvexPolytope"]
    p = vd.Plane((0, 0, 1), 0)
    assert p.stretch((0, 0, -2))[0]._0.d == 0 and p.stretch((0, 0, 2))[0]._0.d == 2
    g = near()["ConvexPolygon"]
    assert kinds_of(g.stretch((0, 0, 1))) == ["Shape.ConvexPolytope"]
    assert kinds_of(vd.ConvexPolygon((0, 0, 0), (0, 0, 1), [[0, 0], [1, 0], [0, 1]]).stretch((1, 1, 0))) == [
        "Shape.ConvexPolygon"]
    assert kinds_of(near()["ConvexPolytope"].stretch((1, 0, 0))) == ["Shape.ConvexPolytope"]
    for kind in ("Line", "Ray", "LineSegment"):
        shape = vd.Line((0, 0, 0), (1, 0, 0)) if kind == "Line" else getattr(vd, kind)((0, 0, 0), (1, 0, 0))
        assert kinds_of(shape.stretch((2, 0, 0))) == [f"Shape.{kind}"]
        assert kinds_of(shape.stretch((0, 2, 0))) == ["Shape.ConvexPolygon"]
    # Beyond the float range: infinity, no error.
    assert kinds_of(vd.Capsule((0, 0, 0), (1, 0, 0), 0.5).stretch((0, 1e39, 0)))[-1] == "Shape.ConvexPolytope"
    assert kinds_of(s.stretch((1e39, 0, 0))) == ["Shape.Sphere"]


# The sweeps' guards through the binding: each translation is narrowed before the sweep, and a
# written result that holds comes back as one piece of the receiver's kind, placed as written in
# single precision; one that loses a point is mended and holds it.
F32 = np.float32


def written_axial_end(p1, p2, t):
    """p1 + ((p2 + t) - p1), each step rounded to single precision as the written sweep rounds it."""
    p1, p2, t = (np.array(v, dtype=F32) for v in (p1, p2, t))
    return tuple(float(x) for x in p1 + ((p2 + t) - p1))


@pytest.mark.parametrize("make, t", [
    (lambda: vd.Capsule((-1, 0, 0), (1, 0, 0), 1), (1e-3, 1e-9, 0)),
    (lambda: vd.Cylinder((-1, 0, 0), (1, 0, 0), 1), (1e-3, 1e-9, 0)),
    (lambda: vd.Cylinder((1000, 0, 0), (1000, 0, 0), 0.5), (1e-6, 0, 0)),
])
def test_a_sweep_that_holds_comes_back_as_written(make, t):
    shape = make()
    [piece] = shape.stretch(t)
    assert type(piece._0) is type(shape)
    assert tuple(piece._0.p1) == tuple(shape.p1) and piece._0.radius == shape.radius
    assert tuple(piece._0.p2) == written_axial_end(shape.p1, shape.p2, t)


# Written results that hold where the origin lies inside the shape or the move is far below the
# shape's size: each comes back as written, and adds nothing the moved shape never reaches.
@pytest.mark.parametrize("shape, t, outside", [
    # 1 mm along the axis with 1e-8 across; the point is 0.15 beyond the moved cap
    (vd.Cylinder((0.1, 0.05, -0.5), (0.1, 0.05, 0.5), 0.3), (1e-8, 0, -1e-3), (0.1, 0.05, -0.65)),
    # a link through the origin's neighbourhood moved 1e-19, mostly across its axis
    (vd.Capsule((-41.553, 0.00729, -0.01507), (38.1999, 0.00729, -0.01507), 0.18723), (1.8e-20, 3.7e-20, 6.5e-20),
     (-41.553 - 0.19, 0.00729, -0.01507)),
])
def test_a_sweep_around_the_origin_that_holds_comes_back_as_written(shape, t, outside):
    [piece] = shape.stretch(t)
    assert type(piece._0) is type(shape)
    p1, p2, tf = (np.array(v, dtype=F32) for v in (shape.p1, shape.p2, t))
    forward = np.dot(p2 - p1, tf) >= 0
    start, end = (p1, p2 + tf) if forward else (p1 + tf, p2)
    assert tuple(piece._0.p1) == tuple(float(x) for x in start)
    assert tuple(piece._0.p2) == tuple(float(x) for x in start + (end - start))
    assert not piece._0.collides(vd.Sphere(outside, 0))
    assert not vd.Collider.from_any(shape).try_stretch_d(t).collides(vd.Sphere(outside, 0))


def test_a_link_stepped_across_keeps_its_path_edges_within_its_path():
    # A 0.1 mm step across the axis: the path edges are read as balls at their starts; the moved ball
    # strays from the balls at both places by a sliver, so the pieces reach no further than the path.
    link = vd.Capsule((0.3, 0.1, 0.2), (0.6, 0.1, 0.2), 0.05)
    pieces = link.stretch((0, 1e-4, 0))
    assert len(pieces) == 5
    beyond = vd.Sphere((0.24998, 0.10005, 0.2), 0)
    assert not any(p._0.collides(beyond) for p in pieces)
    assert not vd.Collider.from_any(link).try_stretch_d((0, 1e-4, 0)).collides(beyond)


@pytest.mark.parametrize("shape, t, lost", [
    (vd.Sphere((-1, 0, 0), 1), (1e-7, 0, 0), (1e-7, 0, 0)),
    (vd.Capsule((0, 0, 0), (1, 0, 0), 1e-4), (0, 2e-4, 0), (-1e-4, 1e-4, 0)),
    (vd.LineSegment((1, 2, 3), (1, 2, 3)), (1e-4, 0, 0), (1.0001, 2, 3)),
    (vd.ConvexPolygon((0, 0, 0), (0, 0, 1), [[0, 0], [0.01, 0], [0, 0.01]]), (0.001, 0, 9e-7), (0.001, 0, 9e-7)),
    (vd.Cylinder((0, 0, 0), (1e-4, 0, 0), 1e30), (0.28, 0, 0), (-5e29, 0, 0)),
])
def test_a_sweep_that_loses_a_point_is_mended_to_hold_it(shape, t, lost):
    pieces = shape.stretch(t)
    ball = vd.Sphere(lost, 2.0**-20 * (math.dist(lost, (0, 0, 0)) + math.dist(t, (0, 0, 0))))
    assert any(p._0.collides(ball) for p in pieces)
    # Through a scene, the same pieces.
    assert vd.Collider.from_any(shape).try_stretch_d(t).collides(ball)


def points_of(shape, rng, n):
    """Points of the solid shape (lines and rays: of a stretch of them), in double precision."""
    kind = type(shape).__name__
    r = pickle.loads(shape.__getnewargs_ex__()[1]["__pickle_state__"])
    out = []
    for _ in range(n):
        u = np.array([rng.uniform(-1, 1) for _ in range(3)])
        if kind == "Sphere":
            out.append(np.array(r["center"]) + u / max(1, np.linalg.norm(u)) * r["radius"] * 0.99)
        elif kind in ("Capsule", "Cylinder"):
            d = np.array(r["dir"])
            perp = np.cross(d, u)
            perp = perp / np.linalg.norm(perp) * r["radius"] * rng.uniform(0, 0.99)
            out.append(np.array(r["p1"]) + d * rng.uniform(0, 1) + perp)
        elif kind == "Cuboid":
            out.append(np.array(r["center"]) + (np.array(r["half_extents"]) * u * 0.99) @ np.array(r["axes"]))
        elif kind in ("Line", "Ray"):
            t = rng.uniform(-10 if kind == "Line" else 0, 10)
            out.append(np.array(r["origin"]) + np.array(r["dir"]) * t)
        elif kind == "LineSegment":
            t = rng.uniform(0, 1)
            out.append(np.array(r["start"]) * (1 - t) + np.array(r["end"]) * t)
        elif kind in ("ConvexPolygon", "ConvexPolytope"):
            vs = np.array(r["vertices_3d" if kind == "ConvexPolygon" else "vertices"])
            w = np.array([rng.random() for _ in vs])
            out.append(w @ vs / w.sum())
        elif kind == "Plane":
            n = np.array(r["normal"])
            q = u * 5
            out.append(q - n * (np.dot(n, q) - r["d"] + rng.uniform(0, 3)) / np.dot(n, n))
    return out


@pytest.mark.parametrize("kind", [k for k in KINDS if k != "Pointcloud"])
def test_stretch_holds_the_shape_along_its_way(kind):
    rng = random.Random(kind)
    for k in range(8):
        q = np.array([rng.gauss(0, 1) for _ in range(4)])
        shape = near()[kind].rotated_quat(q / np.linalg.norm(q))
        t = [rng.uniform(-3, 3) for _ in range(3)]
        pieces = shape.stretch(t)
        for s in (0.0, 0.3, 0.5, 1.0):
            for p in points_of(shape, rng, 25):
                q = p + s * np.array(t)
                ball = vd.Sphere(q, 1e-3)
                assert any(piece._0.collides(ball) for piece in pieces), (kind, t, s, q)
                assert any(ball.collides(piece) for piece in pieces)


PENTAGON = [[1, 0], [0.31, 0.95], [-0.81, 0.59], [-0.81, -0.59], [0.31, -0.95]]


def own_points(shape):
    """The shape's corners and a middle point (a line kind's origin and a point either side of it)."""
    r = pickle.loads(shape.__getnewargs_ex__()[1]["__pickle_state__"])
    if "vertices_3d" in r:
        return [np.array(v) for v in r["vertices_3d"]]
    if "start" in r:
        a, b = np.array(r["start"]), np.array(r["end"])
        return [a, (a + b) / 2, b]
    o, d = np.array(r["origin"]), np.array(r["dir"])
    return [o, o + d] + ([o - d] if isinstance(shape, vd.Line) else [])


def expect_sweep_holds(shape, t):
    pieces = shape.stretch(t)
    scene = vd.Collider.from_any(shape).try_stretch_d(t)
    for p in own_points(shape):
        for s in (0.0, 0.5, 1.0):
            ball = vd.Sphere(p + s * np.array(t), 1e-4)
            assert any(piece._0.collides(ball) for piece in pieces), (shape, t, s, p)
            assert scene.collides(ball), (shape, t, s, p)


# Translations nearly along a segment's, line's or ray's direction, or along a polygon's edge, where
# the single-precision cross product cancels: the strip or the prism still holds the shape.
@pytest.mark.parametrize("shape, t", [
    (vd.LineSegment((-0.9478767, 1.7839982, -0.8901005), (-2.6000958, 3.7734743, 0.5657381)),
     (-2.9666767, 3.572257, 2.614068)),
    (vd.Ray((1.5854963, -1.1846828, -1.1121403), (0.6107206, -1.3145158, -1.4261947)),
     (0.88165992, -1.89768434, -2.05891585)),
    (vd.Line((-1.6769079, -0.410124, -1.5607754), (-0.9586573, 1.4583224, 0.878342)),
     (-1.3791288137435913, 2.0979580879211426, 1.2635926008224487)),
    (vd.ConvexPolygon((-0.32, -0.8, -1.25), (-0.15, 0.37, 0.92), PENTAGON),
     (-0.9376811385154724, 1.3297557830810547, -0.6876785159111023)),
])
def test_sweeps_nearly_along_the_shape_hold_it(shape, t):
    expect_sweep_holds(shape, t)


@pytest.mark.parametrize("kind", ["LineSegment", "Line", "Ray", "ConvexPolygon"])
def test_random_sweeps_nearly_along_the_shape_hold_it(kind):
    rng = np.random.default_rng(len(kind))
    for _ in range(100):
        o = rng.uniform(-2, 2, 3)
        if kind == "ConvexPolygon":
            normal = rng.normal(size=3)
            shape = vd.ConvexPolygon(o, normal / np.linalg.norm(normal), PENTAGON)
            v = own_points(shape)
            k = rng.integers(len(v))
            along = v[(k + 1) % len(v)] - v[k]
        else:
            along = rng.normal(size=3) * rng.uniform(0.3, 2)
            shape = vd.LineSegment(o, o + along) if kind == "LineSegment" else getattr(vd, kind)(o, along)
        along = along / np.linalg.norm(along)
        across = np.cross(along, rng.normal(size=3))
        size = rng.uniform(0.3, 3) * rng.choice([-1, 1])
        t = along * size + across / np.linalg.norm(across) * abs(size) * 10 ** rng.uniform(-7, -3)
        expect_sweep_holds(shape, tuple(t))


def expect_far_point_held(shape, t, k):
    """The line's point k times its direction out, at the start and on the moved line, is held by the
    pieces and by the swept scene, to rounding: a sphere of radius 2^-18 (1 + |p| + |t|) touches them."""
    r = pickle.loads(shape.__getnewargs_ex__()[1]["__pickle_state__"])
    o, d, t32 = (np.array(r["origin"]), np.array(r["dir"]), np.array(t, dtype=np.float32))
    moved = (o.astype(np.float32) + t32).astype(np.float64) - o
    pieces = shape.stretch(t)
    scene = vd.Collider.from_any(shape).try_stretch_d(t)
    for s in (0.0, 1.0):
        p = o + d * k + moved * s
        ball = vd.Sphere(p, 2.0 ** -18 * (1 + np.linalg.norm(p) + np.linalg.norm(t32)))
        assert any(piece._0.collides(ball) for piece in pieces), (shape, t, k, s)
        assert scene.collides(ball), (shape, t, k, s)


# The swept line lies on its strip's long edges, which run 1e12 out.
@pytest.mark.parametrize("kind, k", [("Line", 1000), ("Line", -1000), ("Ray", 1000)])
def test_swept_lines_hold_themselves_far_out(kind, k):
    expect_far_point_held(getattr(vd, kind)((0.1, 0.2, 0.3), (1 / 3, 2 / 3, 2 / 3)), (0.25, 0.5, -1), k)


@pytest.mark.parametrize("kind", ["Line", "Ray"])
def test_random_swept_lines_hold_themselves_far_out(kind):
    rng = np.random.default_rng(7 + len(kind))
    for _ in range(100):
        direction = rng.normal(size=3)
        shape = getattr(vd, kind)(rng.uniform(-1, 1, 3) * 10 ** rng.uniform(-1, 4),
                                  direction / np.linalg.norm(direction) * 10 ** rng.uniform(-1, 1))
        t = rng.normal(size=3)
        t = tuple(t / np.linalg.norm(t) * 10 ** rng.uniform(-3, 1.5))
        for _ in range(4):
            expect_far_point_held(shape, t, 10 ** rng.uniform(0, 6) * (rng.choice([-1, 1]) if kind == "Line" else 1))


# ---- every sweep holds its own shape, as the pair tests see it ------------------------------------------

EPS = 1.1920929e-7  # a squared axis length at most this makes a capsule or cylinder its ball at p1


def held_points(shape):
    """Points of the shape as the pair tests see it, each with what it may be missed by beyond rounding
    (at a cylinder's rim, the 5e-4 * radius the pair tests allow there)."""
    r = pickle.loads(shape.__getnewargs_ex__()[1]["__pickle_state__"])
    axes = [np.array(a) for a in ((1, 0, 0), (0, 1, 0), (0, 0, 1))]
    if "vertices_3d" in r:
        v = [np.array(x) for x in r["vertices_3d"]]
        return [(x, 0) for x in v + [sum(v) / len(v)]]
    if "start" in r:
        a, b = np.array(r["start"]), np.array(r["end"])
        return [(a, 0)] if np.dot(b - a, b - a) <= EPS else [(a, 0), ((a + b) / 2, 0), (b, 0)]
    if "origin" in r:
        o, d = np.array(r["origin"]), np.array(r["dir"])
        u = d / np.linalg.norm(d)
        ks = (-3, -0.5, 0, 0.5, 3) if isinstance(shape, vd.Line) else (0, 0.5, 3)
        return [(o + u * k, 0) for k in ks]
    if "p1" in r:
        p1, d, radius = np.array(r["p1"]), np.array(r["dir"]), r["radius"]
        if np.dot(d, d) <= EPS:
            return [(p1 + e * radius * k, 0) for e in axes for k in (-1, 1)]
        u = d / np.linalg.norm(d)
        w = np.cross(u, axes[int(np.argmin(np.abs(u)))])
        w = w / np.linalg.norm(w)
        rim = 5e-4 * radius if isinstance(shape, vd.Cylinder) else 0
        v = np.cross(u, w)
        out = [(end + (w * math.cos(a) + v * math.sin(a)) * radius, rim) for end in (p1, p1 + d)
               for a in np.arange(8) * math.pi / 4]
        if isinstance(shape, vd.Capsule):
            out += [(p1 - u * radius, 0), (p1 + d + u * radius, 0)]
        return out
    c = np.array(r["center"])
    if "half_extents" in r:
        a, h = np.array(r["axes"]), np.array(r["half_extents"])
        return [(c, 0)] + [(c + (h * np.array(signs)) @ a, 0) for signs in np.ndindex(2, 2, 2) for signs in
                           [[2 * x - 1 for x in signs]]]
    return [(c + e * r["radius"] * k, 0) for e in axes for k in (-1, 1)]


def expect_holds_own_points(shape, t):
    """Every point of the shape, at the start, at the end and between, lies within rounding of the pieces
    of `stretch` and of the scene that `try_stretch_d` makes."""
    pieces = shape.stretch(t)
    scene = vd.Collider.from_any(shape).try_stretch_d(t)
    td = np.array(t, dtype=np.float32).astype(float)
    for p, slack in held_points(shape):
        for s in (0.0, 0.25, 0.5, 1.0):
            q = p + s * td
            ball = vd.Sphere(q, 2.0 ** -18 * (1 + np.linalg.norm(q) + np.linalg.norm(td)) + slack)
            assert any(piece._0.collides(ball) for piece in pieces), (shape, t, s, q)
            assert scene.collides(ball), (shape, t, s, q)


def unit(v):
    return tuple(np.array(v) / np.linalg.norm(v))


SQUARE_FROM_ITS_SIDE = [[-1e-7, -1], [2, -1], [2, 1], [-1e-7, 1]]
TILTED = (-0.8710725, 0.4700106, -0.1425577)


# One case per way the written formulas lost the shape.
@pytest.mark.parametrize("shape, t", [
    # a side plane through an edge 1e-5 long, tilted by the vertices' rounding
    (vd.ConvexPolygon((0.5, -1, 2), unit((1, 2, 3)), [(math.cos(a), math.sin(a)) for a in (0, 1e-5, 2, 3, 4, 5)]),
     (-0.95159364, 0.01553453, 0.30696622)),
    # the frame origin within rounding of a side: that side's plane turned inwards
    (vd.ConvexPolygon((3, 0.25, 4), TILTED, SQUARE_FROM_ITS_SIDE), (1, 2, -0.5)),
    (vd.ConvexPolygon((3, 0.25, 4), TILTED, SQUARE_FROM_ITS_SIDE), (-2, 0.5, 1)),
    # near-duplicate vertices moved 2e-7 in the plane: a reflex micro-edge in the hull
    (vd.ConvexPolygon((-1.51122797, 0.187327549, 1.30439973), (0.653520525, 0.576741815, 0.490183413),
                      [[0.886960387, 0.461845547], [-1, -0.000179868381], [-0.251089841, -0.967963815],
                       [0.886960506, 0.461845607]]),
     (-1.10255669e-07, -3.61445771e-08, 1.89521771e-07)),
    # short axes counted as parallel to a t across them
    (vd.Cylinder((0, 0, 0), (3e-3, 0, 0), 1), (0, 3e-3, 0)),
    (vd.LineSegment((0, 0, 0), (3e-3, 0, 0)), (0, 3e-3, 0)),
    (vd.Capsule((0, 0, 0), (3e-3, 0, 0), 0.01), (0, 3e-3, 0)),
    # a cylinder that is a ball to the pair tests, cut in half by the extended cylinder
    (vd.Cylinder((0, 0, 0), (0, 0, 1e-4), 1), (0, 0, 1)),
    # far out, the rounding of the extended axis tilts the caps of a fat, short cylinder
    (vd.Cylinder((9662.26465, -7969.76611, 9531.3125), (9662.25781, -7969.82129, 9531.22852), 49.8079491),
     (-0.00439100247, -0.0354416594, -0.0539465994)),
    # a line's shape does not depend on |dir|
    (vd.Line((0, 0, 0), (1e-3, 0, 0)), (0, 9e-3, 0)),
    (vd.Ray((0, 0, 0), (1e-3, 0, 0)), (0, 9e-3, 0)),
    # moved less than the pair tests see of an axis
    (vd.Sphere((1, 2, 3), 0.5), (2e-4, 0, 0)),
    (vd.Capsule((1, 2, 3), (1, 2, 3), 0.5), (0, 1e-4, 1e-4)),
])
def test_sweeps_hold_the_shape_they_were_made_from(shape, t):
    expect_holds_own_points(shape, t)


def random_sweep(rng, kind):
    """A shape of the kind, well-formed or near-degenerate, and a translation of a random class."""
    place = rng.uniform(-2, 2, 3) * (10 ** rng.uniform(2, 4) if rng.random() < 0.2 else 1)
    form = rng.choice(["general", "short", "zero", "ball"])
    direction = rng.normal(size=3)
    direction /= np.linalg.norm(direction)
    length = {"general": rng.uniform(0.05, 2), "short": 10 ** rng.uniform(-3.4, -2), "zero": 0,
              "ball": 10 ** rng.uniform(-6, -3.6)}[form]
    radius = 10 ** rng.uniform(-3, 0.3)
    along = [direction]
    if kind == "Sphere":
        shape = vd.Sphere(place, radius)
    elif kind in ("Capsule", "Cylinder"):
        shape = getattr(vd, kind)(place, place + direction * length, radius)
    elif kind == "Cuboid":
        q = rng.normal(size=4)
        shape = vd.Cuboid(place, ((1, 0, 0), (0, 1, 0), (0, 0, 1)), rng.uniform(0.01, 2, 3)).rotated_quat(
            q / np.linalg.norm(q))
        shape = vd.Cuboid(place, shape.axes, shape.half_extents)
        along = [np.array(a) for a in shape.axes]
    elif kind == "ConvexPolygon":
        eps = 10 ** rng.uniform(-6, -3)
        outline = {"general": PENTAGON, "short": [(math.cos(a), math.sin(a)) for a in (0, eps, 2, 3, 4, 5)],
                   "zero": [(0, -1), (1, -1), (1 + eps, -1 + eps * 1e-2), (1, 1), (0, 1)],
                   "ball": [[rng.uniform(-1e-7, 1e-7), -1], [2, -1], [2, 1], [rng.uniform(-1e-7, 1e-7), 1]]}[form]
        shape = vd.ConvexPolygon(place, direction, outline)
        v = [p for p, _ in held_points(shape)][:-1]
        along = [v[(k + 1) % len(v)] - v[k] for k in range(len(v))] + [np.array(shape.normal)]
    else:
        if form in ("zero", "ball"):  # a point to the pair tests, stays so
            length = rng.uniform(0.3, 2)
        d = direction * length
        shape = vd.LineSegment(place, place + d) if kind == "LineSegment" else getattr(vd, kind)(place, d)
    axis = along[rng.integers(len(along))]
    axis = axis / np.linalg.norm(axis) if np.linalg.norm(axis) > 0 else direction
    across = np.cross(axis, rng.normal(size=3))
    across /= np.linalg.norm(across)
    size = 10 ** rng.uniform(-3, 1.5) * rng.choice([-1, 1])
    t = {
        "general": rng.normal(size=3) * abs(size),
        "tiny": rng.normal(size=3) * 10 ** rng.uniform(-9, -4),
        "axis": np.eye(3)[rng.integers(3)] * size,
        "along": np.array(np.float32(axis) * np.float32(size), dtype=float),
        "nearly parallel": (axis + across * 10 ** rng.uniform(-9, -3)) * size,
        "nearly perpendicular": (across + axis * 10 ** rng.uniform(-9, -3)) * size,
    }[rng.choice(["general", "tiny", "axis", "along", "nearly parallel", "nearly perpendicular"])]
    return shape, tuple(float(x) for x in t)


@pytest.mark.parametrize("kind", ["Sphere", "Capsule", "Cylinder", "Cuboid", "ConvexPolygon", "Line", "Ray",
                                  "LineSegment"])
def test_random_sweeps_hold_the_shape_they_were_made_from(kind):
    rng = np.random.default_rng(30 + len(kind))
    for _ in range(150):
        shape, t = random_sweep(rng, kind)
        expect_holds_own_points(shape, t)


def test_swept_moves_the_planes_inwards():
    p = near()["ConvexPolytope"]
    [piece] = p.stretch((1, 2, 0))
    plain = p.swept((1, 2, 0))
    assert plain.__getnewargs_ex__() == piece._0.__getnewargs_ex__()
    inner = p.swept(translation=(1, 2, 0), plane_offset=0.1)
    assert [d for _, d in inner.planes] == [np.float32(np.float32(d) - np.float32(0.1)) for _, d in plain.planes]
    assert inner.vertices == plain.vertices
    assert type(p.swept((0, 0, 0), -1)) is vd.ConvexPolytope


# ---- degenerate motions stay safe to query -------------------------------------------------------------

SINGULAR = Mat3.from_cols(Vec3(1, 0, 0), Vec3(2, 0, 0), Vec3(0, 0, 0))
BAD_MOTIONS = [
    lambda s: s.scaled(0), lambda s: s.scaled(NAN), lambda s: s.scaled(INF), lambda s: s.scaled(-1e39),
    lambda s: s.rotated_mat(SINGULAR), lambda s: s.rotated_mat(Mat3.NAN), lambda s: s.rotated_quat((0, 0, 0, 0)),
    lambda s: s.rotated_quat((NAN, 0, 0, 1)), lambda s: s.translated((INF, -INF, NAN)),
    lambda s: s.transformed(Affine3.from_mat3_translation(SINGULAR, Vec3(1e39, 0, 0))),
]


@pytest.mark.parametrize("kind", [k for k in KINDS if k != "Pointcloud"])
def test_degenerate_motions_give_shapes_that_still_answer(kind):
    others = list(near().values())
    for motion in BAD_MOTIONS:
        shape = motion(near()[kind])
        for other in others:
            if isinstance(other, Pointcloud):
                assert shape.collides(other) in (True, False)
                continue
            assert shape.collides(other) in (True, False)
            assert other.collides(shape) in (True, False)
        for t in ((1, 2, 3), (0, 0, 0), (NAN, 0, 0), (1e39, 0, 0)):
            for piece in shape.stretch(t):
                assert piece._0.collides(vd.Sphere((0, 0, 0), 1)) in (True, False)
        if kind in ("Sphere", "Capsule", "Cylinder", "Cuboid", "ConvexPolygon", "ConvexPolytope", "LineSegment"):
            shape.obb(), shape.aabb(), shape.broadphase()


@pytest.mark.parametrize("vertices", [[], [[0, 0]], [[0, 0], [1, 1]], [[0, 0], [1, 1], [2, 2]], [[0, 0]] * 3,
                                      [[0, 0], [0, 1], [1, 0]], [[NAN, 0], [1, 0], [0, 1]]])
def test_degenerate_polygons_answer(vertices):
    for normal in ((0, 0, 1), (0, 0, 0), (NAN, 0, 1)):
        g = vd.ConvexPolygon((0, 0, 0), normal, vertices)
        for other in near().values():
            assert g.collides(other) in (True, False)
            assert other.collides(g) in (True, False)
        for piece in g.stretch((0, 0, 1)) + g.stretch((1, 0, 0)):
            assert piece._0.collides(vd.Sphere((0, 0, 0), 1)) in (True, False)


@pytest.mark.parametrize("planes, vertices", [
    ([], []), ([((0, 0, 0), 1.0)], [[0, 0, 0]]), ([((0, 0, 0), -1.0)], []), ([((NAN, 0, 1), 1.0)], [[0, 0, NAN]]),
    ([((1, 0, 0), 1.0)], [[0, 0, 0]] * 3),
])
def test_degenerate_polytopes_answer(planes, vertices):
    p = vd.ConvexPolytope(planes, vertices)
    for other in near().values():
        assert p.collides(other) in (True, False)
        assert other.collides(p) in (True, False)
    for piece in p.stretch((1, 0, 0)) + [vd.Shape.ConvexPolytope(p.swept((0, 1, 0), 0.5))]:
        assert piece._0.collides(vd.Sphere((0, 0, 0), 1)) in (True, False)


# ---- point clouds -------------------------------------------------------------------------------------------

def test_cloud_queries_follow_its_motions_against_brute_force():
    rng = np.random.default_rng(4)
    pts = rng.uniform(-1, 1, size=(300, 3))
    cloud = Pointcloud.from_list(pts.tolist(), 0.02)
    r32 = np.float32(pts).astype(float)
    m = Mat3.from_rotation_z(0.7)
    mm = np.array(m.to_cols_array_2d()).T
    placements = [
        (cloud, r32),
        (cloud.translated((1, 0, 0)), r32 + [1, 0, 0]),
        (cloud.rotated_mat(m), r32 @ mm.T),
        (cloud.translated((0, 2, 0)).rotated_mat(m), (r32 + [0, 2, 0]) @ mm.T),
        (cloud.transformed(Affine3.from_mat3_translation(m, Vec3(0, 0, 3))), r32 @ mm.T + [0, 0, 3]),
    ]
    qrng = random.Random(8)
    for moved, world in placements:
        for _ in range(150):
            c = np.array([qrng.uniform(-3, 3) for _ in range(3)])
            r = qrng.uniform(0.01, 0.5)
            d = np.min(np.linalg.norm(world - c, axis=1)) - (r + 0.02)
            if abs(d) < 1e-4:
                continue
            s = vd.Sphere(c, r)
            assert s.collides(moved) is bool(d <= 0)
            assert moved.collides(s) is bool(d <= 0)
            seg = vd.LineSegment(c, c + [0.5, 0, 0])
            seg_d = min(np.linalg.norm(world - (c + [t, 0, 0]), axis=1).min() for t in np.linspace(0, 0.5, 51))
            if seg_d > 0.04:
                assert not moved.collides(seg)

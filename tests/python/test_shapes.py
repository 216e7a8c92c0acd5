"""The shape classes: construction, conversions and their notes, narrowing, text, properties,
immutability, and their pickle state."""
import copy
import pickle
import random

import numpy as np
import pytest

import _verodavi as vd
from _verodavi import Mat3, Vec3
from shapeutil import INF, NAN, f32, f32_bits, f32s, same, same_seq, samples, xyz
from stateutil import copies_keep_state, fuzz_state_reader

NAMES = ["Sphere", "Capsule", "Cylinder", "Cuboid", "Plane", "ConvexPolygon", "ConvexPolytope", "Line", "Ray",
         "LineSegment"]


class XYZ:
    def __init__(self, x, y, z):
        self.x, self.y, self.z = x, y, z


# Per class: its text signature, the error of a missing argument, its dataclass fields and the members
# it has besides them and the shared ones.
CLASS_TABLE = {
    "Sphere": ("(center=None, radius=0.0, *, __pickle_state__=None)", "Sphere requires center argument",
               ["center", "radius"], []),
    "Capsule": ("(p1=None, p2=None, radius=0.0, *, __pickle_state__=None)", "Capsule requires p1, p2 arguments",
                ["p1", "p2", "radius"], ["length", "bounding_sphere", "closest_point_to", "from_center_orientation"]),
    "Cylinder": ("(p1=None, p2=None, radius=0.0, *, __pickle_state__=None)", "Cylinder requires p1, p2 arguments",
                 ["p1", "p2", "radius"],
                 ["length", "bounding_sphere", "from_center_orientation", "point_dist_sq", "contains_point",
                  "center_orientation"]),
    "Cuboid": ("(center=None, axes=None, half_extents=None, *, __pickle_state__=None)",
               "Cuboid requires center, axes, half_extents arguments", ["center", "axes", "half_extents"],
               ["orientation", "full_extents", "axis_aligned", "contains_point", "point_dist_sq",
                "bounding_sphere_radius", "corners", "from_aabb", "from_center_size_orientation"]),
    "Plane": ("(normal=None, d=0.0, *, __pickle_state__=None)", "Plane requires normal argument", ["normal", "d"],
              ["from_point_normal"]),
    "ConvexPolygon": ("(center=None, normal=None, vertices_2d=None, *, __pickle_state__=None)",
                      "ConvexPolygon requires center, normal, vertices_2d arguments",
                      ["center", "normal", "u_axis", "v_axis", "vertices_2d"], ["with_axes"]),
    "ConvexPolytope": ("(planes=None, vertices=None, *, __pickle_state__=None)",
                       "ConvexPolytope requires planes, vertices arguments", ["planes", "vertices"],
                       ["obb", "with_obb", "swept"]),
    "Line": ("(origin=None, dir=None, *, __pickle_state__=None)", "Line requires origin, dir arguments",
             ["origin", "dir"], ["from_points"]),
    "Ray": ("(origin=None, dir=None, *, __pickle_state__=None)", "Ray requires origin, dir arguments",
            ["origin", "dir"], []),
    "LineSegment": ("(p1=None, p2=None, *, __pickle_state__=None)", "LineSegment requires p1, p2 arguments",
                    ["p1", "p2"], ["bounding_sphere"]),
}

SHARED_MEMBERS = {"__dataclass_fields__", "__dict__", "__getnewargs_ex__", "__module__", "scaled", "translated",
                  "rotated_mat", "rotated_quat", "transformed", "abs_diff_eq", "collides", "stretch"}
BOUNDED = {"obb", "aabb", "broadphase"}


@pytest.mark.parametrize("name", NAMES)
def test_class_shape(name):
    cls = getattr(vd, name)
    signature, _, fields, members = CLASS_TABLE[name]
    assert cls.__module__ == "_verodavi" and cls.__qualname__ == name
    assert cls.__text_signature__ == signature
    bounds = set() if name in ("Plane", "Line", "Ray") else BOUNDED
    # copyreg caches __slotnames__ on a class once one of its objects has been pickled.
    assert set(dir(cls)) - set(dir(object)) - {"__slotnames__"} == SHARED_MEMBERS | bounds | set(fields) | set(members)
    assert list(cls.__dataclass_fields__) == fields
    obj = samples()[name]
    d = obj.__dict__
    assert list(d) == fields and d is not obj.__dict__
    for f in fields:
        assert repr(d[f]) == repr(getattr(obj, f))
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})


@pytest.mark.parametrize("name", NAMES)
def test_objects_are_immutable(name):
    obj = samples()[name]
    before = repr(obj.__getnewargs_ex__())
    for f in CLASS_TABLE[name][2]:
        with pytest.raises(AttributeError):
            setattr(obj, f, 1.0)
    with pytest.raises(AttributeError):
        obj.anything = 1
    # Changing what a property returned changes nothing.
    for f in CLASS_TABLE[name][2]:
        v = getattr(obj, f)
        if isinstance(v, list):
            v.clear()
    assert repr(obj.__getnewargs_ex__()) == before


@pytest.mark.parametrize("name", NAMES)
def test_missing_arguments(name):
    cls = getattr(vd, name)
    message = CLASS_TABLE[name][1]
    with pytest.raises(ValueError) as e:
        cls()
    assert str(e.value) == message and not hasattr(e.value, "__notes__")
    # None counts as missing for every parameter that defaults to None.
    first = CLASS_TABLE[name][0][1:].split("=")[0]
    with pytest.raises(ValueError, match=f"^{message}$"):
        cls(**{first: None})


@pytest.mark.parametrize("center", [(1, 2, 3), [1, 2, 3], Vec3(1, 2, 3), np.array([1.0, 2.0, 3.0]), XYZ(1, 2, 3),
                                    (1, 2, np.float32(3))])
def test_vector_parameters_take_every_form(center):
    assert repr(vd.Sphere(center, 0.5)) == "Sphere(center: [1, 2, 3], radius: 0.5)"
    assert repr(vd.Sphere(radius=0.5, center=center)) == "Sphere(center: [1, 2, 3], radius: 0.5)"


def test_constructors_from_their_parameters():
    assert repr(vd.Sphere((1, 2, 3))) == "Sphere(center: [1, 2, 3], radius: 0)"
    c = vd.Capsule((0, 0, 0), (0, 0, 2), 0.5)
    assert repr(c) == "Capsule(p1: [0, 0, 0], p2: [0, 0, 2], radius: 0.5)"
    assert xyz(c.p2) == [0, 0, 2] and c.length() == 2
    assert repr(vd.Cylinder((0, 0, 0), (1, 2, 3))) == "Cylinder(p1: [0, 0, 0], p2: [1, 2, 3], radius: 0)"
    b = vd.Cuboid((0, 0, 0), ((1, 0, 0), (0, 1, 0), (0, 0, 1)), np.array([1.0, 2.0, 3.0]))
    assert repr(b) == "Cuboid(center: [0, 0, 0], half_extents: [1, 2, 3])"
    assert b.axis_aligned and b.axes == [[1, 0, 0], [0, 1, 0], [0, 0, 1]]
    assert b.half_extents == [1, 2, 3] and b.full_extents == [2, 4, 6]
    assert vd.Cuboid((0, 0, 0), np.eye(3), (1, -1, 1)).half_extents == [1, -1, 1]  # sign unchecked
    assert not vd.Cuboid((0, 0, 0), [[1, 0, 0], [0, 1, 1e-30], [0, 0, 1]], [1, 1, 1]).axis_aligned
    assert vd.Cuboid((0, 0, 0), [[1, 0, 0], [0, 1, -0.0], [0, 0, 1]], [1, 1, 1]).axis_aligned
    assert repr(vd.Plane((0, 0, 2))) == "Plane(normal: [0, 0, 2], d: 0)"
    assert repr(vd.Line((1, 1, 1), (0, 0, 2))) == "Line(origin: [1, 1, 1], dir: [0, 0, 2])"
    assert repr(vd.Ray((1, 1, 1), (0, 0, -2))) == "Ray(origin: [1, 1, 1], dir: [0, 0, -2])"
    s = vd.LineSegment((0, 0, 0), (2, 0, 0))
    assert repr(s) == "LineSegment(start: [0, 0, 0], end: [2, 0, 0])"
    assert xyz(s.p1) == [0, 0, 0] and xyz(s.p2) == [2, 0, 0]
    assert s.bounding_sphere() == (Vec3(1, 0, 0), 1.0)
    g = vd.ConvexPolygon((0, 0, 0), (0, 0, 1), [[0, 0], [0, 1], [1, 0]])
    assert repr(g) == "ConvexPolygon(center: [0, 0, 0], normal: [0, 0, 1], vertices: 3)"
    assert g.vertices_2d == [[1, 0], [0, 1], [0, 0]]  # clockwise given, counter-clockwise kept
    assert xyz(g.u_axis) == [-1, 0, 0] and xyz(g.v_axis) == [0, 1, 0]
    assert vd.ConvexPolygon((0, 0, 0), (0, 0, 1), np.array([[0, 0], [1, 0], [0, 1]])).vertices_2d == [
        [0, 0], [1, 0], [0, 1]]
    p = vd.ConvexPolytope([((0, 0, 1), 1.0)], [[0, 0, 0]])
    assert repr(p) == "ConvexPolytope(planes: 1, vertices: 1)"
    assert p.planes == [([0.0, 0.0, 1.0], 1.0)] and p.vertices == [[0, 0, 0]]
    assert repr(p.obb()) == "Cuboid(center: [0, 0, 0], half_extents: [0, 0, 0])"
    empty = vd.ConvexPolytope([], [])
    assert empty.planes == [] and empty.vertices == [] and empty.obb().half_extents == [0, 0, 0]
    assert vd.ConvexPolytope(planes=(((1, 0, 0), 2),), vertices=np.zeros((2, 3))).vertices == [[0, 0, 0]] * 2


STR = "Can't extract `str` to `Vec`"

# (constructor call, exception type, message start, parameter named in the note)
CONVERSION_FAILURES = [
    (lambda: vd.Sphere("abc", 1), AttributeError, "'str' object has no attribute 'x'", "center"),
    (lambda: vd.Sphere((1, 2), 1), AttributeError, "'tuple' object has no attribute 'x'", "center"),
    (lambda: vd.Sphere((1, 2, 3), None), TypeError, "must be real number, not NoneType", "radius"),
    (lambda: vd.Sphere((1, 2, 3), "1"), TypeError, "must be real number, not str", "radius"),
    (lambda: vd.Sphere("bad", "bad"), AttributeError, "'str' object has no attribute 'x'", "center"),
    (lambda: vd.Capsule((0, 0, 0), 5), AttributeError, "'int' object has no attribute 'x'", "p2"),
    (lambda: vd.Cylinder((0, 0, 0), (0, 0, 1), [1]), TypeError, "must be real number, not list", "radius"),
    (lambda: vd.Cuboid((0, 0, 0), [[1, 0, 0], [0, 1], [0, 0, 1]], [1, 1, 1]), ValueError,
     "expected a sequence of length 3 (got 2)", "axes"),
    (lambda: vd.Cuboid((0, 0, 0), [[1, 0, 0]] * 2, [1, 1, 1]), ValueError, "expected a sequence of length 3 (got 2)",
     "axes"),
    (lambda: vd.Cuboid((0, 0, 0), np.eye(3), 1.0), TypeError, "'float' object is not an instance of 'Sequence'",
     "half_extents"),
    (lambda: vd.Plane((0, 0, 1), d=None), TypeError, "must be real number, not NoneType", "d"),
    (lambda: vd.ConvexPolygon((0, 0, 0), (0, 0, 1), "abc"), TypeError, STR, "vertices_2d"),
    (lambda: vd.ConvexPolygon((0, 0, 0), (0, 0, 1), [[0, 0], [1, 0, 0]]), ValueError,
     "expected a sequence of length 2 (got 3)", "vertices_2d"),
    (lambda: vd.ConvexPolygon((0, 0, 0), (0, 0, 1), 7), TypeError, "'int' object is not an instance of 'Sequence'",
     "vertices_2d"),
    (lambda: vd.ConvexPolytope([[[0, 0, 1], 1.0]], []), TypeError, "'list' object is not an instance of 'tuple'",
     "planes"),
    (lambda: vd.ConvexPolytope([((0, 0, 1), 1.0, 2)], []), ValueError,
     "expected tuple of length 2, but got tuple of length 3", "planes"),
    (lambda: vd.ConvexPolytope([((0, 1), 1.0)], []), ValueError, "expected a sequence of length 3 (got 2)", "planes"),
    (lambda: vd.ConvexPolytope([], "xyz"), TypeError, STR, "vertices"),
    (lambda: vd.ConvexPolytope([], [[0, 0, 0], [0, "a", 0]]), TypeError, "must be real number, not str", "vertices"),
    (lambda: vd.Line((0, 0, 0), dir=object()), AttributeError, "'object' object has no attribute 'x'", "dir"),
    (lambda: vd.LineSegment(p1=1), AttributeError, "'int' object has no attribute 'x'", "p1"),
    (lambda: vd.Sphere((1, 2, 3), __pickle_state__="x"), TypeError, STR, "__pickle_state__"),
]


@pytest.mark.parametrize("call, exc, message, param", CONVERSION_FAILURES)
def test_conversion_failures_name_their_parameter(call, exc, message, param):
    with pytest.raises(exc) as e:
        call()
    assert str(e.value).startswith(message)
    assert e.value.__notes__ == [f"while processing '{param}'"]


def test_argument_parsing_errors():
    with pytest.raises(TypeError, match=r"Sphere.__new__\(\) takes from 0 to 2 positional arguments but 3 were given"):
        vd.Sphere((0, 0, 0), 1, 2)
    with pytest.raises(TypeError, match=r"unexpected keyword argument 'centre'"):
        vd.Sphere(centre=(0, 0, 0))


# ---- narrowing ---------------------------------------------------------------------------------------

# Values whose single-precision rounding is not what a double would keep.
ROUNDING = [0.1, 1 / 3, 2 / 3, 1e-40, 1e-46, 3.4028235677973362e38, 3.4028235677973366e38, 1e39, -1e39,
            16777217.0, 1.0000000596046448, -0.0, 123456789.123]


@pytest.mark.parametrize("x", ROUNDING)
def test_every_input_is_narrowed_on_its_own(x):
    s = vd.Sphere((x, 1, x), x)
    assert same_seq(xyz(s.center), [f32(x), 1, f32(x)]) and same(s.radius, f32(x))
    c = vd.Capsule((x, 0, 0), (0, x, 0), x)
    # p2 is p1 + (f32(p2) - f32(p1)), each step in single precision.
    d = f32(f32(0) - f32(x))
    assert same_seq(xyz(c.p2), [f32(f32(x) + d), f32(0.0 + f32(f32(x) - 0.0)), 0])
    b = vd.Cuboid((x, x, x), [[x, 0, 0], [0, 1, 0], [0, 0, 1]], [x, 1, x])
    assert same_seq(b.axes[0], [f32(x), 0, 0]) and same_seq(b.half_extents, [f32(x), 1, f32(x)])
    assert same_seq(b.full_extents, [2 * f32(x), 2, 2 * f32(x)])  # doubled in double precision
    assert same(vd.Plane((0, 0, 1), x).d, f32(x))
    g = vd.ConvexPolygon((x, 0, 0), (0, 0, 1), [[x, 0], [0, 1], [-1, -1]])
    assert same_seq(xyz(g.center), [f32(x), 0, 0])
    p = vd.ConvexPolytope([((x, 0, 1), x)], [[x, 2, 3]])
    assert same_seq(p.planes[0][0], [f32(x), 0, 1]) and same(p.planes[0][1], f32(x))
    assert same_seq(p.vertices[0], [f32(x), 2, 3])
    assert same_seq(xyz(vd.Line((x, 0, 0), (0, x, 0)).dir), [0, f32(x), 0])
    assert same_seq(xyz(vd.LineSegment((0, 0, 0), (0, 0, x)).p2), [0, 0, f32(x)])


def test_nan_payloads_keep_what_a_float_can_hold():
    import struct
    for pattern in (0x7FF8000000000000, 0x7FFC000000000000, 0xFFF8000000000001, 0x7FF0000000000001):
        x = struct.unpack("<d", struct.pack("<Q", pattern))[0]
        r = vd.Sphere((0, 0, 0), x).radius
        assert r != r
        assert struct.unpack("<I", struct.pack("<f", r))[0] == f32_bits(x) or pattern == 0x7FF0000000000001
        # The state keeps the single-precision bits exactly.
        back = vd.Sphere(__pickle_state__=vd.Sphere((0, 0, 0), x).__getnewargs_ex__()[1]["__pickle_state__"])
        assert struct.pack("<d", back.radius) == struct.pack("<d", r)


def test_text_prints_the_single_precision_value():
    s = vd.Sphere((0.1, 1 / 3, -0.0), 1e39)
    assert repr(s) == "Sphere(center: [0.1, 0.33333334, -0], radius: inf)"
    assert repr(vd.Plane((NAN, -INF, 1e-45), 16777217)) == "Plane(normal: [NaN, -inf, 0.000000000000000000000000000000000000000000001], d: 16777216)"
    assert repr(vd.Cuboid((0, 0, 0), np.eye(3), (3.4028235e38, 1e-7, 0.3))) == (
        "Cuboid(center: [0, 0, 0], half_extents: [340282350000000000000000000000000000000, 0.0000001, 0.3])")


# ---- own methods ------------------------------------------------------------------------------------

def test_capsule_methods():
    c = vd.Capsule((0, 0, 0), (0, 0, 2), 0.5)
    assert c.bounding_sphere() == (Vec3(0, 0, 1), 1.5)
    c1 = vd.Capsule((0, 0, 0), (0, 0, 2), 1)
    assert c1.closest_point_to((5, 5, 7)) == Vec3(0, 0, 2)
    assert c1.closest_point_to((INF, 5, 1)) == Vec3(0, 0, 1)  # z-aligned: only z is read
    assert c1.closest_point_to((0, 0, -3)) == Vec3(0, 0, 0)
    assert vd.Capsule((1, 1, 1), (1, 1, 1), 1).closest_point_to((9, 9, 9)) == Vec3(1, 1, 1)  # degenerate: p1
    n = vd.Capsule((0, 0, 0), (1, 0, 0), 1).closest_point_to((NAN, 0, 0))
    assert n.x != n.x  # NaN passes the clamp
    e = vd.Capsule.from_center_orientation((0, 0, 0), Mat3.IDENTITY, 4.0, 0.5)
    assert type(e) is vd.Capsule
    assert xyz(e.p1) == [0, -0.25, 0] and xyz(e.p2) == [0, 0.25, 0] and e.radius == 4
    k = vd.Cylinder.from_center_orientation(Vec3(1, 2, 3), Mat3.from_rotation_x(0.5), 1.0, 2.0)
    assert type(k) is vd.Cylinder and k.radius == 1
    axis = Mat3.from_rotation_x(0.5) * Vec3(0, 1, 0)
    assert same_seq(xyz(k.p1), f32s([1 - axis.x, 2 - axis.y, 3 - axis.z]))


def test_capsule_closest_point_against_double_precision():
    rng = random.Random(3)
    for _ in range(500):
        p1 = [rng.uniform(-5, 5) for _ in range(3)]
        p2 = [rng.uniform(-5, 5) for _ in range(3)]
        if rng.random() < 0.2:
            p2[0], p2[1] = p1[0], p1[1]  # z-aligned
        q = [rng.uniform(-10, 10) for _ in range(3)]
        c = vd.Capsule(p1, p2, 1)
        from shapeutil import segment_closest
        want = segment_closest(xyz(c.p1), xyz(c.p2), f32s(q))
        assert max(abs(a - b) for a, b in zip(xyz(c.closest_point_to(q)), want)) <= 1e-5 * 10


def cylinder_dist_sq(p1, p2, r, q):
    """Squared distance from q to the solid flat-capped cylinder, in double precision."""
    from shapeutil import dot, norm, sub
    d = sub(p2, p1)
    dd = dot(d, d)
    t = dot(sub(q, p1), d) / dd
    radial = norm(sub(sub(q, p1), [x * t for x in d]))
    axial = max(0.0, -t, t - 1.0) * dd ** 0.5
    out = max(0.0, radial - r)
    return axial * axial + out * out


def test_cylinder_methods():
    c = vd.Cylinder((0, 0, 0), (0, 0, 2), 1)
    assert c.point_dist_sq((0, 0, 3)) == 1
    assert c.point_dist_sq((2, 0, 1)) == 1
    assert c.point_dist_sq((2, 0, 3)) == 2
    assert c.point_dist_sq((0.5, 0, 1)) == 0
    assert c.contains_point((0.5, 0, 2)) and c.contains_point((1, 0, 0))  # contact counts
    assert not c.contains_point((0, 0, 2.0001))
    centre, m = vd.Cylinder((0, 0, 0), (0, 0, 0), 1).center_orientation()
    assert centre == Vec3(0, 0, 0) and m == Mat3.IDENTITY
    centre, m = vd.Cylinder((0, 0, 0), (0, -2, 0), 1).center_orientation()
    assert centre == Vec3(0, -1, 0)
    # The half turn about -z: (0, 0, -1, cos(pi/2)) as a matrix.
    assert m.abs_diff_eq(Mat3.from_quat(vd.Quat(0, 0, -1, 6.123233995736766e-17)), 0)
    rng = random.Random(5)
    for _ in range(300):
        p1 = [rng.uniform(-3, 3) for _ in range(3)]
        p2 = [rng.uniform(-3, 3) for _ in range(3)]
        c = vd.Cylinder(p1, p2, rng.uniform(0.1, 2))
        q = [rng.uniform(-6, 6) for _ in range(3)]
        want = cylinder_dist_sq(xyz(c.p1), xyz(c.p2), c.radius, f32s(q))
        got = c.point_dist_sq(q)
        assert abs(got - want) <= 1e-4 * (1 + want)
        if want > 1e-3:
            assert not c.contains_point(q)
        centre, m = c.center_orientation()
        axis = np.array(xyz(c.p2)) - np.array(xyz(c.p1))
        turned = np.array(xyz(m * Vec3(0, 1, 0)))
        assert np.allclose(turned, axis / np.linalg.norm(axis), atol=1e-12)
        assert np.allclose(np.array(m.to_cols_array_2d()) @ np.array(m.to_cols_array_2d()).T, np.eye(3), atol=1e-12)
        assert np.allclose(xyz(centre), (np.array(xyz(c.p1)) + np.array(xyz(c.p2))) / 2, atol=0)


def test_cuboid_methods():
    b = vd.Cuboid.from_aabb((0, 0, 0), (2, 4, 6))
    assert xyz(b.center) == [1, 2, 3] and b.half_extents == [1, 2, 3] and b.axis_aligned
    assert b.corners()[0] == [0, 0, 0] and b.corners()[1] == [0, 0, 6] and b.corners()[7] == [2, 4, 6]
    assert b.bounding_sphere_radius() == f32(14 ** 0.5)
    assert b.orientation == Mat3.IDENTITY
    assert vd.Cuboid.from_aabb((1, 1, 1), (0, 0, 0)).half_extents == [-0.5, -0.5, -0.5]
    r = vd.Cuboid((0, 0, 0), ((0.8660254, 0.5, 0), (-0.5, 0.8660254, 0), (0, 0, 1)), (1, 1, 1))
    assert r.contains_point((0.3, 0.9, 0)) and not r.contains_point((0.3, -1, 0))
    assert abs(r.point_dist_sq((0.3, -1, 0)) - 0.0160254 ** 2) < 1e-8
    assert r.orientation.x_axis == Vec3(*f32s([0.8660254, 0.5, 0]))
    o = vd.Cuboid.from_center_size_orientation((0, 0, 0), (2, -4, 6), Mat3.IDENTITY)
    assert o.half_extents == [1, 2, 3] and not o.axis_aligned
    with pytest.raises(TypeError, match="'list' object is not an instance of 'tuple'") as e:
        vd.Cuboid.from_center_size_orientation((0, 0, 0), [2, 4, 6], Mat3.IDENTITY)
    assert e.value.__notes__ == ["while processing 'size'"]
    with pytest.raises(ValueError, match="expected tuple of length 3, but got tuple of length 2"):
        vd.Cuboid.from_center_size_orientation((0, 0, 0), (2, 4), Mat3.IDENTITY)


def test_cuboid_queries_against_double_precision():
    from shapeutil import random_rotation
    rng = random.Random(9)
    for _ in range(300):
        rot = random_rotation(rng)
        h = [rng.uniform(0.1, 3) for _ in range(3)]
        c = [rng.uniform(-2, 2) for _ in range(3)]
        b = vd.Cuboid(c, rot.T, h)  # the rows of rot.T are its columns: the box axes
        axes = np.array(b.axes)
        q = [rng.uniform(-6, 6) for _ in range(3)]
        local = axes @ (np.array(f32s(q)) - np.array(xyz(b.center)))
        excess = np.maximum(np.abs(local) - np.array(b.half_extents), 0)
        want = float(excess @ excess)
        assert abs(b.point_dist_sq(q) - want) <= 1e-4 * (1 + want)
        if want > 1e-4:
            assert not b.contains_point(q)
        elif np.all(np.abs(local) < np.array(b.half_extents) - 1e-4):
            assert b.contains_point(q)
        corners = np.array(b.corners())
        signs = np.array([[sx, sy, sz] for sx in (-1, 1) for sy in (-1, 1) for sz in (-1, 1)])
        want_corners = np.array(xyz(b.center)) + (signs * np.array(b.half_extents)) @ axes
        assert np.allclose(corners, want_corners, atol=1e-5)


def test_plane_line_and_polytope_constructors():
    assert repr(vd.Plane.from_point_normal((0, 0, 5), (0, 0, 2))) == "Plane(normal: [0, 0, 2], d: 10)"
    line = vd.Line.from_points((1, 1, 1), (1, 1, 3))
    assert type(line) is vd.Line and repr(line) == "Line(origin: [1, 1, 1], dir: [0, 0, 2])"
    assert vd.Line.from_points((0.1, 0, 0), (0.3, 0, 0)).dir.x == f32(f32(0.3) - f32(0.1))
    box = vd.Cuboid((5, 5, 5), np.eye(3), (0.5, 0.5, 0.5))
    p = vd.ConvexPolytope.with_obb([((0, 0, 1), 1.0)], [[0, 0, 0], [1, 1, 1]], box)
    assert repr(p.obb()) == repr(box) and p.vertices == [[0, 0, 0], [1, 1, 1]]

    class DuckBox:
        center = (1, 2, 3)
        half_extents = (1, 1, 1)
        axes = ((1, 0, 0), (0, 1, 0), (0, 0, 1))

    assert repr(vd.ConvexPolytope.with_obb([], [], DuckBox()).obb()) == "Cuboid(center: [1, 2, 3], half_extents: [1, 1, 1])"
    DuckBox.half_extents = [1, 1, 1]  # the reader takes tuples only
    with pytest.raises(TypeError, match="'list' object is not an instance of 'tuple'") as e:
        vd.ConvexPolytope.with_obb([], [], DuckBox())
    assert e.value.__notes__ == ["while processing 'obb'"]
    DuckBox.half_extents = (1, 1)
    with pytest.raises(ValueError, match="expected tuple of length 3, but got tuple of length 2"):
        vd.ConvexPolytope.with_obb([], [], DuckBox())
    with pytest.raises(AttributeError):
        vd.ConvexPolytope.with_obb([], [], object())


def test_polygon_with_axes_keeps_the_axes_and_fixes_the_winding():
    g = vd.ConvexPolygon.with_axes((1, 0, 0), (0, 0, 3), (2, 0, 0), (0, 1, 1), [[0, 0], [0, 1], [1, 0]])
    assert xyz(g.u_axis) == [2, 0, 0] and xyz(g.v_axis) == [0, 1, 1] and xyz(g.normal) == [0, 0, 3]
    assert g.vertices_2d == [[1, 0], [0, 1], [0, 0]]
    with pytest.raises(TypeError, match=STR):
        vd.ConvexPolygon.with_axes((1, 0, 0), (0, 0, 1), (1, 0, 0), (0, 1, 0), "ab")


@pytest.mark.parametrize("vertices", [[], [[0, 0]], [[0, 0], [1, 1]], [[0, 0], [1, 1], [2, 2]],
                                      [[0, 0], [0, 0], [0, 0]], [[NAN, 0], [1, INF], [0, 1]]])
def test_degenerate_polygons_are_built(vertices):
    g = vd.ConvexPolygon((0, 0, 0), (0, 0, 1), vertices)
    assert len(g.vertices_2d) == len(vertices)
    back = vd.ConvexPolygon(__pickle_state__=g.__getnewargs_ex__()[1]["__pickle_state__"])
    assert repr(back) == repr(g)


def test_zero_normal_polygon_has_non_finite_axes():
    g = vd.ConvexPolygon((0, 0, 0), (0, 0, 0), [[0, 0], [1, 0], [0, 1]])
    assert all(x != x for x in xyz(g.u_axis))


# ---- state -------------------------------------------------------------------------------------------

@pytest.mark.parametrize("name", NAMES)
def test_state_round_trip_keeps_every_bit(name):
    state = copies_keep_state(samples()[name])
    # The standard unpickler reads the same record.
    assert isinstance(pickle.loads(state), dict)


def test_sphere_state_layout():
    state = vd.Sphere((1, 2, 3), 0.5).__getnewargs_ex__()[1]["__pickle_state__"]
    assert len(state) == 66
    assert pickle.loads(state) == {"center": (1.0, 2.0, 3.0), "radius": 0.5}
    assert pickle.loads(vd.Capsule((0, 0, 0), (0, 0, 2), 1).__getnewargs_ex__()[1]["__pickle_state__"]) == {
        "p1": (0.0, 0.0, 0.0), "dir": (0.0, 0.0, 2.0), "radius": 1.0, "rdv": 0.25, "z_aligned": True}


def test_state_wins_over_the_other_arguments_but_they_still_convert():
    state = vd.Sphere((1, 2, 3), 0.5).__getnewargs_ex__()[1]["__pickle_state__"]
    assert repr(vd.Sphere((1, 1, 1), 9, __pickle_state__=state)) == "Sphere(center: [1, 2, 3], radius: 0.5)"
    with pytest.raises(ValueError, match="^pickle decode failed: "):
        vd.Sphere((1, 1, 1), __pickle_state__=b"\x80\x03N.")
    with pytest.raises(AttributeError) as e:
        vd.Sphere("bad", __pickle_state__=state)
    assert e.value.__notes__ == ["while processing 'center'"]
    # Derived fields are taken as stored, not recomputed.
    odd = pickle.dumps({"p1": (0.0, 0.0, 0.0), "dir": (1.0, 0.0, 0.0), "radius": 1.0, "rdv": 7.0,
                        "z_aligned": True}, protocol=3)
    c = vd.Capsule(__pickle_state__=odd)
    assert c.__getnewargs_ex__()[1]["__pickle_state__"] == vd.Capsule(
        __pickle_state__=c.__getnewargs_ex__()[1]["__pickle_state__"]).__getnewargs_ex__()[1]["__pickle_state__"]
    assert pickle.loads(c.__getnewargs_ex__()[1]["__pickle_state__"])["rdv"] == 7.0


def test_state_decoding_errors():
    cases = [
        (vd.Sphere, {"center": (1.0, 2.0, 3.0)}, "decoding error: missing field `radius`"),
        (vd.Sphere, {"center": (1.0, 2.0), "radius": 1.0}, "decoding error: invalid length 2, expected"),
        (vd.Plane, [(0.0, 0.0, 1.0)], "decoding error: invalid length 1, expected struct Plane with 2 elements"),
        (vd.Cuboid, {"center": (0.0, 0.0, 0.0), "axes": ((1.0, 0.0, 0.0),) * 3, "half_extents": (1.0, 1.0, 1.0),
                     "axis_aligned": 1}, "decoding error: invalid type"),
    ]
    for cls, value, message in cases:
        with pytest.raises(ValueError) as e:
            cls(__pickle_state__=pickle.dumps(value, protocol=3))
        assert str(e.value).startswith("pickle decode failed: " + message)
    with pytest.raises(ValueError, match="trailing bytes"):
        vd.Sphere(__pickle_state__=vd.Sphere((0, 0, 0), 1).__getnewargs_ex__()[1]["__pickle_state__"] + b"\x00")
    # A polygon's lists must hold one entry per vertex, or its queries would read past them.
    g = pickle.loads(samples()["ConvexPolygon"].__getnewargs_ex__()[1]["__pickle_state__"])
    g["edge_offsets_2d"] = g["edge_offsets_2d"][:1]
    with pytest.raises(ValueError, match="one per vertex"):
        vd.ConvexPolygon(__pickle_state__=pickle.dumps(g, protocol=3))


@pytest.mark.parametrize("name", NAMES)
def test_state_reader_fuzz(name):
    fuzz_state_reader([samples()[name]], name, lambda got: [getattr(got, f) for f in CLASS_TABLE[name][2]])

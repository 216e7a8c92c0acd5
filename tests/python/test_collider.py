"""Collider: construction, the scene's growth (add, include, merge, from_any and the argument
conversion behind them), the kind mask and text, refine_bounding, the sweep, motions, bounds, state,
queries, accessors, borrow conflicts and threads.

Oracles: the shape classes' own `collides` over the scene's items (brute force), the items' own bound
spheres in double precision, Python's pickle reading the state, and hand-worked cases."""
import copy
import math
import os
import pickle
import random
import signal
import subprocess
import sys
import threading

import numpy as np
import pytest

import _verodavi as vd
from _verodavi import Affine3, Collider, Mat3, Pointcloud, Quat, Shape, SphereCollection, Vec3
import shapeutil
from shapeutil import INF, cube, xyz
from stateutil import copies, fields, fuzz_state_reader, state

# ---- helpers -----------------------------------------------------------------------------------------

ACCESSORS = ["capsules", "cuboids", "cylinders", "planes", "polygons", "polytopes", "lines", "rays", "segments",
             "pointclouds"]
BIT = {"Capsule": 0x1, "Cuboid": 0x2, "Cylinder": 0x4, "Plane": 0x8, "ConvexPolygon": 0x10, "ConvexPolytope": 0x20,
       "Sphere": 0x80, "Line": 0x100, "Ray": 0x200, "LineSegment": 0x400, "Pointcloud": 0x800}
KEYS = ["capsules", "cuboids", "cylinders", "planes", "polygons", "polytopes", "points", "spheres", "lines", "rays",
        "segments", "pointclouds"]


def sphere_of(c):
    b = c.broadphase()
    return (b.center.x, b.center.y, b.center.z), b.radius


def items(c):
    """Every item of the scene as a shape object: the spheres first, then the accessors' lists."""
    out = list(c.spheres())
    for name in ACCESSORS:
        out += getattr(c, name)()
    return out


def one_of_each():
    """One object of every kind that a scene holds, in the order of BIT."""
    return {
        "Capsule": vd.Capsule((0, 0, 0), (0, 0, 2), 0.5),
        "Cuboid": vd.Cuboid((3, 0, 0), [[1, 0, 0], [0, 1, 0], [0, 0, 1]], [1, 2, 3]),
        "Cylinder": vd.Cylinder((0, 3, 0), (1, 3, 0), 0.25),
        "Plane": vd.Plane((0, 0, 1), -20),
        "ConvexPolygon": vd.ConvexPolygon((0, 0, 5), (0, 0, 1), [[0, 0], [1, 0], [0, 1]]),
        "ConvexPolytope": cube().translated((-4, 0, 0)),
        "Sphere": vd.Sphere((1, 2, 3), 0.5),
        "Line": vd.Line((0, 0, 30), (1, 0, 0)),
        "Ray": vd.Ray((0, 0, 40), (0, 1, 0)),
        "LineSegment": vd.LineSegment((5, 5, 5), (6, 5, 5)),
        "Pointcloud": Pointcloud([[7, 7, 7], [7.5, 7, 7]], (0, 1), 0.1),
    }


def random_shape(kind, rng, extent=3.0):
    return shapeutil.random_shape(kind, rng, extent, reach=1.5, radius=(0.05, 0.8))


SCENE_KINDS = ["Sphere", "Capsule", "Cuboid", "Cylinder", "ConvexPolygon", "ConvexPolytope", "LineSegment",
               "Pointcloud", "Plane", "Line", "Ray"]
UNBOUNDED = {"Plane", "Line", "Ray"}


def random_scene(rng, extent=3.0, kinds=SCENE_KINDS):
    shapes = []
    for kind in kinds:
        chance = 0.12 if kind in UNBOUNDED else 0.7
        if rng.random() < chance:
            shapes += [random_shape(kind, rng, extent) for _ in range(rng.randint(1, 3))]
    rng.shuffle(shapes)
    c = Collider()
    for s in shapes:
        c.add(s)
    return c, shapes


def world_points(cloud):
    """A cloud's points where it sits in the world, from its state, in double precision."""
    f = pickle.loads(state(cloud))
    s = f["spheres"]
    n = s["len"]
    pts = np.array([s["x"][:n], s["y"][:n], s["z"][:n]]).T.reshape(n, 3)
    t = f["inverse_transform"]
    if t is None:
        return pts, f["point_radius"]
    m = np.array(t[:9]).reshape(3, 3).T
    return (pts - np.array(t[9:])) @ np.linalg.inv(m).T, f["point_radius"]


def pair(a, b):
    """Whether shapes a and b touch by the shape classes' own tests (two clouds by their points)."""
    if isinstance(a, Pointcloud) and isinstance(b, Pointcloud):
        (p, ra), (q, rb) = world_points(a), world_points(b)
        return bool(len(p) and len(q) and np.min(np.linalg.norm(p[:, None, :] - q[None, :, :], axis=2)) <= ra + rb)
    return a.collides(b)


def involves_polytope(*shapes):
    return any(isinstance(s, vd.ConvexPolytope) for s in shapes)


def encloses(sphere, inner, rel=2e-6):
    """The scene sphere (centre, radius) holds the inner sphere, up to single-precision rounding."""
    (c, r), ((ic, ir)) = sphere, inner
    reach = math.dist(c, ic) + ir
    scale = abs(r) + math.hypot(*c) + math.hypot(*ic) + 1
    return reach <= r + rel * scale


def fails(e, text, note=None):
    """The exception caught by pytest.raises has exactly this text and this note (or none)."""
    assert str(e.value) == text
    assert getattr(e.value, "__notes__", []) == ([f"while processing '{note}'"] if note else [])
    return True


def bound_of(shape):
    b = shape.broadphase()
    return (b.center.x, b.center.y, b.center.z), b.radius


# ---- construction, text, mask ------------------------------------------------------------------------

def test_an_empty_scene():
    c = Collider()
    assert c.mask() == 0
    assert repr(c) == str(c) == "Collider(mask=0x0000)"
    assert sphere_of(c) == ((0, 0, 0), 0)
    assert c.__dict__ == {} and Collider.__dataclass_fields__ == {}
    assert Collider.__text_signature__ == "(*, __pickle_state__=None)"
    assert type(c).__module__ == "builtins" or type(c).__qualname__ == "Collider"
    assert all(getattr(c, name)() == [] for name in ACCESSORS)
    assert len(c.spheres()) == 0
    assert not hasattr(c, "points")
    with pytest.raises(TypeError):
        type("Sub", (Collider,), {})
    with pytest.raises(TypeError, match="got an unexpected keyword argument 'shape'"):
        Collider(shape=vd.Sphere((0, 0, 0), 1))


@pytest.mark.parametrize("kind", list(BIT))
def test_each_kind_sets_its_bit(kind):
    c = Collider()
    c.add(one_of_each()[kind])
    assert c.mask() == BIT[kind]
    assert repr(c) == f"Collider(mask=0x{BIT[kind]:04x})"


def test_the_mask_of_every_kind_and_the_text():
    c = Collider()
    for shape in one_of_each().values():
        c.add(shape)
    assert c.mask() == 0xFBF  # every kind but bare points, which only states and sweeps bring
    assert repr(c) == "Collider(mask=0x0fbf)"


@pytest.mark.parametrize("shapes, want", [
    ([vd.Sphere((1, 0, 0), 1)], ((1, 0, 0), 1)),
    ([vd.Sphere((1, 0, 0), 1), vd.Sphere((-1, 0, 0), 1)], ((0, 0, 0), 2)),
    ([vd.Sphere((0, 0, 0), 1), vd.Sphere((0, 0, 0), 10)], ((0, 0, 0), 10)),
    ([vd.Sphere((0, 0, 0), 5), vd.Sphere((1, 0, 0), 1)], ((0, 0, 0), 5)),
    ([vd.Sphere((0, 0, 0), 1), vd.Sphere((4, 0, 0), 1)], ((2, 0, 0), 3)),
    # A zero sphere at the origin is a real sphere once it is in the scene: the next one grows it.
    ([vd.Sphere((0, 0, 0), 0), vd.Sphere((4, 0, 0), 1)], ((2.5, 0, 0), 2.5)),
])
def test_the_scene_sphere_grows_item_by_item(shapes, want):
    c = Collider()
    for s in shapes:
        c.add(s)
    assert sphere_of(c) == want


def test_an_unbounded_kind_makes_the_scene_unbounded_for_good():
    c = Collider()
    c.add(vd.Sphere((1, 2, 3), 1))
    c.add(vd.Plane((0, 0, 1), 0))
    assert sphere_of(c) == ((1, 2, 3), INF) and c.mask() == 0x88
    c.add(vd.Sphere((100, 0, 0), 1))
    assert sphere_of(c)[1] == INF


# ---- add and the any-shape conversion ----------------------------------------------------------------

class Attrs:
    def __init__(self, **attrs):
        self.__dict__.update(attrs)


@pytest.mark.parametrize("shape, kind", [
    (Attrs(center=(1, 2, 3), radius=0.5), "spheres"),
    (Attrs(p1=(0, 0, 0), p2=(1, 0, 0), radius=0.5), "capsules"),
    (Attrs(center=(0, 0, 0), half_extents=(1, 1, 1), axes=((1, 0, 0), (0, 1, 0), (0, 0, 1))), "cuboids"),
    (Shape.Cylinder(vd.Cylinder((0, 0, 0), (1, 0, 0), 0.5)), "cylinders"),
    (vd.Sphere((0, 0, 0), 1).stretch((1, 0, 0))[0], "capsules"),
    (Shape.Pointcloud(Pointcloud([[1, 1, 1]])), "pointclouds"),
])
def test_add_takes_variant_objects_and_duck_typed_shapes(shape, kind):
    c = Collider()
    c.add(shape=shape)
    assert len(getattr(c, kind)()) == 1


@pytest.mark.parametrize("bad", [42, "sphere", None, [vd.Sphere((0, 0, 0), 1)], Collider()])
def test_add_refuses_what_is_not_a_shape_and_leaves_the_scene(bad):
    c = Collider()
    c.add(vd.Sphere((0, 0, 0), 1))
    before = state(c)
    with pytest.raises(TypeError) as e:
        c.add(bad)
    assert fails(e, "expected a Shape (Sphere, Cuboid, Cylinder, etc.)", "shape")
    assert state(c) == before and c.mask() == 0x80


def test_added_items_are_copies():
    cloud = Pointcloud([[0, 0, 0]], (0, 1), 0.5)
    c = Collider()
    c.add(cloud)
    got = c.pointclouds()[0]
    assert got is not cloud and state(got) == state(cloud)
    assert c.pointclouds()[0] is not got


# ---- the Collider argument conversion ------------------------------------------------------------------

class Listing:
    """An object that lists its obstacles through methods."""

    def __init__(self, spheres=None, cuboids=None, cylinders=None, capsules=None):
        for name, value in (("spheres", spheres), ("cuboids", cuboids), ("cylinders", cylinders),
                            ("capsules", capsules)):
            if value is not None:
                setattr(self, name, (lambda v: lambda: v)(value))


class Items:
    """A __len__ and __getitem__ only; index 1 fails, and __len__ may claim more than there is."""

    def __init__(self, items, claimed=None, fail=ValueError):
        self.items, self.claimed, self.fail = items, claimed, fail

    def __len__(self):
        return len(self.items) if self.claimed is None else self.claimed

    def __getitem__(self, i):
        if i == 1:
            raise self.fail("no item 1")
        return self.items[i]


S = [vd.Sphere((i, 0, 0), 0.5) for i in range(4)]
BOX = vd.Cuboid((0, 0, 0), ((1, 0, 0), (0, 1, 0), (0, 0, 1)), (1, 1, 1))
CYL = vd.Cylinder((0, 0, 0), (0, 0, 1), 0.5)
CAP = vd.Capsule((0, 0, 0), (1, 1, 1), 0.25)


def centres(c):
    return [s.center.x for s in c.spheres()]


@pytest.mark.parametrize("obstacles", [None, [], (), 42, "", iter([]), object(), Listing(), SphereCollection()])
def test_from_any_of_nothing_is_an_empty_scene(obstacles):
    c = Collider.from_any(obstacles)
    assert c.mask() == 0 and sphere_of(c) == ((0, 0, 0), 0)


def test_from_any_of_one_shape_a_list_and_a_listing_agree():
    want = state(Collider.from_any(S[0]))
    assert state(Collider.from_any([S[0]])) == want
    assert state(Collider.from_any(obstacles=(s for s in [S[0]]))) == want
    assert state(Collider.from_any(Listing(spheres=[S[0]]))) == want
    assert state(Collider.from_any(Listing(spheres=SphereCollection.from_slice([S[0]])))) == want
    assert state(Collider.from_any(SphereCollection.from_slice([S[0]]))) == want


class Indexed:
    """A sequence by __getitem__ alone, which the interpreter iterates to the first IndexError."""

    def __init__(self, items):
        self.items = items

    def __getitem__(self, i):
        return self.items[i]


class BadIter(Listing):
    """An __iter__ that returns no iterator: the object cannot be iterated, so it lists."""

    def __iter__(self):
        return 5


def add_each(shapes):
    c = Collider()
    for s in shapes:
        c.add(s)
    return c


def container_forms(shapes):
    """The same shapes as each container the argument conversion reads item by item."""
    forms = [list(shapes), tuple(shapes), iter(shapes), Indexed(list(shapes))]
    if all(type(s) is vd.Sphere for s in shapes):
        forms.append(SphereCollection.from_slice(shapes))
    return forms


@pytest.mark.parametrize("shapes", [
    S[:1], [vd.Sphere((i * 0.5, -i, 1), 0.1 * i) for i in range(37)], list(one_of_each().values()),
], ids=["one sphere", "37 spheres", "every kind"])
@pytest.mark.parametrize("method", ["from_any", "include", "merge", "with_any"])
def test_every_container_gives_the_scene_of_its_items_added_in_turn(shapes, method):
    receiver = [S[3], CAP]
    want = add_each(shapes)
    if method != "from_any":
        want = add_each(receiver).merge(want)
    for form in container_forms(shapes):
        if method == "from_any":
            got = Collider.from_any(form)
        elif method == "include":
            got = add_each(receiver)
            got.include(form)
        else:
            got = getattr(add_each(receiver), method)(form)
        assert state(got) == state(want) and got.mask() == want.mask() and sphere_of(got) == sphere_of(want)


def test_what_cannot_be_iterated_is_read_for_its_listing():
    c = Collider.from_any(BadIter(spheres=[S[1]], capsules=[CAP]))
    assert centres(c) == [1] and c.mask() == 0x81


def test_the_argument_conversion_reads_the_shape_readers_attributes_then_the_listing():
    reads = []

    class Tracing:
        def __getattribute__(self, name):
            reads.append(name)
            raise AttributeError(name)

    assert Collider.from_any(Tracing()).mask() == 0
    assert reads == ["center", "p1", "center", "p1", "spheres", "cuboids", "cylinders", "capsules"]


@pytest.mark.parametrize("where", ["center", "cuboids"])
def test_an_interrupt_while_reading_the_argument_goes_on(where):
    class Interrupting(Listing):
        def __getattr__(self, name):
            if name == where:
                raise KeyboardInterrupt
            raise AttributeError(name)

    with pytest.raises(KeyboardInterrupt):
        Collider.from_any(Interrupting(spheres=[S[0]]))


def test_from_any_of_a_collider_copies_it():
    c = Collider.from_any(S)
    copied = Collider.from_any(c)
    c.add(vd.Plane((0, 0, 1), 0))
    assert copied.mask() == 0x80 and centres(copied) == [0, 1, 2, 3]


def test_from_any_keeps_the_items_in_order():
    shapes = [S[2], CAP, S[0], BOX, S[1]]
    c = Collider.from_any(shapes)
    assert centres(c) == [2, 0, 1]
    assert c.mask() == 0x83


@pytest.mark.parametrize("listing, spheres", [
    (Listing(spheres=Items(S[:3])), [0, 2]),                 # the failing item is skipped
    (Listing(spheres=[S[0], "x", S[2]]), [0, 2]),            # not a list of spheres: item by item
    (Listing(spheres=Items(S[:3], claimed=10**9, fail=IndexError)), [0]),  # ends at the first IndexError
    (Listing(spheres=Items(S[:3], claimed=-1)), []),
    (Listing(spheres=42), []),
    (Listing(spheres="abc"), []),
    (Listing(spheres=None), []),
])
def test_listed_spheres(listing, spheres):
    assert centres(Collider.from_any(listing)) == spheres


def test_a_listed_kind_with_one_bad_element_adds_nothing_of_that_kind():
    c = Collider.from_any(Listing(spheres=[S[0]], cuboids=[BOX, "x"], cylinders=[CYL], capsules=[CAP]))
    assert c.mask() == 0x80 | 0x4 | 0x1
    c = Collider.from_any(Listing(spheres=[S[0]], cuboids=(BOX, BOX), cylinders="xy", capsules=[CAP, CAP]))
    assert c.mask() == 0x80 | 0x2 | 0x1 and len(c.cuboids()) == 2 and len(c.capsules()) == 2


def test_a_raising_listing_method_adds_nothing_of_its_kind():
    class Raising(Listing):
        def spheres(self):
            raise RuntimeError("no spheres")

    c = Collider.from_any(Raising(cuboids=[BOX]))
    assert c.mask() == 0x2


def failing_generator():
    yield S[0]
    yield S[1]
    raise KeyError("midway")


NOT_A_SHAPE = "PyCollider: sequence item is not a Shape"


@pytest.mark.parametrize("make_bad, error, text", [
    (lambda: [S[0], "not a shape"], TypeError, NOT_A_SHAPE),
    (lambda: (s for s in [S[0], 5, S[1]]), TypeError, NOT_A_SHAPE),
    (lambda: "abc", TypeError, NOT_A_SHAPE),
    (failing_generator, KeyError, "'midway'"),
])
@pytest.mark.parametrize("method, param", [("include", "other"), ("merge", "other"), ("with_any", "obstacle")])
def test_a_failed_conversion_leaves_the_receiver_as_it_was(make_bad, error, text, method, param):
    c = Collider.from_any([S[3], CAP])
    before = state(c)
    with pytest.raises(error) as e:
        getattr(c, method)(make_bad())
    assert fails(e, text, param)
    assert state(c) == before and c.mask() == 0x81 and sphere_of(c) == sphere_of(Collider.from_any([S[3], CAP]))
    with pytest.raises(error) as e:
        Collider.from_any(make_bad())
    assert fails(e, text, "obstacles")


def test_a_long_iterable():
    n = 100_000
    c = Collider.from_any(vd.Sphere((i * 0.01, 0, 0), 0.001) for i in range(n))
    assert len(c.spheres()) == n
    c2 = Collider()
    with pytest.raises(TypeError):
        c2.include([vd.Sphere((0, 0, 0), 1)] * n + [object()])
    assert c2.mask() == 0


@pytest.fixture
def interrupt_later():
    """Starts a timer process that sends SIGINT to this process after a moment: a thread of this
    interpreter could not, since the call under test holds the interpreter lock."""
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    timers = []

    def start(delay=0.2):
        code = f"import os, signal, time; time.sleep({delay}); os.kill({os.getpid()}, signal.SIGINT)"
        timers.append(subprocess.Popen([sys.executable, "-c", code]))

    yield start
    for t in timers:
        t.wait()
    signal.signal(signal.SIGINT, previous)


@pytest.mark.parametrize("method", ["from_any", "include", "merge", "with_any"])
def test_a_long_listing_of_skipped_items_can_be_interrupted(method, interrupt_later):
    """Items of a C-level sequence that fail to read are skipped without running any Python code; a
    walk over millions of them (seconds) ends with the KeyboardInterrupt of a Ctrl-C long before it
    reaches the last item, and leaves the receiver as it was."""
    reached = []

    class Last:
        center = property(reached.append)  # notes the read, again without running Python code

    listing = Listing(spheres=[0] * 3_000_000 + [Last()])
    c = Collider.from_any([S[3], CAP])
    before = state(c)
    interrupt_later()
    with pytest.raises(KeyboardInterrupt):
        if method == "from_any":
            Collider.from_any(listing)
        else:
            getattr(c, method)(listing)
    assert not reached
    assert state(c) == before


# ---- include, merge, with_any ----------------------------------------------------------------------------

def test_include_appends_in_order_and_grows_the_sphere():
    c = Collider.from_any([S[0], CAP])
    c.include([S[1], BOX, CAP.translated((0, 5, 0))])
    assert centres(c) == [0, 1]
    assert [k.p1.y for k in c.capsules()] == [0, 5]
    assert c.mask() == 0x83
    for item in items(c):
        assert encloses(sphere_of(c), bound_of(item))


def test_include_of_none_pulls_the_sphere_out_to_the_origin():
    c = Collider.from_any(vd.Sphere((5, 0, 0), 1))
    c.include(None)
    assert sphere_of(c) == ((3, 0, 0), 3)
    empty = Collider()
    empty.include(None)
    assert sphere_of(empty) == ((0, 0, 0), 0) and empty.mask() == 0


def test_include_of_an_unbounded_scene():
    c = Collider.from_any(vd.Sphere((5, 0, 0), 1))
    c.include(vd.Line((0, 0, 0), (1, 0, 0)))
    assert sphere_of(c) == ((5, 0, 0), INF) and c.mask() == 0x180


def test_a_scene_with_itself():
    c = Collider.from_any([S[0], S[1], CAP, cube(), Pointcloud([[9, 9, 9]])])
    before = state(c)
    with pytest.raises(RuntimeError) as e:
        c.include(c)
    assert fails(e, "Already mutably borrowed", "other")
    assert state(c) == before
    for merged in (c.merge(c), c.with_any(c), c.merge(other=c), c.with_any(obstacle=c)):
        assert centres(merged) == [0, 1, 0, 1]
        assert len(merged.capsules()) == 2 and len(merged.polytopes()) == 2 and len(merged.pointclouds()) == 2
        assert merged.mask() == c.mask()
    assert state(c) == before
    assert c.collides_other(c)


def test_merge_leaves_the_receiver():
    c = Collider.from_any([S[0]])
    m = c.merge([S[2]])
    assert centres(c) == [0] and centres(m) == [0, 2] and m is not c


# ---- refine_bounding ------------------------------------------------------------------------------------

@pytest.mark.parametrize("shapes, want", [
    ([vd.Sphere((-1, 0, 0), 1), vd.Sphere((1, 0, 0), 1)], ((0, 0, 0), 2)),
    ([vd.Sphere((3, 4, 0), 1)], ((3, 4, 0), 1)),
    ([vd.Sphere((3, 4, 0), 1), vd.Line((0, 0, 0), (1, 0, 0))], ((0, 0, 0), INF)),
    ([], ((0, 0, 0), 0)),
])
def test_refine_bounding_cases(shapes, want):
    c = Collider.from_any(shapes)
    c.refine_bounding()
    (cx, cy, cz), r = sphere_of(c)
    assert math.dist((cx, cy, cz), want[0]) <= 1e-6 and (r == want[1] or abs(r - want[1]) <= 1e-6)


def test_refined_spheres_enclose_every_item():
    rng = random.Random(5)
    tighter = 0
    for _ in range(150):
        extent = rng.choice([1.0, 5.0, 50.0])
        c, _ = random_scene(rng, extent, kinds=[k for k in SCENE_KINDS if k not in UNBOUNDED])
        if c.mask() == 0:
            continue
        grown = sphere_of(c)
        mask, before = c.mask(), [state(x) for x in items(c)]
        c.refine_bounding()
        assert c.mask() == mask and [state(x) for x in items(c)] == before
        for item in items(c):
            assert encloses(sphere_of(c), bound_of(item)), (sphere_of(c), item)
        tighter += sphere_of(c)[1] < grown[1]
    assert tighter > 30


def test_a_refined_sphere_is_not_part_of_the_state():
    c = Collider.from_any([vd.Sphere((x, 0, 0), 1) for x in (-3, 1, 2, 8)])
    rebuilt = Collider(__pickle_state__=state(c))
    c.refine_bounding()
    again = Collider(__pickle_state__=state(c))
    assert sphere_of(again) == sphere_of(rebuilt) != sphere_of(c)
    assert state(again) == state(c) and again.mask() == c.mask()


# ---- try_stretch_d ----------------------------------------------------------------------------------------

def key_points(shape):
    """Points of each obstacle (in double precision, from its record)."""
    r = pickle.loads(state(shape)) if not isinstance(shape, vd.Sphere) else None
    if isinstance(shape, vd.Sphere):
        return [xyz(shape.center)]
    if isinstance(shape, (vd.Capsule, vd.Cylinder)):
        return [r["p1"], np.add(r["p1"], r["dir"])]
    if isinstance(shape, vd.Cuboid):
        return [r["center"]] + list(shape.corners())
    if isinstance(shape, vd.ConvexPolygon):
        return list(r["vertices_3d"])
    if isinstance(shape, vd.ConvexPolytope):
        return list(r["vertices"])
    if isinstance(shape, vd.LineSegment):
        return [r["start"], r["end"]]
    if isinstance(shape, (vd.Line, vd.Ray)):
        return [r["origin"], np.add(r["origin"], r["dir"])]
    if isinstance(shape, vd.Plane):
        n = np.array(r["normal"])
        return [n * (r["d"] - 1) / np.dot(n, n)]
    raise AssertionError(shape)


def test_try_stretch_d_covers_every_obstacle_at_both_ends():
    rng = random.Random(8)
    kinds = [k for k in SCENE_KINDS if k != "Pointcloud"]
    for _ in range(60):
        c, shapes = random_scene(rng, kinds=kinds)
        t = [rng.uniform(-3, 3) for _ in range(3)]
        swept = c.try_stretch_d(translation=t)
        assert swept is not None and swept is not c
        for shape in shapes:
            for p in key_points(shape):
                for s in (0.0, 0.5, 1.0):
                    q = np.add(p, np.multiply(t, s))
                    assert swept.collides(vd.Sphere(q, 1e-3)), (shape, t, s)


def test_try_stretch_d_cases():
    assert Collider.from_any([S[0], Pointcloud([[0, 0, 0]])]).try_stretch_d((1, 0, 0)) is None
    empty = Collider().try_stretch_d((1, 0, 0))
    assert empty.mask() == 0 and sphere_of(empty) == ((0, 0, 0), 0)
    swept = Collider.from_any(vd.Sphere((0, 0, 0), 1)).try_stretch_d((2, 0, 0))
    assert swept.mask() == 0x1 and sphere_of(swept) == ((1, 0, 0), 2)
    assert swept.pointclouds() == []
    with pytest.raises(AttributeError) as e:
        Collider().try_stretch_d(5)
    assert e.value.__notes__ == ["while processing 'translation'"]


# ---- motions and bounds ---------------------------------------------------------------------------------

ROT_Z = Mat3.from_cols(Vec3(-1, 0, 0), Vec3(0, -1, 0), Vec3(0, 0, 1))  # a half turn about z
MOTIONS = {
    "scaled": 0.5,
    "translated": (0.25, -3.0, 1.5),
    "rotated_mat": ROT_Z,
    "rotated_quat": Quat(0, 0, 1, 0),
    "transformed": Affine3.from_mat3_translation(ROT_Z, Vec3(1, 2, 3)),
}


def test_motion_cases():
    one = Collider.from_any(vd.Sphere((1, 0, 0), 1))
    for turned in (one.rotated_quat(Quat(0, 0, 1, 0)), one.rotated_mat(ROT_Z), one.transformed(Affine3.from_mat3(ROT_Z))):
        assert xyz(turned.spheres()[0].center) == [-1, 0, 0]
        assert sphere_of(turned) == ((-1, 0, 0), 1)
    moved = one.translated((0, 2, 0))
    assert xyz(moved.spheres()[0].center) == [1, 2, 0] and sphere_of(moved) == ((1, 2, 0), 1)
    # A moved empty scene's sphere is a real sphere: the next item grows it.
    empty = Collider().translated(offset=(0, 2, 0))
    assert sphere_of(empty) == ((0, 2, 0), 0)
    empty.add(vd.Sphere((0, 5, 0), 1))
    assert sphere_of(empty) == ((0, 4, 0), 2)

    capsule = Collider.from_any(vd.Capsule((10, 0, 0), (11, 0, 0), 0))
    scaled = capsule.scaled(2)
    assert xyz(scaled.capsules()[0].p2) == [12, 0, 0]
    assert encloses(sphere_of(scaled), ((12, 0, 0), 0), rel=0)
    two = Collider.from_any([vd.Sphere((-10, 0, 0), 1), vd.Sphere((10, 0, 0), 1)]).scaled(0.5)
    assert [(s.center.x, s.radius) for s in two.spheres()] == [(-10, 0.5), (10, 0.5)]
    assert all(encloses(sphere_of(two), bound_of(s), rel=0) for s in two.spheres())


def test_a_motion_that_stretches_keeps_the_bounds_whole():
    # The capsule reaches x = 10 once stretched; bounds moved with their radii kept would end near 5.6.
    c = Collider.from_any(vd.Capsule((0, 0, 0), (1, 0, 0), 0.1))
    stretch = Mat3.from_cols(Vec3(10, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1))
    end = vd.Capsule((9.9, 0, 0), (9.9, 1, 0), 0.05)
    far_sphere = Collider.from_any(vd.Sphere((10.05, 0, 0), 0.01))
    for moved in (c.rotated_mat(stretch), c.transformed(Affine3.from_mat3(stretch)),
                  c.rotated_quat(Quat(0, 0, 0, math.sqrt(10)))):
        assert moved.collides(end) and far_sphere.collides_other(moved) and moved.collides_other(far_sphere)
        for item in items(moved):
            assert encloses(sphere_of(moved), bound_of(item))


def test_a_moved_cloud_keeps_its_points_and_moves_its_placement():
    cloud = Pointcloud([[0, 0, 0], [1, 0, 0]], (0, 1), 0.1)
    c = Collider.from_any(cloud).translated((1, 0, 0))
    moved = c.pointclouds()[0]
    f = pickle.loads(state(moved))
    assert repr(f["spheres"]) == repr(pickle.loads(state(cloud))["spheres"])  # NaN spare radii included
    t = np.array(f["inverse_transform"])
    assert np.allclose(np.array(t[:9]).reshape(3, 3).T @ [1, 0, 0] + t[9:], [0, 0, 0])
    assert sphere_of(c)[0][0] == sphere_of(Collider.from_any(cloud))[0][0] + 1


def test_a_bare_point_swept_further_than_a_segment_can_read_holds_its_path():
    f = fields(Collider())
    f["points"] = [(1.0, 2.0, 3.0)]
    c = Collider(__pickle_state__=pickle.dumps(f, protocol=3))
    far = c.try_stretch_d((1e-4, 0, 0))
    assert far.mask() == 0x10
    for x in (1.0, 1.00005, 1.0001):
        assert far.collides(vd.Sphere((x, 2, 3), 1e-6))
    assert not far.collides(vd.Sphere((1.0002, 2, 3), 1e-6))
    # Moved within the rounding of its place, it stays the segment from p to p + t.
    near = c.try_stretch_d((1e-7, 0, 0))
    assert near.mask() == 0x400 and fields(near)["segments"] == [{"start": (1.0, 2.0, 3.0), "end": (1.0000001192092896, 2.0, 3.0)}]


def test_scaling_leaves_points_and_clouds():
    # Bare points come only from states: a state written by Python's own pickle.
    f = fields(Collider())
    f["points"] = [(1.0, 2.0, 3.0)]
    f["pointclouds"] = fields(Collider.from_any(Pointcloud([[4, 5, 6]], (0, 1), 0.5)))["pointclouds"]
    c = Collider(__pickle_state__=pickle.dumps(f, protocol=3))
    assert c.mask() == 0x840
    scaled = c.scaled(3)
    assert fields(scaled)["points"] == [(1.0, 2.0, 3.0)]
    assert state(scaled) == state(c) and sphere_of(scaled) == sphere_of(c)
    assert fields(c.translated((1, 1, 1)))["points"] == [(2.0, 3.0, 4.0)]


@pytest.mark.parametrize("name", list(MOTIONS))
def test_motions_leave_the_receiver_and_make_a_new_scene(name):
    c = Collider.from_any(list(one_of_each().values()))
    before = state(c)
    moved = getattr(c, name)(MOTIONS[name])
    assert moved is not c and state(c) == before and moved.mask() == c.mask()
    identity = {"scaled": 1.0, "translated": (0, 0, 0), "rotated_mat": Mat3.IDENTITY, "rotated_quat": Quat.IDENTITY,
                "transformed": Affine3.IDENTITY}[name]
    same = getattr(c, name)(identity)
    assert same is not c and same.mask() == c.mask()


@pytest.mark.parametrize("name, param", [("scaled", "factor"), ("translated", "offset"), ("rotated_mat", "mat"),
                                         ("rotated_quat", "quat"), ("transformed", "mat")])
def test_motion_argument_errors(name, param):
    with pytest.raises((TypeError, AttributeError)) as e:
        getattr(Collider(), name)("bad")
    assert e.value.__notes__ == [f"while processing '{param}'"]


def test_bounding_boxes():
    c = Collider.from_any(vd.Sphere((1, 2, 3), 0.5))
    for box in (c.obb(), c.aabb()):
        assert xyz(box.center) == [1, 2, 3] and list(box.half_extents) == [0.5, 0.5, 0.5]
        assert [xyz(a) for a in box.axes] == [[1, 0, 0], [0, 1, 0], [0, 0, 1]]
    assert xyz(Collider().obb().center) == [0, 0, 0] and list(Collider().aabb().half_extents) == [0, 0, 0]
    c.add(vd.Plane((0, 0, 1), 0))
    box = c.aabb()
    assert list(box.half_extents) == [INF, INF, INF] and all(math.isnan(v) for v in xyz(box.center))
    b = c.broadphase()
    assert isinstance(b, vd.Sphere) and b.radius == INF


# ---- state ---------------------------------------------------------------------------------------------------

def test_the_state_of_an_empty_scene():
    raw = state(Collider())
    assert raw[:2] == b"\x80\x03" and raw[-1:] == b"."
    f = pickle.loads(raw)
    assert list(f) == KEYS
    assert all(f[k] == [] for k in KEYS if k != "spheres")
    assert f["spheres"] == {"x": [], "y": [], "z": [], "r": [], "len": 0}
    assert Collider(__pickle_state__=raw).mask() == 0


def test_state_round_trips():
    c = Collider.from_any(list(one_of_each().values()))
    for back in copies(c):
        assert back is not c and state(back) == state(c) and back.mask() == c.mask()
        assert sphere_of(back) == ((0, 0, 0), INF)
    c = Collider.from_any([vd.Sphere((0, 0, 0), 1), vd.Plane((0, 0, 1), 0)])
    assert Collider(__pickle_state__=state(c)).mask() == 0x88


def test_spare_slots_move_and_stay_spare():
    c = Collider.from_any(vd.Sphere((0, 0, 0), 1)).translated((1, 0, 0))
    lanes = fields(c)["spheres"]
    assert lanes["x"] == [1.0] * 16 and lanes["len"] == 1
    assert lanes["r"][0] == 1 and all(math.isnan(r) for r in lanes["r"][1:])
    assert xyz(Collider(__pickle_state__=state(c)).spheres()[0].center) == [1, 0, 0]


def bad_state(edit):
    f = fields(Collider.from_any([S[0], S[1]]))
    edit(f)
    return pickle.dumps(f, protocol=3)


@pytest.mark.parametrize("raw, text", [
    (b"", None),
    (state(Collider()) + b"x", "trailing bytes found"),
    (bad_state(lambda f: f.pop("pointclouds")), "missing field `pointclouds`"),
    (bad_state(lambda f: f["spheres"].update(len=17)), None),
    (bad_state(lambda f: f["spheres"].update(y=f["spheres"]["y"][:3])), None),
    (bad_state(lambda f: f.update(capsules=[{"p1": (0, 0, 0)}])), None),
    (pickle.dumps([], protocol=3), None),
])
def test_damaged_states_are_refused(raw, text):
    with pytest.raises(ValueError) as e:
        Collider(__pickle_state__=raw)
    assert str(e.value).startswith("pickle decode failed: ")
    if text:
        assert text in str(e.value)


def test_a_str_state_is_refused():
    with pytest.raises(TypeError) as e:
        Collider(__pickle_state__="abc")
    assert fails(e, "Can't extract `str` to `Vec`", "__pickle_state__")


def use_scene(c):
    """Everything a damaged but accepted scene must still do."""
    for p in one_of_each().values():
        if not isinstance(p, Pointcloud):
            c.collides(p)
    c.collides_other(c)
    for name, arg in MOTIONS.items():
        getattr(c, name)(arg)
    c.try_stretch_d((1, 0, 0))
    items(c)
    c.merge(c)
    c.refine_bounding()


def test_fuzzed_states_give_a_usable_scene_or_a_value_error():
    f = fields(Collider())
    f["points"] = [(1.0, 2.0, 3.0), (0.0, 0.0, 0.0)]
    sources = [Collider(), Collider(__pickle_state__=pickle.dumps(f, protocol=3)),
               Collider.from_any(list(one_of_each().values())), Collider.from_any(S).translated((1, 0, 0)),
               Collider.from_any([CAP, BOX, CYL, cube()])]
    for seed, c in enumerate(sources):
        fuzz_state_reader([c], seed, use=use_scene)


# ---- queries against brute force ----------------------------------------------------------------------------

QUERY_KINDS = ["Sphere", "Capsule", "Cuboid", "Cylinder", "ConvexPolygon", "ConvexPolytope", "LineSegment", "Plane",
               "Line", "Ray"]
ROTATION = Mat3.from_quat(Quat(0.2, -0.4, 0.1, 0.8).normalize())
STRETCH = Mat3.from_cols(Vec3(2, 0, 0), Vec3(0.5, 1, 0), Vec3(0, 0, 0.75))
SCENE_MOTIONS = [
    ("as built", lambda c: c),
    ("translated", lambda c: c.translated((1.5, -2, 0.5))),
    ("rotated_mat", lambda c: c.rotated_mat(ROTATION)),
    ("rotated_quat", lambda c: c.rotated_quat(Quat(0.2, -0.4, 0.1, 0.8).normalize())),
    ("transformed", lambda c: c.transformed(Affine3.from_mat3_translation(ROTATION, Vec3(-1, 0, 2)))),
    ("scaled", lambda c: c.scaled(1.7)),
    ("stretched", lambda c: c.rotated_mat(STRETCH)),
    ("pickled", lambda c: pickle.loads(pickle.dumps(c))),
    ("refined", lambda c: (c.refine_bounding(), c)[1]),
]


# A matrix that changes lengths leaves the records of boxes, polygons and polytopes with bounds
# that no longer hold them (their axes, extents or 2-D data are carried over, as each class's own
# motion does), and a cloud placed by it maps a query box into a box that is not the query's
# preimage; a stretched scene is therefore made of the kinds whose records stay whole.
STRETCHABLE = ["Sphere", "Capsule", "Cylinder", "LineSegment", "Plane", "Line", "Ray"]


@pytest.mark.parametrize("label, motion", SCENE_MOTIONS, ids=[m[0] for m in SCENE_MOTIONS])
def test_queries_agree_with_the_shapes_own_tests(label, motion):
    """The scene answers as the OR of the query shape's `collides` over the scene's items. Where a
    polytope is involved the scene runs face planes alone (deliberately conservative): then it must
    answer true wherever some item does, and may answer true elsewhere."""
    rng = random.Random(label)
    tally = {True: 0, False: 0}
    kinds = STRETCHABLE if label == "stretched" else SCENE_KINDS
    for _ in range(120):
        c = motion(random_scene(rng, kinds=kinds)[0])
        scene_items = items(c)
        for kind in QUERY_KINDS:
            q = random_shape(kind, rng)
            got = c.collides(q)
            want = any(q.collides(item) for item in scene_items)
            tally[got] += 1
            if involves_polytope(q, *scene_items):
                assert got or not want, (label, q)
            else:
                assert got == want, (label, q, [s for s in scene_items if q.collides(s)])
    assert tally[True] > 100 and tally[False] > 100


def test_collides_other_agrees_with_every_pair():
    rng = random.Random(21)
    tally = {True: 0, False: 0}
    for k in range(250):
        a, _ = random_scene(rng)
        b, _ = random_scene(rng, extent=3.0 if k % 2 else 7.0)
        a_items, b_items = items(a), items(b)
        got = a.collides_other(other=b)
        want = any(pair(o, s) for o in b_items for s in a_items)
        tally[got] += 1
        if involves_polytope(*a_items, *b_items):
            assert got or not want
        else:
            assert got == want, (a_items, b_items)
    assert tally[True] > 40 and tally[False] > 40


def test_query_cases():
    assert not Collider().collides(vd.Sphere((0, 0, 0), 100))
    assert not Collider().collides(vd.Plane((0, 0, 1), 0))
    with pytest.raises(ValueError) as e:
        Collider().collides(Pointcloud([[0, 0, 0]]))
    assert fails(e, "Pointcloud cannot query a Collider<Pointcloud>; use individual shape queries instead")
    for bad in (42, "x", None):
        with pytest.raises(TypeError) as e:
            Collider().collides(bad)
        assert fails(e, "expected a Shape (Sphere, Cuboid, Cylinder, etc.)", "shape")
    c = Collider.from_any(vd.Sphere((0, 0, 0), 1))
    assert c.collides(vd.Sphere((2, 0, 0), 1))  # contact counts
    assert c.collides(shape=Shape.Sphere(vd.Sphere((0, 0, 0), 0.1)))
    assert c.collides(Attrs(center=(0.5, 0, 0), radius=0.1))


@pytest.mark.parametrize("kind", ["Sphere", "Capsule", "Cuboid", "Cylinder", "Plane"])
def test_a_scene_against_itself(kind):
    c = Collider.from_any(one_of_each()[kind])
    assert c.collides_other(c)


def test_collides_other_cases():
    lines = Collider.from_any([vd.LineSegment((0, 0, 0), (1, 0, 0)), vd.Line((0, 0, 0), (0, 1, 0)),
                               vd.Ray((0, 0, 0), (0, 0, 1))])
    assert not lines.collides_other(lines)
    f = fields(Collider())
    f["points"] = [(1.0, 2.0, 3.0)]
    points = Collider(__pickle_state__=pickle.dumps(f, protocol=3))
    assert points.collides_other(points)
    for bad, text in ((None, "'None' is not an instance of 'Collider'"),
                      (vd.Sphere((0, 0, 0), 1), "'Sphere' object is not an instance of 'Collider'"),
                      ([vd.Sphere((0, 0, 0), 1)], "'list' object is not an instance of 'Collider'")):
        with pytest.raises(TypeError) as e:
            lines.collides_other(bad)
        assert fails(e, text, "other")
    near, far = Collider.from_any(S[0]), Collider.from_any(vd.Sphere((100, 0, 0), 1))
    assert not near.collides_other(far) and not near.collides_other(Collider())
    deep = Collider.from_any(vd.Plane((0, 0, 1), -50))
    assert not deep.collides_other(near) and deep.collides_other(Collider.from_any(vd.Sphere((0, 0, -60), 1)))


# Items whose bound is not finite. Added first, each leaves the scene sphere NaN, and no later growth
# changes it; the pickle state rebuilds it the same way (spheres first).
BLINDING = {
    "NaN centre": vd.Sphere((math.nan, 0, 0), 1),
    "centre at infinity": vd.Sphere((math.inf, 0, 0), 1),
    "NaN radius": vd.Sphere((0, 0, 0), math.nan),
    "NaN capsule": vd.Capsule((0, math.nan, 0), (1, 0, 0), 0.5),
    "NaN box": vd.Cuboid((math.nan, 0, 0), np.eye(3), (1, 1, 1)),
}


def test_a_scene_blinded_by_a_non_finite_item():
    a = Collider.from_any([BLINDING["NaN centre"], vd.Sphere((0, 0, 0), 1)])
    b = Collider.from_any(vd.Sphere((0, 0, 0), 0.5))
    assert math.isnan(sphere_of(a)[0][0])
    for x, y in ((a, b), (b, a), (a, a)):
        assert x.collides_other(y)
        assert pickle.loads(pickle.dumps(x)).collides_other(pickle.loads(pickle.dumps(y)))


@pytest.mark.parametrize("poison", list(BLINDING))
def test_a_non_finite_item_hides_no_finite_item_from_collides_other(poison):
    """A non-finite scene sphere or item bound passes the bound steps: whenever two finite items of
    the scenes touch, collides_other finds them, in both directions, poisoned on either side or both,
    as built or pickled. (What the non-finite item itself answers is left to its pair tests.)"""
    rng = random.Random(poison)
    hits = 0
    for k in range(60):
        _, sa = random_scene(rng)
        _, sb = random_scene(rng, extent=3.0 if k % 2 else 7.0)
        if not any(pair(o, s) for o in sb for s in sa):
            continue
        hits += 1
        for poisoned in ("a", "b", "ab"):
            a = Collider.from_any(([BLINDING[poison]] if "a" in poisoned else []) + sa)
            b = Collider.from_any(([BLINDING[poison]] if "b" in poisoned else []) + sb)
            for x, y in ((a, b), (pickle.loads(pickle.dumps(a)), b), (a, pickle.loads(pickle.dumps(b)))):
                assert x.collides_other(y) and y.collides_other(x), (poisoned, sa, sb)
    assert hits > 15


# ---- loose items on every road; bounds that follow every motion --------------------------------------------

IDENTITY = Mat3.from_cols(Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1))
UNIT_Q = Quat(0.2, -0.4, 0.1, 0.8).normalize()
EVERY_MOTION = [
    ("translated", lambda c: c.translated((1.5, -2, 0.5))),
    ("rotated_mat", lambda c: c.rotated_mat(ROTATION)),
    ("rotated_mat identity", lambda c: c.rotated_mat(IDENTITY)),
    ("rotated_mat stretching", lambda c: c.rotated_mat(STRETCH)),
    ("rotated_quat", lambda c: c.rotated_quat(UNIT_Q)),
    ("rotated_quat identity", lambda c: c.rotated_quat(Quat(0, 0, 0, 1))),
    ("rotated_quat of length 1.2", lambda c: c.rotated_quat(Quat(UNIT_Q.x * 1.2, UNIT_Q.y * 1.2, UNIT_Q.z * 1.2,
                                                                 UNIT_Q.w * 1.2))),
    ("transformed", lambda c: c.transformed(Affine3.from_mat3_translation(ROTATION, Vec3(-1, 0, 2)))),
    ("transformed identity", lambda c: c.transformed(Affine3.from_mat3(IDENTITY))),
    ("scaled", lambda c: c.scaled(1.7)),
]


def flagged(kind, p1, p2, radius):
    """An axis shape read from a foreign state that flags its slanted axis z-aligned: its bound reads
    the axis's z alone."""
    f = fields(kind(p1, p2, radius))
    f["z_aligned"] = True
    return kind(__pickle_state__=pickle.dumps(f, protocol=3))


@pytest.mark.parametrize("kind", [vd.Capsule, vd.Cylinder])
@pytest.mark.parametrize("label, motion", EVERY_MOTION[2:3] + EVERY_MOTION[5:6] + EVERY_MOTION[8:9],
                         ids=["rotated_mat identity", "rotated_quat identity", "transformed identity"])
def test_a_rotation_that_clears_an_axis_flag_takes_the_bound_along(kind, label, motion):
    scene = motion(Collider.from_any([flagged(kind, (0, 0, 0), (4, 0, 1), 0.1)]))
    item = (scene.capsules() if kind is vd.Capsule else scene.cylinders())[0]
    q = vd.Sphere((4, 0, 1), 0.0)
    assert item.collides(q)
    assert scene.collides(q)
    other = Collider.from_any(q)
    assert scene.collides_other(other) and other.collides_other(scene)
    assert encloses(sphere_of(scene), bound_of(item), rel=0)


def included_past_a_nan_sphere():
    """A scene whose NaN sphere (a NaN-centred sphere grown in first) was included into a finite one:
    the receiver's sphere holds none of the included items."""
    c = Collider.from_any(vd.Sphere((0, 0, 0), 0.5))
    c.include(Collider.from_any([vd.Sphere((math.nan, 0, 0), 1), vd.Sphere((500, 0, 0), 1)]))
    return c


@pytest.mark.parametrize("scene, q", [
    (lambda: Collider.from_any(vd.Capsule((0, 0, 0), (10, 0, 0), -1.0)), vd.Sphere((11, 0, 0), 0)),
    (lambda: Collider.from_any([vd.Sphere((0, 0, 0), 1), vd.Capsule((0, 0, 0), (10, 0, 0), -1.0)]),
     vd.Sphere((11, 0, 0), 0)),
    (included_past_a_nan_sphere, vd.Sphere((500, 0, 0), 0.5)),
], ids=["a capsule of radius -1", "a sphere and a capsule of radius -1", "included past a NaN sphere"])
def test_collides_other_finds_what_collides_finds_past_the_scene_sphere(scene, q):
    a, other = scene(), Collider.from_any(q)
    assert not encloses(sphere_of(a), bound_of(q))
    assert a.collides(q)
    assert a.collides_other(other) and other.collides_other(a)


def loose_shape(rng):
    """A shape that reaches past its own bound, as a state can make one: a negative radius, a slanted
    axis flagged z-aligned, or box axes half long."""
    kind = rng.choice(["Capsule", "Cylinder", "Cuboid"])
    shape = random_shape(kind, rng)
    f = fields(shape)
    if kind == "Cuboid":
        f["axes"] = [[a * 0.5 for a in axis] for axis in f["axes"]]
        f["axis_aligned"] = False
    elif rng.random() < 0.5:
        f["radius"] = -f["radius"] - rng.uniform(0, 1)
    else:
        f["z_aligned"] = True
    return type(shape)(__pickle_state__=pickle.dumps(f, protocol=3))


@pytest.mark.parametrize("restart", ["copied", "read back", "kept"])
def test_a_scene_copied_or_read_back_and_then_added_to_holds_every_item(restart):
    """The scene sphere is not in the state: a copy or a scene read back starts again from the sphere
    its items make, which can differ from the one grown item by item by an ulp or two. Added to
    afterwards, it keeps the state of the same items added in turn, and still holds every item's own
    bound, measured in double."""
    rng = random.Random(3939)
    kinds = [k for k in SCENE_KINDS if k not in UNBOUNDED]
    for _ in range(150):
        _, shapes = random_scene(rng, kinds=kinds)
        cut = rng.randint(0, len(shapes))
        whole = Collider()
        for s in shapes:
            whole.add(s)
        first = Collider.from_any(shapes[:cut]) if cut else Collider()
        scene = {"copied": copy.copy, "read back": lambda c: pickle.loads(pickle.dumps(c)),
                 "kept": lambda c: c}[restart](first)
        for s in shapes[cut:]:
            scene.add(s)
        assert state(scene) == state(whole) and scene.mask() == whole.mask()
        if restart == "kept":
            assert sphere_of(scene) == sphere_of(whole)
        (c, r) = sphere_of(scene)
        for item in shapes:
            b = bound_of(item)
            if r != INF and all(map(math.isfinite, [*b[0], b[1]])):
                assert math.dist(c, b[0]) + abs(b[1]) <= r, (restart, item)


def test_every_motion_leaves_the_scene_that_its_moved_items_make():
    """A moved scene answers as the scene built afresh from its moved items, whose bounds, scene sphere
    and loose flag nothing carried over: queries at random and at the items' own ends, and
    collides_other both ways. Its sphere holds every item's own bound, measured in double."""
    rng = random.Random(39)
    kinds = [k for k in SCENE_KINDS if k not in UNBOUNDED]
    tally = {True: 0, False: 0}
    for _ in range(100):
        base, shapes = random_scene(rng, kinds=kinds)
        for _ in range(rng.randint(0, 3)):
            base.add(loose_shape(rng))
        other = random_scene(rng, kinds=kinds)[0]
        for label, motion in EVERY_MOTION:
            moved = motion(base)
            moved_items = items(moved)
            fresh = Collider.from_any(moved_items)
            (c, r) = sphere_of(moved)
            for item in moved_items:
                b = bound_of(item)
                # An unbounded scene sphere (a cloud placed by a stretch) holds everything.
                if r != INF and all(map(math.isfinite, [*b[0], b[1]])):
                    assert math.dist(c, b[0]) + abs(b[1]) <= r, (label, item)
            queries = [random_shape(k, rng) for k in QUERY_KINDS]
            queries += [vd.Sphere(p, 0.01) for item in moved_items if not isinstance(item, Pointcloud)
                        for p in key_points(item)]
            for q in queries:
                got = moved.collides(q)
                assert got == fresh.collides(q), (label, q)
                tally[got] += 1
            assert moved.collides_other(other) == fresh.collides_other(other), label
            assert other.collides_other(moved) == other.collides_other(fresh), label
    assert tally[True] > 500 and tally[False] > 500


# ---- a polytope whose box reaches past its bound, on every road --------------------------------------------

TURN = 0.7
HALF_TURN_MAT = Mat3.from_cols(Vec3(0.5 * math.cos(TURN), 0.5 * math.sin(TURN), 0),
                               Vec3(-0.5 * math.sin(TURN), 0.5 * math.cos(TURN), 0), Vec3(0, 0, 0.5))


def turned_by_half_a_turn():
    """The unit cube turned by a matrix of half a turn's length: the box keeps its half extents of 1
    on axes half long, so it reads 2 out along them, past its bound of radius sqrt(3); its planes keep
    their offsets on normals half long, and read as far."""
    return Collider.from_any(cube()).rotated_mat(HALF_TURN_MAT)


def built_with_a_skewed_box():
    """A cube of half size 2 read from a state whose box has half extents 1 on turned axes half long:
    the box reaches 2 out along them, past its bound of radius sqrt(3)."""
    f = fields(cube(2.0))
    c, s = math.cos(TURN), math.sin(TURN)
    f["obb"] = {"center": (0.0, 0.0, 0.0), "axes": ((0.5 * c, 0.5 * s, 0.0), (-0.5 * s, 0.5 * c, 0.0), (0.0, 0.0, 0.5)),
                "half_extents": (1.0, 1.0, 1.0), "axis_aligned": False}
    return add_each([vd.ConvexPolytope(__pickle_state__=pickle.dumps(f, protocol=3))])


def reaching_sphere():
    """A sphere beyond both polytopes' bound sphere, inside their boxes, within their face planes."""
    return Collider.from_any(vd.Sphere((1.9 * math.cos(TURN), 1.9 * math.sin(TURN), 0), 0.15))


def included_into(base):
    def road(c):
        d = Collider.from_any(base)
        d.include(c)
        return d
    return road


def refined(c):
    d = Collider.from_any(c)
    d.refine_bounding()
    return d


# The roads that leave every item where it is: the reaching sphere touches the polytope on each.
ROADS_IN_PLACE = [
    ("as it is", lambda c: c),
    ("added item by item", lambda c: add_each(items(c))),
    ("from_any of its items", lambda c: Collider.from_any(items(c))),
    ("from_any of the scene", Collider.from_any),
    ("included into an empty scene", included_into(None)),
    # The far sphere lies on the other side: the grown scene sphere still falls short of the reach.
    ("included into a far scene", included_into(vd.Sphere((-40 * math.cos(TURN), -40 * math.sin(TURN), 0), 1))),
    ("merged into an empty scene", lambda c: Collider().merge(c)),
    ("merged with nothing", lambda c: c.merge(None)),
    ("with_any", lambda c: Collider().with_any(c)),
    ("refine_bounding", refined),
    ("translated by nothing", lambda c: c.translated((0, 0, 0))),
    ("translated there and back", lambda c: c.translated((3, -1, 0.5)).translated((-3, 1, -0.5))),
    ("rotated_mat identity", lambda c: c.rotated_mat(IDENTITY)),
    ("rotated_quat identity", lambda c: c.rotated_quat(Quat(0, 0, 0, 1))),
    ("transformed identity", lambda c: c.transformed(Affine3.from_mat3(IDENTITY))),
    ("scaled by 1", lambda c: c.scaled(1.0)),
    ("pickled", lambda c: pickle.loads(pickle.dumps(c))),
    ("state", lambda c: Collider(__pickle_state__=state(c))),
    ("copy", copy.copy),
    ("deepcopy", copy.deepcopy),
    ("pickled, then translated by nothing", lambda c: pickle.loads(pickle.dumps(c)).translated((0, 0, 0))),
]


def answers_as_built_anew(scene, other):
    """collides_other both ways answers as for the scene built anew from its own items."""
    fresh = add_each(items(scene))
    return (other.collides_other(scene) == other.collides_other(fresh) and
            scene.collides_other(other) == fresh.collides_other(other))


@pytest.mark.parametrize("make", [turned_by_half_a_turn, built_with_a_skewed_box],
                         ids=["turned by half a turn", "built with a skewed box"])
@pytest.mark.parametrize("label, road", ROADS_IN_PLACE, ids=[r[0] for r in ROADS_IN_PLACE])
def test_a_polytope_whose_box_reaches_past_its_bound_is_found_on_every_road(make, label, road):
    scene, sphere = road(make()), reaching_sphere()
    polytope = scene.polytopes()[0]
    assert polytope.collides(sphere.spheres()[0])
    assert not encloses(sphere_of(scene), bound_of(sphere.spheres()[0]))
    assert sphere.collides_other(scene)
    assert answers_as_built_anew(scene, sphere)


@pytest.mark.parametrize("make", [turned_by_half_a_turn, built_with_a_skewed_box],
                         ids=["turned by half a turn", "built with a skewed box"])
@pytest.mark.parametrize("label, motion", EVERY_MOTION, ids=[m[0] for m in EVERY_MOTION])
def test_every_motion_of_such_a_polytope_answers_as_the_scene_built_anew(make, label, motion):
    """Moved, the polytope reaches where its moved box does: spheres at its box's faces and corners,
    just inside and just outside, find it as they find it in the scene built anew, and as its own
    pair test does."""
    scene = motion(make())
    polytope = scene.polytopes()[0]
    hits = 0
    for probe in box_probes(polytope, random.Random(label)):
        other = Collider.from_any(probe)
        assert other.collides_other(scene) == polytope.collides(probe), (label, probe)
        assert answers_as_built_anew(scene, other), (label, probe)
        hits += polytope.collides(probe)
    assert hits > 0


def box_probes(polytope, rng, count=40):
    """Small spheres about a polytope's box as its tests read it: at its faces and corners (a_k
    times h_k / |a_k|^2 from the centre, reaching h_k / |a_k| out), a little inside or outside."""
    box = fields(polytope)["obb"]
    centre, axes, h = np.array(box["center"]), [np.array(a) for a in box["axes"]], box["half_extents"]
    reach = [a * (hk / max(np.dot(a, a), 1e-30)) for a, hk in zip(axes, h)]
    out = []
    for _ in range(count):
        signs = [rng.choice((-1, 0, 1)) for _ in range(3)]
        at = centre + sum(s * r for s, r in zip(signs, reach)) * rng.uniform(0.9, 1.1)
        out.append(vd.Sphere(at, rng.uniform(0.0, 0.2)))
    return out


def non_rigid_motion(rng):
    """A motion that changes lengths: a matrix that turns, stretches and shears, a quaternion off
    length 1, or an affine map with such a matrix."""
    q = shapeutil.random_unit_quat(rng)
    stretch = np.diag([rng.uniform(0.3, 3.0) for _ in range(3)])
    stretch[0, 1] = rng.uniform(-0.5, 0.5)
    m = np.array(shapeutil.random_rotation(rng)) @ stretch
    mat = Mat3.from_cols(*(Vec3(*m[:, i]) for i in range(3)))
    k = rng.choice([0.5, 0.8, 1.25, 2.0])
    return rng.choice([
        lambda c: c.rotated_mat(mat),
        lambda c: c.rotated_quat(Quat(*(q * k))),
        lambda c: c.transformed(Affine3.from_mat3_translation(mat, Vec3(*(rng.uniform(-2, 2) for _ in range(3))))),
    ])


ROADS_AFTER = [lambda c: c, lambda c: pickle.loads(pickle.dumps(c)), copy.copy, copy.deepcopy,
               lambda c: c.translated((0.5, -1, 2)), lambda c: c.rotated_mat(ROTATION), lambda c: c.scaled(1.3),
               refined, included_into(None), lambda c: Collider().merge(c)]


def test_random_non_rigid_motions_answer_as_the_scene_built_anew():
    """Scenes of polytopes and other shapes moved by motions that change lengths, then on along another
    road: spheres about each moved polytope's box, and random shapes, find the scene both ways as they
    find the scene built anew from its items. Some of them touch it beyond its scene sphere."""
    rng = random.Random(4343)
    kinds = [k for k in SCENE_KINDS if k not in UNBOUNDED and k != "Pointcloud"]
    beyond = checked = 0
    for _ in range(150):
        shapes = [random_shape("ConvexPolytope", rng) for _ in range(rng.randint(1, 3))]
        shapes += [random_shape(rng.choice(kinds), rng) for _ in range(rng.randint(0, 4))]
        rng.shuffle(shapes)
        scene = rng.choice(ROADS_AFTER)(non_rigid_motion(rng)(Collider.from_any(shapes)))
        probes = [p for polytope in scene.polytopes() for p in box_probes(polytope, rng, 8)]
        probes += [random_shape(rng.choice(kinds), rng) for _ in range(4)]
        for probe in probes:
            other = Collider.from_any(probe)
            assert answers_as_built_anew(scene, other), probe
            touches = any(pair(probe, item) for item in items(scene))
            beyond += touches and not encloses(sphere_of(scene), bound_of(probe))
            checked += 1
    assert beyond > 10, (beyond, checked)


# ---- accessors ----------------------------------------------------------------------------------------------

def test_accessors_return_copies_in_the_order_added():
    shapes = one_of_each()
    c = Collider()
    for kind, shape in shapes.items():
        c.add(shape)
        c.add(shape.translated((0, 0, 1)))
    for name, kind in zip(ACCESSORS, ["Capsule", "Cuboid", "Cylinder", "Plane", "ConvexPolygon", "ConvexPolytope",
                                      "Line", "Ray", "LineSegment", "Pointcloud"]):
        got = getattr(c, name)()
        assert [type(x).__name__ for x in got] == [kind, kind]
        assert state(got[0]) == state(shapes[kind]) and state(got[1]) == state(shapes[kind].translated((0, 0, 1)))
        assert got[0] is not shapes[kind] and getattr(c, name)()[0] is not got[0]
    spheres = c.spheres()
    assert isinstance(spheres, SphereCollection) and len(spheres) == 2
    assert state(spheres) == state(SphereCollection.from_slice([shapes["Sphere"], shapes["Sphere"].translated((0, 0, 1))]))
    spheres.push(vd.Sphere((0, 0, 0), 1))
    spheres.clear()
    assert len(c.spheres()) == 2
    c.add(vd.Sphere((9, 9, 9), 1))
    assert len(spheres) == 0


# ---- borrows and threads ------------------------------------------------------------------------------------

def test_a_conversion_that_touches_the_receiver_meets_its_borrow():
    c = Collider.from_any(S[0])
    before = state(c)

    class Peeking:
        @property
        def center(self):
            c.mask()  # the receiver is held exclusively while `add` converts
            return (0, 0, 0)

        radius = 1.0

    with pytest.raises(TypeError) as e:
        c.add(Peeking())
    assert fails(e, "expected a Shape (Sphere, Cuboid, Cylinder, etc.)", "shape")

    def adding():
        yield S[1]
        c.add(S[2])

    for method in ("include", "merge", "with_any"):
        with pytest.raises(RuntimeError) as e:
            getattr(c, method)(adding())
        assert str(e.value) == "Already borrowed"
    assert state(c) == before

    def reading():
        yield S[1]
        assert c.mask() == 0x80  # shared and shared
        yield S[2]

    assert centres(c.merge(reading())) == [0, 1, 2]


def test_queries_from_many_threads_while_one_thread_adds():
    """Each query answers as the scene was before an add or after it, or meets the borrow; no add is
    lost. Spheres are added far apart, so a probe at sphere k hits exactly when k was added."""
    n, readers = 300, 6
    c = Collider()
    added = [0]  # spheres surely in the scene: raised only after each add returns
    errors = []
    stop = threading.Event()

    def slow(k):  # a duck-typed sphere: Python runs while `add` holds the scene
        return Attrs(center=(10.0 * k, 0, 0), radius=1.0)

    def adder():
        for k in range(n):
            while True:
                try:
                    c.add(slow(k))
                    break
                except RuntimeError as e:
                    assert str(e) == "Already borrowed"
            added[0] = k + 1
        stop.set()

    def reader(seed):
        rng = random.Random(seed)
        last_len = 0
        try:
            while not stop.is_set():
                k = rng.randrange(n)
                low = added[0]
                try:
                    hit = c.collides(vd.Sphere((10.0 * k, 0, 0), 0.5))
                    size = len(c.spheres())
                except RuntimeError as e:
                    assert str(e) == "Already mutably borrowed"
                    continue
                high = added[0] + 1  # at most one add in flight
                assert (k < high) if hit else (k >= low)
                assert size >= last_len
                last_len = size
        except AssertionError as e:
            errors.append(e)

    old = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    try:
        threads = [threading.Thread(target=reader, args=(i,)) for i in range(readers)]
        threads.append(threading.Thread(target=adder))
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    finally:
        sys.setswitchinterval(old)
    assert not errors, errors[0]
    assert [s.center.x for s in c.spheres()] == [10.0 * k for k in range(n)]
    assert c.mask() == 0x80

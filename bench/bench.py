"""Per-call times of the module's classes beside their peers, measured in one process.

Each row names one operation and the statement that performs it with _verodavi and with each peer
that has it (the floor type, PyGLM's double-precision types, Python's own `complex`, NumPy, ...).
The floor is `_bench_floor` (bench/floor.cpp): the least a C extension type does for the same
call, so that a row's ratio to it is what the binding layer adds. The peer "C++" is the library's
own call timed by a C++ bench on the same data in the same run (CxxScenes). The peer "baseline" is
the same call in another build of this module, named by --baseline and loaded beside this one in
the same process (load_baseline); without --baseline, the rows run without it. Statements run
in a shared namespace made by SETUP (plus a row's own setup). The times are per call, with the
cost of an empty loop subtracted, the best of several rounds; the rounds of one row alternate
between the libraries so that drift of the machine hits all alike. Ratios are _verodavi's time
over the peer's: below 1.0 is faster.

Adding an operation is one Row in ROWS. Adding a peer is one more keyword in the rows that have it.

    ./dev bench                # every row
    ./dev python bench/bench.py Vec3   # rows whose name contains "Vec3"
    ./dev python bench/bench.py --baseline DIR stretch   # beside the module built in DIR

Neither this script nor ./dev pins the process to a core. Ratios beside a baseline are taken pinned
to one, so that the scheduler moving the process between cores does not fall on one library's
rounds more than on the other's:

    taskset -c 2 ./dev python bench/bench.py --baseline build-old stretch

(./dev sees only the checkout: the older module is copied into an ignored build-* directory.)
"""
import json
import os
import subprocess
import sys
import tempfile
import timeit
from dataclasses import dataclass, field

SETUP = """
import copy, pickle
import _verodavi
from _verodavi import Vec2, Vec3, Vec4
a = Vec3(1.0, 2.0, 3.0)
b = Vec3(4.0, 5.0, 6.0)
try:
    import glm
    ga = glm.dvec3(1.0, 2.0, 3.0)
    gb = glm.dvec3(4.0, 5.0, 6.0)
except ImportError:
    glm = None
try:
    from _bench_floor import Floor2, Floor3, Floor4, FloorMat3, FloorMat4
    fa = Floor3(1.0, 2.0, 3.0)
    fb = Floor3(4.0, 5.0, 6.0)
except ImportError:
    Floor3 = None
t3 = (1.0, 2.0, 3.0)
ca = complex(1.0, 2.0)
cb = complex(4.0, 5.0)
try:
    import numpy as np
    na = np.array([1.0, 2.0, 3.0])
    nb = np.array([4.0, 5.0, 6.0])
except ImportError:
    np = None
"""

# The rotation rows' operands: the same values for every library.
ROT = """
from _verodavi import Affine3, EulerRot, Mat3, Mat4, Quat, Vec4
q = Quat.from_euler(EulerRot.XYZ, 0.1, 0.2, 0.3)
r = Quat.from_euler(EulerRot.XYZ, -0.7, 0.4, 1.1)
c0, c1, c2 = Vec3(1.0, 2.0, 3.0), Vec3(4.0, 5.0, 6.0), Vec3(7.0, 8.0, 10.0)
d0, d1, d2, d3 = Vec4(2.0, 1.0, 0.0, 0.0), Vec4(0.0, 3.0, 1.0, 0.0), Vec4(1.0, 0.0, 4.0, 0.0), Vec4(5.0, 6.0, 7.0, 1.0)
m3, n3 = Mat3(c0, c1, c2), Mat3(c2, c0, c1)
m4, n4 = Mat4(d0, d1, d2, d3), Mat4(d1, d2, d0, d3)
t = Affine3.from_scale_rotation_translation(Vec3(1.0, 2.0, 3.0), q, Vec3(4.0, 5.0, 6.0))
if glm is not None:
    gq, gr = glm.dquat(q.w, q.x, q.y, q.z), glm.dquat(r.w, r.x, r.y, r.z)
    gc0, gc1, gc2 = glm.dvec3(1.0, 2.0, 3.0), glm.dvec3(4.0, 5.0, 6.0), glm.dvec3(7.0, 8.0, 10.0)
    gd0, gd1, gd2, gd3 = (glm.dvec4(*v) for v in (d0, d1, d2, d3))
    gm3, gn3 = glm.dmat3(gc0, gc1, gc2), glm.dmat3(gc2, gc0, gc1)
    gm4, gn4 = glm.dmat4(gd0, gd1, gd2, gd3), glm.dmat4(gd1, gd2, gd0, gd3)
if np is not None:
    nm3, nn3, nm4, nn4 = (np.asarray(x) for x in (m3, n3, m4, n4))
if Floor3 is not None:
    fc0, fc1, fc2 = Floor3(1.0, 2.0, 3.0), Floor3(4.0, 5.0, 6.0), Floor3(7.0, 8.0, 10.0)
    fd0, fd1, fd2, fd3 = (Floor4(*v) for v in (d0, d1, d2, d3))
    fm3, fn3 = FloorMat3(fc0, fc1, fc2), FloorMat3(fc2, fc0, fc1)
    fm4, fn4 = FloorMat4(fd0, fd1, fd2, fd3), FloorMat4(fd1, fd2, fd0, fd3)
    fq, fr = Floor4(q.x, q.y, q.z, q.w), Floor4(r.x, r.y, r.z, r.w)
"""


# A pickle state whose stream first pushes and drops (POP) 1,000 decimal literals of 4,300 digits
# (the most Python reads), INT and LONG alternately, then holds the vector's own tuple: the cost of
# reading decimal text, beside Python's unpickler on the same bytes.
DECIMALS = """
import random
_rng = random.Random(12)
_lits = []
for _i in range(1000):
    _n = str(_rng.randrange(10**4299, 10**4300) * (-1) ** _i).encode()
    _lits.append(b"I" + _n + b"\\n0" if _i % 2 else b"L" + _n + b"L\\n0")
decimals = b"\\x80\\x02" + b"".join(_lits) + pickle.dumps((1.0, 2.0, 3.0), protocol=2)[2:]
assert Vec3(__pickle_state__=decimals) == pickle.loads(decimals)
"""


# The shape rows' operands. The peer "Vec3" is this module's own Vec3: the floor a shape's constructor
# and attribute reads are held to.
SHAPES = """
from _verodavi import Capsule, Cuboid, Sphere
s = Sphere((1.0, 2.0, 3.0), 0.5)
cap = Capsule((0.0, 0.0, 0.0), (1.0, 2.0, 3.0), 0.5)
box = Cuboid((0.0, 0.0, 0.0), ((0.8, 0.6, 0.0), (-0.6, 0.8, 0.0), (0.0, 0.0, 1.0)), (1.0, 2.0, 3.0))
p = (0.5, 0.5, 0.5)
if glm is not None:
    gp1, gd, gq = glm.dvec3(0.0, 0.0, 0.0), glm.dvec3(1.0, 2.0, 3.0), glm.dvec3(0.5, 0.5, 0.5)
    gc, gaxes, gh = glm.dvec3(0.0), (glm.dvec3(0.8, 0.6, 0.0), glm.dvec3(-0.6, 0.8, 0.0), glm.dvec3(0.0, 0.0, 1.0)), (1.0, 2.0, 3.0)
    def glm_closest(p1, d, q):
        return p1 + d * glm.clamp(glm.dot(q - p1, d) / glm.dot(d, d), 0.0, 1.0)
    def glm_contains(c, axes, h, q):
        d = q - c
        return abs(glm.dot(d, axes[0])) <= h[0] and abs(glm.dot(d, axes[1])) <= h[1] and abs(glm.dot(d, axes[2])) <= h[2]
"""


@dataclass
class Row:
    name: str                 # the operation as the reader sees it
    ours: str                 # the statement with _verodavi
    peers: dict = field(default_factory=dict)  # peer name -> statement
    setup: str = ""           # extra setup, run after SETUP
    # peer name -> the ratio to stay at or below, or "+N" for at most N ns more than the peer, or
    # "+k*Other" for at most k times the peer Other's time more than the peer
    targets: dict = field(default_factory=dict)
    per: dict = field(default_factory=dict)  # library -> calls one statement makes (an expression)
    external: dict = field(default_factory=dict)  # peer name -> seconds per call, measured elsewhere
    limit: float = None       # seconds per call _verodavi must stay at or below
    rounds: int = 20          # fewer for statements that take a second


def row(name, ours, setup="", targets=None, per=None, external=None, limit=None, rounds=20, **peers):
    return Row(name, ours, {k.replace("_", " "): v for k, v in peers.items()}, setup, targets or {}, per or {},
               external or {}, limit, rounds)


class CxxTimes:
    """The times of rows of one C++ bench executable (bench/bench_NAME.cpp), measured by one run of it
    beside this one, on first use."""

    def __init__(self, name, filter):
        self.name = name
        self.filter = filter
        self.times = None

    def binary(self):
        import _verodavi
        return os.path.join(os.path.dirname(_verodavi.__file__), os.pardir, "bench", self.name)

    def time(self, name):
        """Seconds per call of the C++ row `name`."""
        if self.times is None:
            out = subprocess.run([self.binary(), f"--benchmark_filter={self.filter}", "--benchmark_format=json"],
                                 check=True, capture_output=True, text=True).stdout
            unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
            # Rows with a minimum time carry it in their names ("/min_time:0.100").
            self.times = {b["name"].split("/min_time:")[0]: b["real_time"] * unit[b["time_unit"]]
                          for b in json.loads(out)["benchmarks"]}
        return self.times[name]


class CxxScenes(CxxTimes):
    """The scenes of the C++ bench (bench/bench_scene.cpp), which Collider rows query from Python:
    each exported once per run as its state and its pools of query spheres that hit and that miss,
    and the C++ times of the same queries, measured by one run of that bench beside this one."""

    def __init__(self):
        super().__init__("bench_scene", "^(sphere/[0-9]+|cloud10000/sphere)/(hit|miss)/scene(/|$)|^build/")
        self.dir = None

    def path(self, name):
        if self.dir is None:
            self.dir = tempfile.mkdtemp(prefix="bench_scene_")
            subprocess.run([self.binary(), f"--export={self.dir}"], check=True)
        return os.path.join(self.dir, name.replace("/", "-"))

    def state(self, name):
        with open(self.path(name) + ".state", "rb") as f:
            return f.read()

    def spheres(self, name, label):
        with open(f"{self.path(name)}-{label}.txt") as f:
            return [tuple(float(v) for v in line.split()) for line in f]



CXX = CxxScenes()
# The curve library's calls behind the curve classes' methods (bench/bench_curves.cpp).
CXX_CURVES = CxxTimes("bench_curves", "^(cubic/[a-z_]+|polyline10000/length)(/min_time.*)?$")

# A scene of the C++ bench with one pool of its query spheres (`qs`), and the same obstacles as shape
# objects (`shapes`) for the loop over each obstacle's own collides.
SCENE = """
from collections import deque
from itertools import cycle
from _verodavi import Collider, Sphere
c = Collider(__pickle_state__=CXX.state("{name}"))
qs = [Sphere(s[:3], s[3]) for s in CXX.spheres("{name}", "{label}")]
assert all(c.collides(q) is ({label!r} == "hit") for q in qs)
shapes = [*c.spheres(), *c.capsules(), *c.cuboids(), *c.cylinders(), *c.polytopes(), *c.segments(), *c.pointclouds()]
def every(f, xs):
    deque(map(f, xs), 0)
def loop(q):
    return any(q.collides(s) for s in shapes)
loop_qs = cycle(qs[:16])
"""


def scene_rows(names):
    """Collider.collides(Sphere) over a pool of spheres, beside the C++ query of the same scene and
    pool and beside a Python loop over the same obstacles' own collides."""
    rows = []
    for name in names:
        for label in ("hit", "miss"):
            shown = {"cloud10000/sphere": "cloud 10k"}.get(name, name.replace("sphere/", ""))
            rows.append(row(f"Collider.collides, {shown} {label}",
                            "every(c.collides, qs)", setup=SCENE.format(name=name, label=label),
                            per={"_verodavi": "len(qs)"}, external={"C++": lambda n=name, l=label: CXX.time(f"{n}/{l}/scene")},
                            targets={"C++": "+60"}, limit=1e-6 if name == "sphere/1000" else None,
                            loop="loop(next(loop_qs))"))
    return rows


BUILD = SCENE.format(name="sphere/1000", label="hit") + """
def add_each(shapes):
    c = Collider()
    for s in shapes:
        c.add(s)
"""


# The point clouds' operands: one cloud of uniform points for every library.
CLOUD = """
from _verodavi import Pointcloud
pts = np.random.default_rng(1).uniform(-1.0, 1.0, size=(100_000, 3))
try:
    from scipy.spatial import cKDTree
except ImportError:
    cKDTree = None
"""

# A set of n spheres, and the same spheres as an (n, 4) array; the query sphere misses them all, so
# every library looks at every sphere.
SPHERES = """
from _verodavi import Sphere, SphereCollection
rng = np.random.default_rng({n})
ns = np.c_[rng.uniform(-100.0, 100.0, size=({n}, 3)), rng.uniform(0.1, 1.0, size={n})]
sc = SphereCollection.from_slice([Sphere(tuple(s[:3]), s[3]) for s in ns])
q = Sphere((1000.0, 0.0, 0.0), 1.0)
nq, nr = np.array([1000.0, 0.0, 0.0]), 1.0
"""


# Shape-against-shape queries and motions. Each collides row's own cost is its C++ pair test
# (bench_pairs: R1, K1, K6) plus the call; the call is held to 1.5x Vec3.dot, the floor of a call with
# one object argument.
COLLIDE = """
from _verodavi import Capsule, ConvexPolytope, Cuboid, Pointcloud, Quat, Sphere
s1, s2 = Sphere((0.0, 0.0, 0.0), 1.0), Sphere((1.5, 0.2, 0.0), 1.0)
cap = Capsule((0.0, 0.0, 0.0), (1.0, 2.0, 3.0), 0.5)
box = Cuboid((1.5, 0.0, 0.0), ((0.8, 0.6, 0.0), (-0.6, 0.8, 0.0), (0.0, 0.0, 1.0)), (1.0, 2.0, 3.0))
poly = ConvexPolytope([((1.0, 0.0, 0.0), 1.0), ((-1.0, 0.0, 0.0), 1.0), ((0.0, 1.0, 0.0), 1.0),
                       ((0.0, -1.0, 0.0), 1.0), ((0.0, 0.0, 1.0), 1.0), ((0.0, 0.0, -1.0), 1.0)],
                      [[x, y, z] for x in (-1.0, 1.0) for y in (-1.0, 1.0) for z in (-1.0, 1.0)])
cloud = Pointcloud.from_numpy(np.random.default_rng(2).uniform(-1.0, 1.0, size=(10_000, 3)), 0.01)
far = Sphere((5.0, 5.0, 5.0), 0.1)
q = Quat(0.1, 0.2, 0.3, 0.9)
if glm is not None:
    gq = glm.dquat(0.9, 0.1, 0.2, 0.3)
"""

# The sweeps' operands, made alike by this build and by the baseline (BASELINE, an older build of the
# module loaded beside this one, or None): one shape of each kind, turned and placed off the origin,
# and the moves users give it. A move across a shape gives its hull; a move along a capsule's,
# cylinder's or segment's axis, or in a polygon's plane, keeps the shape's own kind. Before timing,
# each build's result must be of the kind its move calls for, and this build's pieces must hold
# the shape's own points at the start, halfway and at the end of the move, and miss a ball away
# from them. The baseline's answers may differ in their last bits: only their kinds are checked.
STRETCH = """
import math
from collections import deque

def sweep_operands(m, q=(0.1, 0.2, 0.3, 0.9), c=(1.0, 2.0, 3.0), across=(0.3, -0.4, 0.5), size=1.0, step=None,
                   plane=(0.4, 0.3)):
    q = m.Quat(*q).normalize()
    c = m.Vec3(*c)
    axis = q * m.Vec3(2.0 * size, 0.0, 0.0)
    normal = q * m.Vec3(0.0, 0.0, 1.0)
    box_axes = [q * m.Vec3(1.0, 0.0, 0.0), q * m.Vec3(0.0, 1.0, 0.0), normal]
    h = (0.5 * size, 1.0 * size, 1.5 * size)
    pentagon = [[x * size, y * size] for x, y in
                [[1.0, 0.0], [0.31, 0.95], [-0.81, 0.59], [-0.81, -0.59], [0.31, -0.95]]]
    # A hexagonal prism: eight planes, twelve corners.
    rim = size / math.cos(math.pi / 6)
    angles = [k * math.pi / 3 for k in range(6)]
    prism = m.ConvexPolytope(
        [((math.cos(a), math.sin(a), 0.0), size) for a in angles]
        + [((0.0, 0.0, 1.0), 0.5 * size), ((0.0, 0.0, -1.0), 0.5 * size)],
        [(rim * math.cos(a + math.pi / 6), rim * math.sin(a + math.pi / 6), z)
         for z in (-0.5 * size, 0.5 * size) for a in angles])
    shapes = {
        "Sphere": m.Sphere(c, 0.5 * size),
        "Capsule": m.Capsule(c, c + axis, 0.5 * size),
        "Cylinder": m.Cylinder(c, c + axis, 0.5 * size),
        "Cuboid": m.Cuboid(c, box_axes, h),
        "ConvexPolygon": m.ConvexPolygon(c, normal, pentagon),
        "ConvexPolytope": prism.rotated_quat(q).translated(c),
        "Line": m.Line(c, axis),
        "Ray": m.Ray(c, axis),
        "LineSegment": m.LineSegment(c, c + axis),
    }
    # Points of each shape: its corners, or points of its axis.
    polygon = shapes["ConvexPolygon"]
    points = {
        "Sphere": [c],
        "Capsule": [c, c + axis],
        "Cylinder": [c, c + axis],
        "Cuboid": [m.Vec3(*p) for p in shapes["Cuboid"].corners()],
        "ConvexPolygon": [polygon.center + polygon.u_axis * x + polygon.v_axis * y for x, y in polygon.vertices_2d],
        "ConvexPolytope": [m.Vec3(*p) for p in shapes["ConvexPolytope"].vertices],
        "Line": [c, c + axis * 5.0],
        "Ray": [c, c + axis * 5.0],
        "LineSegment": [c, c + axis * 0.5, c + axis],
    }
    # Along the axis (a box's first axis), and 1e-4 or 1e-6 rad off it; in the polygon's plane (by
    # `plane` in its own coordinates), and 1e-4 rad off it; a planner's small step.
    in_plane = q * m.Vec3(plane[0], plane[1], 0.0)
    moves = {"across": m.Vec3(*across), "along": axis * 0.75, "nearly along": axis * 0.75 + normal * (1.5e-4 * size),
             "nearly 1e-6": axis * 0.75 + normal * (1.5e-6 * size),
             "in plane": in_plane, "nearly in plane": in_plane + normal * 0.5e-4, "small step": m.Vec3(*(step or (2.1e-4, -3.3e-4, 4.4e-4)))}
    return shapes, points, moves

def sweep_kinds(pieces):
    return [type(p).__qualname__ for p in pieces]

# The kinds a move calls for: one list, or (for small steps, which may run along a short axis or in
# the plane as well as across) a list of such lists, any of which will do.
def kinds_ok(pieces, kinds):
    return sweep_kinds(pieces) in (kinds if isinstance(kinds[0], list) else [kinds])

def sweep_check(kind, move, kinds, shape, points, t):
    pieces = shape.stretch(t)
    assert kinds_ok(pieces, kinds), (kind, move, sweep_kinds(pieces))
    # A small step is checked with a ball as small as a tenth of it.
    near = 1e-3 if move != "small step" else 1e-5
    for p in points:
        for s in (0.0, 0.5, 1.0):
            ball = _verodavi.Sphere(p + t * s, near)
            assert any(piece._0.collides(ball) for piece in pieces), (kind, move, p, s)
    # Behind the start, beyond the shape's reach from any of its points; for a line or a ray, off the
    # plane of its strip.
    off = (points[1] - points[0]).cross(t) if kind in ("Line", "Ray") else -t
    away = points[0] + off.normalize() * 8.0
    assert not any(piece._0.collides(_verodavi.Sphere(away, 0.1)) for piece in pieces), (kind, move)

# The point c of sweep_operands (an axial shape's start, the others' centre) that places a shape of
# the kind, turned by q, near the origin or through it. Through: the origin lies on an axial shape's
# axis at the share u of its length, or inside the others, `inside` from their centre along their
# own x and y (for a polygon: in its plane, inside it beside its frame origin, which it holds too).
# Near: the same place moved along the shape's own z axis by its half thickness there and `gap`
# more, so that the origin lies outside, `gap` from it (a line or a polygon's plane `gap` away).
AXIAL = ("Capsule", "Cylinder", "Line", "Ray", "LineSegment")
HALF_Z = {"Sphere": 0.5, "Capsule": 0.5, "Cylinder": 0.5, "Cuboid": 1.5, "ConvexPolytope": 0.5}

def placement(kind, place, q=(0.1, 0.2, 0.3, 0.9), size=1.0, u=0.3, inside=(0.1, -0.05), gap=0.3):
    q = _verodavi.Quat(*q).normalize()
    if kind in AXIAL:
        c = q * _verodavi.Vec3(-2.0 * size * u, 0.0, 0.0)
    else:
        c = q * _verodavi.Vec3(inside[0] * size, inside[1] * size, 0.0)
    if place == "near":
        c = c + q * _verodavi.Vec3(0.0, 0.0, (HALF_Z.get(kind, 0.0) + gap) * size)
    return tuple(c)

def origin_check(kind, place, shape, size):
    # Through holds the origin (a line to its rounding); near leaves out a ball of a tenth of the gap.
    held = shape.collides(_verodavi.Sphere((0.0, 0.0, 0.0), 1e-6 * size if place == "through" else 0.03 * size))
    assert held == (place == "through"), (kind, place)

def sweep_case(kind, move, kinds, place=None):
    # A small step moves a robot link near the origin.
    place_args = {"c": (0.3, 0.1, 0.2), "size": 0.25} if move == "small step" else {}
    if place is not None:
        place_args = {"c": placement(kind, place)}
    shapes, points, moves = sweep_operands(_verodavi, **place_args)
    shape, t = shapes[kind], moves[move]
    if place is not None:
        origin_check(kind, place, shape, 1.0)
    sweep_check(kind, move, kinds, shape, points[kind], t)
    if BASELINE is None:
        return shape, t, None, None
    base_shapes, _, base_moves = sweep_operands(BASELINE, **place_args)
    base_shape, base_t = base_shapes[kind], base_moves[move]
    assert kinds_ok(base_shape.stretch(base_t), kinds), ("baseline", kind, move)
    return shape, t, base_shape, base_t

# 1,000 shapes of one kind, each turned and placed afresh, with a move of its own: across it, or
# every other one the move that keeps its kind (outcomes: move -> kinds). Made alike by both builds.
# Placed near or through the origin (place), each is sized 0.25 to 1.5, holds the origin or misses
# it by 0.05 to 1 of its size, and a polygon moves in its plane by 0.1 to 3 of its size. At those
# sizes a move 1e-4 rad off an axis fails the parallel test and one 1e-6 rad off passes it.
def sweep_pool(m, kind, outcomes, check, place=None):
    rng = np.random.default_rng(8)
    shapes, moves = [], []
    for i in range(1000):
        q, c, across = tuple(rng.normal(size=4)), tuple(rng.uniform(-10.0, 10.0, 3)), tuple(rng.normal(size=3))
        move = list(outcomes)[i % len(outcomes)]
        size, step, plane = 1.0, None, (0.4, 0.3)
        if move == "small step":
            # A robot link near the origin, stepped 1e-4 to 1e-3 in a random direction.
            c, size = tuple(v / 10.0 for v in c), rng.uniform(0.05, 0.5)
            step = tuple(np.array(across) / np.linalg.norm(across) * 10.0 ** rng.uniform(-4.0, -3.0))
        if place is not None:
            size = rng.uniform(0.25, 1.5)
            c = placement(kind, place, q, size, rng.uniform(0.1, 0.9), tuple(rng.uniform(-0.35, 0.35, 2)),
                          rng.uniform(0.05, 1.0))
            angle = rng.uniform(0.0, 2.0 * math.pi)
            plane = tuple(np.array([math.cos(angle), math.sin(angle)]) * size * rng.uniform(0.1, 3.0))
        kind_shapes, points, kind_moves = sweep_operands(m, q, c, across, size, step, plane)
        shapes.append(kind_shapes[kind])
        moves.append(kind_moves[move])
        if check:
            if place is not None:
                origin_check(kind, place, shapes[-1], size)
            sweep_check(kind, move, outcomes[move], shapes[-1], points[kind], moves[-1])
        else:
            assert kinds_ok(shapes[-1].stretch(moves[-1]), outcomes[move]), ("baseline", kind, move)
    return shapes, moves

def sweep_fresh(kind, outcomes, place=None):
    shapes, moves = sweep_pool(_verodavi, kind, outcomes, True, place)
    if BASELINE is None:
        return shapes, moves, None, None
    return (shapes, moves, *sweep_pool(BASELINE, kind, outcomes, False, place))

def stretch_each(shapes, moves):
    deque(map(type(shapes[0]).stretch, shapes, moves), 0)
"""

# A scene of 200 spheres swept along one move: every sphere becomes a capsule. This build's scene
# must hold each sphere's centre at the start, halfway and at the end, and miss a ball far from all.
# The spheres are spread over 20 units and moved far, or are a robot's links within 2 of the origin
# (radius 0.02 to 0.2) stepped 1e-4 to 1e-3; `steps` more moves of the same class make a pool.
# With ARM, the robot is an arm reaching out along one direction: 30 link capsules (radius 0.02 to
# 0.2, length 0.1 to 1, starting within 2 of the origin), each within a few hundredths of a radian
# of the reach, stepped 1e-4 to 1e-3 within as much of it, as a planner moves it in and out. About
# half the links' steps pass the parallel test (22 of the 30 under the reused step, 3e-4 along the
# reach); the others take the hull. Each build's swept scene must hold the pieces of the kinds its
# own links' stretch gives, and this build's must hold the links' ends.
STRETCH_SCENE = """
REACH = np.array([0.6, -0.48, 0.64])

def sweep_arm(m, steps):
    rng = np.random.default_rng(9)
    starts = rng.uniform(-2.0 / 3 ** 0.5, 2.0 / 3 ** 0.5, (30, 3))
    dirs = REACH + rng.normal(scale=0.03, size=(30, 3))
    dirs *= (rng.uniform(0.1, 1.0, 30) / np.linalg.norm(dirs, axis=1))[:, None]
    links = [m.Capsule(tuple(p), tuple(p + d), r) for p, d, r in zip(starts, dirs, rng.uniform(0.02, 0.2, 30))]
    if steps == 0:
        return m.Collider.from_any(links), links, [m.Vec3(*(REACH * 3e-4))]
    dirs = REACH + rng.normal(scale=0.03, size=(steps, 3))
    lengths = 10.0 ** rng.uniform(-4.0, -3.0, steps)
    return m.Collider.from_any(links), links, [m.Vec3(*(d / np.linalg.norm(d) * l)) for d, l in zip(dirs, lengths)]

def sweep_scene(m, robot, steps=0, arm=False):
    if arm:
        return sweep_arm(m, steps)
    rng = np.random.default_rng(7)
    spread, radii = ((2.0 / 3 ** 0.5, (0.02, 0.2)) if robot else (10.0, (0.1, 1.0)))
    balls = [m.Sphere(tuple(p), r) for p, r in zip(rng.uniform(-spread, spread, (200, 3)), rng.uniform(*radii, 200))]
    if not robot:
        return m.Collider.from_any(balls), balls, [m.Vec3(0.3, -0.4, 0.5)] * max(steps, 1)
    dirs = rng.normal(size=(max(steps, 1), 3))
    lengths = 10.0 ** rng.uniform(-4.0, -3.0, len(dirs))
    moves = [m.Vec3(*(d / np.linalg.norm(d) * l)) for d, l in zip(dirs, lengths)]
    if steps == 0:
        moves = [m.Vec3(2.1e-4, -3.3e-4, 4.4e-4)]
    return m.Collider.from_any(balls), balls, moves

def scene_check(m, scene, items, t, check):
    swept = scene.try_stretch_d(t)
    if isinstance(items[0], m.Sphere):
        assert len(swept.capsules()) == 200 and len(swept.spheres()) == 0
        points = [ball.center for ball in items]
    else:
        kinds = [k for link in items for k in sweep_kinds(link.stretch(t))]
        assert len(swept.capsules()) == kinds.count("Shape.Capsule"), (len(swept.capsules()), kinds)
        assert len(swept.polytopes()) == kinds.count("Shape.ConvexPolytope") == len(kinds) - kinds.count("Shape.Capsule")
        assert len(swept.spheres()) == len(swept.cylinders()) == len(swept.cuboids()) == 0
        points = [p for link in items for p in (link.p1, link.p2)]
    if not check:
        return
    near = min(1e-3, t.length() * 0.1)
    for p in points:
        for s in (0.0, 0.5, 1.0):
            assert swept.collides(m.Sphere(p + t * s, near))
    assert not swept.collides(m.Sphere((50.0, 50.0, 50.0), 1.0))

def sweep_each(scene, moves):
    deque(map(scene.try_stretch_d, moves), 0)

scene, items, moves = sweep_scene(_verodavi, ROBOT, STEPS, ARM)
t = moves[0]
for each in moves[:20]:
    scene_check(_verodavi, scene, items, each, True)
base_moves = None
if BASELINE is not None:
    base_scene, base_items, base_moves = sweep_scene(BASELINE, ROBOT, STEPS, ARM)
    base_t = base_moves[0]
    for each in base_moves[:20]:
        scene_check(BASELINE, base_scene, base_items, each, False)
"""


# A room's worth of obstacles (200 boxes, cylinders, capsules and spheres) moved whole, as a planner
# moves the scene of a held object per configuration: a pool of 100 motions of each kind, cycled,
# beside the same motions of the baseline. Each moved scene must answer as a scene made afresh from
# its moved items, and as the baseline's moved scene.
SCENE_MOTION = """
from itertools import cycle
def motion_scene(m):
    rng = np.random.default_rng(11)
    shapes = []
    for i in range(200):
        c = tuple(rng.uniform(-2.0, 2.0, 3))
        d = rng.uniform(-0.4, 0.4, 3)
        r = float(rng.uniform(0.02, 0.2))
        q = m.Quat(*rng.normal(size=4)).normalize()
        shapes.append([m.Cuboid((0, 0, 0), np.eye(3), (r, 2 * r, 0.5 * r)).rotated_quat(q).translated(c),
                       m.Cylinder(c, tuple(c + d), r), m.Capsule(c, tuple(c + d), r), m.Sphere(c, r)][i % 4])
    return m.Collider.from_any(shapes)

def scene_motions(m):
    rng = np.random.default_rng(12)
    quats = [m.Quat(*q).normalize() for q in rng.normal(size=(100, 4))]
    offsets = [m.Vec3(*t) for t in rng.uniform(-1.0, 1.0, (100, 3))]
    mats = [m.Mat3.from_quat(q) for q in quats]
    return {"translated": offsets, "rotated_quat": quats, "rotated_mat": mats,
            "transformed": [m.Affine3.from_mat3_translation(a, t) for a, t in zip(mats, offsets)]}

def moved_answers(m, scene, motion, args):
    rng = np.random.default_rng(13)
    probes = [m.Sphere(tuple(c), 0.05) for c in rng.uniform(-3.0, 3.0, (300, 3))]
    out = []
    for a in args[:10]:
        moved = getattr(scene, motion)(a)
        fresh = m.Collider.from_any([*moved.spheres(), *moved.capsules(), *moved.cuboids(), *moved.cylinders()])
        answers = [moved.collides(p) for p in probes]
        assert answers == [fresh.collides(p) for p in probes], (motion, "a fresh scene of the moved items")
        out.append(answers)
    return out

scene, moves = motion_scene(_verodavi), scene_motions(_verodavi)
pools = {k: cycle(v) for k, v in moves.items()}
if BASELINE is not None:
    base_scene, base_moves = motion_scene(BASELINE), scene_motions(BASELINE)
    base_pools = {k: cycle(v) for k, v in base_moves.items()}
"""


def scene_motion_rows():
    rows = []
    for motion in ("translated", "rotated_quat", "rotated_mat", "transformed"):
        check = (f"ours = moved_answers(_verodavi, scene, {motion!r}, moves[{motion!r}])\n"
                 f"assert sum(map(sum, ours)) > 50\n"
                 f"if BASELINE is not None:\n"
                 f"    assert ours == moved_answers(BASELINE, base_scene, {motion!r}, base_moves[{motion!r}])\n")
        rows.append(row(f"Collider.{motion}, 200 obstacles", f"scene.{motion}(next(pools[{motion!r}]))",
                        setup=SCENE_MOTION + check, baseline=f"base_scene.{motion}(next(base_pools[{motion!r}]))"))
    return rows


def stretch_rows():
    """Each kind's stretch, one shape with each of its moves and a pool of fresh ones, and the
    try_stretch_d of a sphere scene and of a robot arm's link capsules, beside the same calls of the
    baseline and beside Vec3.dot, the floor of a call with one object argument. The moves: across
    (general), along an axis or in the plane (the kind's own result), 1e-4 rad off those, and small
    steps of robot links: at most 1.1x the baseline. Near the origin ("near 0", the origin outside
    the shape) and through it ("through 0", the origin inside it or on its axis), where the guards
    measure at the origin's own distance: moves along an axis 1e-4 and 1e-6 rad off it ("nearly
    1e-4", "nearly 1e-6"), and polygons moved in their plane, at most 1.25x."""
    hull = {"Sphere": ["Shape.Capsule"], "Capsule": ["Shape.Capsule"] * 4 + ["Shape.ConvexPolytope"],
            "Cylinder": ["Shape.Capsule"] * 4 + ["Shape.ConvexPolytope"], "Cuboid": ["Shape.ConvexPolytope"],
            "ConvexPolygon": ["Shape.ConvexPolytope"], "ConvexPolytope": ["Shape.ConvexPolytope"],
            "Line": ["Shape.ConvexPolygon"], "Ray": ["Shape.ConvexPolygon"], "LineSegment": ["Shape.ConvexPolygon"]}
    kept = {"Capsule": "along", "Cylinder": "along", "ConvexPolygon": "in plane", "LineSegment": "along"}
    # The classes beyond those: exactly along, nearly along (or in the plane), small steps.
    along = {"Cuboid": "along", "Line": "along", "Ray": "along"}
    nearly = {"Capsule": "nearly along", "Cylinder": "nearly along", "Cuboid": "nearly along",
              "ConvexPolygon": "nearly in plane", "Line": "nearly along", "Ray": "nearly along",
              "LineSegment": "nearly along"}
    rows = []
    for kind, kinds in hull.items():
        cases = [("across", kinds)] + ([(kept[kind], [f"Shape.{kind}"])] if kind in kept else [])
        for move, want in cases:
            setup = STRETCH + f"shape, t, base_shape, base_t = sweep_case({kind!r}, {move!r}, {want!r})"
            name = f"{kind}.stretch, {move}" if kind in kept else f"{kind}.stretch"
            rows.append(row(name, "shape.stretch(t)", setup=setup, targets={"baseline": 1.1}, Vec3="a.dot(b)",
                            baseline="base_shape.stretch(base_t)"))
        # The same kind afresh: a pool of shapes and moves larger than the caches of branches keep.
        outcomes = {move: want for move, want in cases}
        setup = STRETCH + f"shapes, moves, base_shapes, base_moves = sweep_fresh({kind!r}, {outcomes!r})"
        rows.append(row(f"{kind}.stretch, 1000 fresh", "stretch_each(shapes, moves)", setup=setup,
                        per={"_verodavi": "len(shapes)", "baseline": "len(base_shapes)"}, targets={"baseline": 1.1},
                        baseline="stretch_each(base_shapes, base_moves)"))
        more = ([(along[kind], [f"Shape.{kind}"])] if kind in along else []) + \
            ([(nearly[kind], kinds)] if kind in nearly else []) + \
            [("small step", [kinds, [f"Shape.{kind}"]] if kind != "ConvexPolytope" else kinds)]
        for move, want in more:
            setup = STRETCH + f"shape, t, base_shape, base_t = sweep_case({kind!r}, {move!r}, {want!r})"
            rows.append(row(f"{kind}.stretch, {move}", "shape.stretch(t)", setup=setup, targets={"baseline": 1.1},
                            Vec3="a.dot(b)", baseline="base_shape.stretch(base_t)"))
            setup = STRETCH + f"shapes, moves, base_shapes, base_moves = sweep_fresh({kind!r}, {{{move!r}: {want!r}}})"
            rows.append(row(f"{kind}.stretch, {move}, 1000 fresh", "stretch_each(shapes, moves)", setup=setup,
                            per={"_verodavi": "len(shapes)", "baseline": "len(base_shapes)"},
                            targets={"baseline": 1.1}, baseline="stretch_each(base_shapes, base_moves)"))
    # Near and through the origin. A move 1e-6 rad off an axis passes the parallel test of shapes
    # this size: its result is the kind's own, or the hull where a mend takes it instead.
    for kind in ("Capsule", "Cylinder", "Cuboid", "Line", "Ray", "LineSegment"):
        for move, shown, want in (("nearly along", "nearly 1e-4", hull[kind]),
                                  ("nearly 1e-6", "nearly 1e-6", [hull[kind], [f"Shape.{kind}"]])):
            rows += origin_rows(kind, move, shown, want)
    rows += origin_rows("ConvexPolygon", "in plane", "in plane", ["Shape.ConvexPolygon"])
    for robot, steps, arm, name in ((False, 0, False, "200-sphere scene"), (True, 0, False, "200-sphere robot, small step"),
                                    (True, 0, True, "30-capsule arm, small step")):
        setup = f"ROBOT, STEPS, ARM = {robot}, {steps}, {arm}\n" + STRETCH + STRETCH_SCENE
        rows.append(row(f"try_stretch_d, {name}", "scene.try_stretch_d(t)", setup=setup, targets={"baseline": 1.1},
                        Vec3="a.dot(b)", baseline="base_scene.try_stretch_d(base_t)"))
    for arm, name in ((False, "200-sphere robot"), (True, "30-capsule arm")):
        setup = f"ROBOT, STEPS, ARM = True, 100, {arm}\n" + STRETCH + STRETCH_SCENE
        rows.append(row(f"try_stretch_d, {name}, 100 fresh steps", "sweep_each(scene, moves)", setup=setup,
                        per={"_verodavi": "len(moves)", "baseline": "len(base_moves)"}, targets={"baseline": 1.1},
                        baseline="sweep_each(base_scene, base_moves)"))
    return rows


def origin_rows(kind, move, shown, want):
    """One shape of the kind near the origin and one through it with the move, and a pool of each."""
    rows = []
    for place in ("near", "through"):
        setup = STRETCH + f"shape, t, base_shape, base_t = sweep_case({kind!r}, {move!r}, {want!r}, {place!r})"
        rows.append(row(f"{kind}.stretch, {shown}, {place} 0", "shape.stretch(t)", setup=setup,
                        targets={"baseline": 1.25}, Vec3="a.dot(b)", baseline="base_shape.stretch(base_t)"))
        setup = STRETCH + f"shapes, moves, base_shapes, base_moves = sweep_fresh({kind!r}, {{{move!r}: {want!r}}}, {place!r})"
        rows.append(row(f"{kind}.stretch, {shown}, {place} 0, 1000 fresh", "stretch_each(shapes, moves)",
                        setup=setup, per={"_verodavi": "len(shapes)", "baseline": "len(base_shapes)"},
                        targets={"baseline": 1.25}, baseline="stretch_each(base_shapes, base_moves)"))
    return rows


# A cloud of n uniform points and one query sphere inside it, for every library: the tree (built for
# the query radii it serves), cKDTree's ball query and NumPy's brute force over the same points.
CLOUD_QUERY = """
from _verodavi import Pointcloud, Sphere
pts = np.random.default_rng({n}).uniform(-1.0, 1.0, size=({n}, 3))
cloud = Pointcloud(pts, r_range=(0.0, 0.1), point_radius=0.01)
c, r = np.array([0.123, -0.456, 0.789]), 0.02
qs = Sphere(tuple(c), r)
try:
    from scipy.spatial import cKDTree
    tree = cKDTree(pts)
except ImportError:
    tree = None
"""


def cloud_rows(sizes):
    return [row(f"Pointcloud.collides(Sphere), {n}", "cloud.collides(qs)", setup=CLOUD_QUERY.format(n=n),
                targets={"SciPy": 1.0, "NumPy": 0.1},
                SciPy="tree.query_ball_point(c, r + 0.01, return_length=True) > 0",
                NumPy="bool((((pts - c) ** 2).sum(axis=1) <= (r + 0.01) ** 2).any())")
            for n in sizes]


def sphere_rows(sizes):
    return [row(f"any_collides_sphere, {n} spheres", "sc.any_collides_sphere(q)",
                setup=SPHERES.format(n=n), targets={"NumPy": 0.1} if n > 256 else {},
                NumPy="bool(((ns[:, 3] + nr) ** 2 >= ((ns[:, :3] - nq) ** 2).sum(axis=1)).any())")
            for n in sizes]


# The curve rows' operands. The NumPy peer is the same evaluation written with arrays: the cubic's
# Bernstein form, and the nearest-point search of the curve classes (25 samples, then 40 ternary
# steps), for one parameter or query and for 1,000 at once. The peer "Vec3" is a.dot(b), "C++" the
# library call of the same method (bench_curves): a method costs at most the library call plus 1.5
# Vec3.dot.
CURVES = """
from _verodavi import CubicBezier, Polyline
P = np.array([[0.0, 0.0, 0.0], [1.0, 2.0, 0.0], [2.0, -1.0, 0.0], [3.0, 0.0, 0.0]])
cb = CubicBezier(*P)
# Points and rotations as the module's own objects, as Vec3.dot takes its argument.
q = Vec3(1.5, 2.0, 0.0)
rq = _verodavi.Quat(0.1, 0.2, 0.3, 0.9)
nq = np.array([[1.5, 2.0, 0.0]])
ts = np.linspace(0.0, 1.0, 1000)
tl = ts.tolist()
qs = np.random.default_rng(2).uniform(-4.0, 4.0, (1000, 3))
ql = [Vec3(*p) for p in qs]
pl_pts = np.random.default_rng(3).uniform(-1.0, 1.0, (10_000, 3))
pl = Polyline(pl_pts)

def np_point(t):
    t = np.asarray(t, dtype=float)[..., None]
    s = 1.0 - t
    return s * s * s * P[0] + 3.0 * s * s * t * P[1] + 3.0 * s * t * t * P[2] + t * t * t * P[3]

SAMPLES = np_point(np.arange(25) / 24.0)

def np_nearest(q):
    d = ((q[:, None, :] - SAMPLES[None]) ** 2).sum(axis=2)
    best = d.argmin(axis=1) / 24.0
    lo, hi = np.maximum(best - 1 / 24, 0.0), np.minimum(best + 1 / 24, 1.0)
    for _ in range(40):
        third = (hi - lo) / 3.0
        t1, t2 = lo + third, hi - third
        closer = ((q - np_point(t1)) ** 2).sum(axis=1) < ((q - np_point(t2)) ** 2).sum(axis=1)
        hi, lo = np.where(closer, t2, hi), np.where(closer, lo, t1)
    t = (lo + hi) * 0.5
    p = np_point(t)
    return t, p, ((q - p) ** 2).sum(axis=1)
"""


def curve_rows():
    dot = "a.dot(b)"

    def cxx(name):
        return {"C++": lambda: CXX_CURVES.time(name)}

    budget = {"C++": "+1.5*Vec3"}
    rows = [
        row("CubicBezier.point(t)", "cb.point(0.3)", setup=CURVES, Vec3=dot, NumPy="np_point(0.3)",
            external=cxx("cubic/point"), targets={"Vec3": 1.5, "NumPy": 1.0}),
        row("CubicBezier.point, 1000 ts", "[cb.point(t) for t in tl]", setup=CURVES, NumPy="np_point(ts)"),
        row("CubicBezier.nearest(p)", "cb.nearest(q)", setup=CURVES, Vec3=dot, NumPy="np_nearest(nq)",
            external=cxx("cubic/nearest"), targets={"NumPy": 1.0, **budget}),
        row("CubicBezier.nearest, 1000 ps", "[cb.nearest(p) for p in ql]", setup=CURVES, NumPy="np_nearest(qs)"),
        row("Polyline.length(), 10000 points", "pl.length()", setup=CURVES, Vec3=dot,
            NumPy="np.linalg.norm(np.diff(pl_pts, axis=0), axis=1).sum()", external=cxx("polyline10000/length"),
            targets={"NumPy": 1.0, **budget}),
    ]
    # Every other method beside its library call and Vec3.dot.
    for call, name in [("velocity(0.3)", "velocity"), ("tangent(0.3)", "tangent"), ("normal(0.3)", "normal"),
                       ("curvature(0.3)", "curvature"), ("length()", "length"),
                       ("arc_length_to(0.3)", "arc_length_to"), ("t_at_distance(1.0)", "t_at_distance"),
                       ("point_at_distance(1.0)", "point_at_distance"), ("distance(q)", "distance"),
                       ("endpoints()", "endpoints"), ("subcurve(0.2, 0.7)", "subcurve"),
                       ("split_at(0.3)", "split_at"), ("reversed()", "reversed"), ("aabb()", "bounds"),
                       ("translated(q)", "translated"), ("rotated_quat(rq)", "rotated_quat"),
                       ("abs_diff_eq(cb, 0.0)", "abs_diff_eq")]:
        rows.append(row(f"CubicBezier.{call}", f"cb.{call}", setup=CURVES, Vec3=dot, external=cxx(f"cubic/{name}"),
                        targets=budget))
    return rows


class ArmData:
    """The arm client of examples/arm.py and what its rows share, made on first use and kept for the
    run (the largest cloud takes seconds to build): configurations, the arm's spheres placed by the
    module, the clutter as a scene and as arrays, room clouds with a cKDTree over the same
    single-precision points; and the NumPy peers. Every answer is checked against a double-precision
    oracle when first made: sphere centres against NumPy's forward kinematics, each configuration's
    clutter answer against NumPy's distances, each cloud's answers for the pool against cKDTree's."""

    CONFIGURATIONS = 10_000
    POOL = 2_000  # the configurations the cloud rows cycle through

    def __init__(self):
        self.made = {}

    def once(self, key, make):
        if key not in self.made:
            self.made[key] = make()
        return self.made[key]

    @property
    def arm(self):
        def load():
            sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "examples"))
            import arm
            return arm
        return self.once("arm", load)

    @property
    def configurations(self):
        return self.once("q", lambda: self.arm.random_configurations(self.CONFIGURATIONS))

    @property
    def radii(self):
        import numpy as np
        return self.once("radii", lambda: np.array([r for link in self.arm.LINK_SPHERES for _, r in link]))

    @property
    def spheres(self):
        """The arm's 30 spheres of every configuration, placed by the module."""
        def place():
            import numpy as np
            spheres = [self.arm.arm_spheres(q) for q in self.configurations]
            centres = np.array([[tuple(s.center) for s in a] for a in spheres])
            # Sphere centres are single precision: NumPy's agree to within its rounding.
            assert np.abs(centres - self.np_fk(self.configurations)).max() < 1e-6, "forward kinematics differ"
            assert (np.array([[s.radius for s in a] for a in spheres]) == self.radii.astype(np.float32)).all()
            self.made["centres"] = centres
            return spheres
        return self.once("spheres", place)

    @property
    def centres(self):
        """The spheres' centres as an (n, 30, 3) array, as the module holds them."""
        self.spheres
        return self.made["centres"]

    @property
    def clutter(self):
        """The clutter as a Collider."""
        def make():
            import numpy as np
            scene = self.arm.clutter_scene(self.arm.clutter())
            margin = np.concatenate([self.np_clutter_margin(self.centres[i:i + 500])
                                     for i in range(0, len(self.centres), 500)])
            agree([self.arm.in_collision(scene, s) for s in self.spheres], margin, "the clutter scene")
            hits = np.concatenate([self.np_clutter_hits(self.centres[i:i + 500])
                                   for i in range(0, len(self.centres), 500)])
            agree(hits, margin, "NumPy's clutter check")
            return scene
        return self.once("clutter", make)

    @property
    def clutter_arrays(self):
        """The clutter for NumPy, as the module holds it: box centres, axes (one per row), half
        extents; cylinder ends p1, axes p2 - p1, radii."""
        def make():
            import numpy as np
            shapes = self.arm.clutter()
            boxes = [s for s in shapes if isinstance(s, self.arm.Cuboid)]
            cylinders = [s for s in shapes if isinstance(s, self.arm.Cylinder)]
            p1 = np.array([tuple(c.p1) for c in cylinders])
            return (np.array([tuple(b.center) for b in boxes]), np.array([[tuple(a) for a in b.axes] for b in boxes]),
                    np.array([tuple(b.half_extents) for b in boxes]),
                    p1, np.array([tuple(c.p2) for c in cylinders]) - p1, np.array([c.radius for c in cylinders]))
        return self.once("clutter arrays", make)

    def room(self, n):
        """A room cloud of n points built for the arm's radii, a cKDTree over the same points, and the
        points."""
        def make():
            import numpy as np
            from scipy.spatial import cKDTree
            pts = self.arm.room_points(n).astype(np.float32).astype(np.float64)
            cloud, tree = self.arm.room_cloud(pts), cKDTree(pts)
            ours = [self.arm.in_collision(cloud, s) for s in self.spheres[:self.POOL]]
            d, _ = tree.query(self.centres[:self.POOL], distance_upper_bound=self.radii.max())
            agree(ours, (d - self.radii).min(axis=1), f"the room cloud of {n} points")
            return cloud, tree, pts
        return self.once(("room", n), make)

    @staticmethod
    def np_rotations(axis, angles):
        """The rotations about a unit axis by each angle (Rodrigues), as an (n, 3, 3) array."""
        import numpy as np
        k = np.array([[0.0, -axis[2], axis[1]], [axis[2], 0.0, -axis[0]], [-axis[1], axis[0], 0.0]])
        s, c = np.sin(angles)[:, None, None], np.cos(angles)[:, None, None]
        return np.eye(3) + s * k + (1.0 - c) * (k @ k)

    def np_fk(self, q):
        """The arm's sphere centres for configurations q (n, 6), as an (n, 30, 3) array."""
        import numpy as np
        arm = self.arm
        rotation = np.broadcast_to(np.eye(3), (len(q), 3, 3))
        origin = np.broadcast_to(np.array(tuple(arm.BASE)), (len(q), 3))
        out = []
        for j, ((offset, axis, _, _), link) in enumerate(zip(arm.JOINTS, arm.LINK_SPHERES)):
            origin = origin + rotation @ np.array(tuple(offset))
            rotation = rotation @ self.np_rotations(tuple(axis), q[:, j])
            local = np.array([tuple(p) for p, _ in link])
            out.append(origin[:, None, :] + np.einsum("nij,kj->nki", rotation, local))
        return np.concatenate(out, axis=1)

    def np_clutter_distances(self, centres):
        """Squared distances from each sphere centre to each box and to each solid cylinder, as
        (spheres, boxes) and (spheres, cylinders) arrays. The projections on the box axes and the
        cylinder axes are matrix products."""
        import numpy as np
        bc, ba, bh, p1, axis, cr = self.clutter_arrays
        c = centres.reshape(-1, 3)
        box = 0.0
        for j in range(3):  # box axis j of every box
            local = c @ ba[:, j].T - (bc * ba[:, j]).sum(-1)
            box = box + np.maximum(np.abs(local) - bh[:, j], 0.0) ** 2
        length2 = (axis * axis).sum(-1)
        along = c @ axis.T - (p1 * axis).sum(-1)  # (c - p1) . axis
        w2 = (c * c).sum(-1)[:, None] - 2.0 * (c @ p1.T) + (p1 * p1).sum(-1)  # |c - p1|^2
        t = along / length2
        radial = np.maximum(np.sqrt(np.maximum(w2 - along * t, 0.0)) - cr, 0.0)
        axial = np.maximum(np.maximum(-t, t - 1.0), 0.0)
        return box, radial * radial + axial * axial * length2

    def np_clutter_hits(self, centres):
        """Per configuration, whether a sphere touches a box or a cylinder."""
        import numpy as np
        box, cylinder = self.np_clutter_distances(centres)
        r2 = np.tile(self.radii ** 2, len(centres))[:, None]
        return ((box <= r2).any(axis=1) | (cylinder <= r2).any(axis=1)).reshape(len(centres), -1).any(axis=1)

    def np_clutter_margin(self, centres):
        """Per configuration, the least distance from a sphere to the clutter minus its radius."""
        import numpy as np
        box, cylinder = self.np_clutter_distances(centres)
        least = np.sqrt(np.minimum(box.min(axis=1), cylinder.min(axis=1))).reshape(len(centres), -1)
        return (least - self.radii).min(axis=1)

def agree(answers, margin, what):
    """Touch-or-not answers against a double-precision oracle's margins (distance minus radius, at
    most 0 for a touch): equal wherever the margin is beyond single precision's rounding."""
    import numpy as np
    differ = np.asarray(answers) != (margin <= 0.0)
    assert not (differ & (np.abs(margin) > 1e-6)).any(), f"{what}: answers differ from the oracle's"


ARM = ArmData()

# The arm's rows: each statement is one configuration (the module's, cycling through the pool) or a
# batch of them (NumPy's, vectorised over a batch of configurations, of the size that NumPy runs
# fastest per configuration here; `per` divides). SciPy's cloud check is cKDTree's batched
# nearest-point query of the 30 centres with distance_upper_bound (faster here than
# query_ball_point with the radii and return_length), one configuration a call.
ARM_SETUP = """
from itertools import cycle
from _verodavi import Collider
from scipy.spatial import cKDTree
arm = ARM.arm
FK_BATCH, CLUTTER_BATCH = 1000, 10
q_pool = cycle(ARM.configurations[:ARM.POOL])
q_batch = ARM.configurations[:FK_BATCH]
spheres = cycle(ARM.spheres[:ARM.POOL])
centres = cycle(ARM.centres[:ARM.POOL])
centre_batch = ARM.centres[:CLUTTER_BATCH]
radii, r_max = ARM.radii, ARM.radii.max()
def kd_check(tree, c):
    return bool((tree.query(c, distance_upper_bound=r_max)[0] <= radii).any())
"""

ARM_ROOM = ARM_SETUP + """
room, tree, room_pts = ARM.room({n})
"""

# One sphere at a time: the spheres of the pool's first 200 configurations in turn, and a scene
# holding each of them for collides_other.
ARM_SPHERE = ARM_ROOM + """
pool = [s for a in ARM.spheres[:ARM.POOL // 10] for s in a]
one = cycle(pool)
one_scene = cycle([Collider.from_any(s) for s in pool])
room_scene = ARM.once(("room scene", {n}), lambda: Collider.from_any(room))
"""

# The arm's 30 spheres of one configuration as a scene of their own, made per configuration: by
# from_any of the list (or of a SphereCollection) beside Collider() and 30 add calls ("loop"); the
# clutter check through that scene's collides_other beside the loop over the spheres. Every form
# gives the same scene and the same answers, checked first.
ARM_SCENE = ARM_SETUP + """
import pickle
from _verodavi import SphereCollection
scene = ARM.clutter
lists = ARM.spheres[:ARM.POOL]
sets = cycle([SphereCollection.from_slice(a) for a in lists])
def add_each(spheres):
    c = Collider()
    for s in spheres:
        c.add(s)
    return c
for a in lists[:200]:
    state = pickle.dumps(add_each(a))
    assert pickle.dumps(Collider.from_any(a)) == state and pickle.dumps(Collider.from_any(tuple(a))) == state
    assert pickle.dumps(Collider.from_any(SphereCollection.from_slice(a))) == state
answers = [arm.in_collision(scene, a) for a in lists]
assert [Collider.from_any(a).collides_other(scene) for a in lists] == answers
assert [scene.collides_other(Collider.from_any(a)) for a in lists] == answers
"""

# Fresh single-sphere queries near the room's surfaces: a pool far larger than a round's calls, so
# that no query meets the caches a repeated one left warm. Centres lie within 10 cm of a surface
# and the radii span the arm's, so about half touch. Answers are checked against cKDTree's distances.
ARM_FRESH = ARM_ROOM + """
from _verodavi import Sphere
FRESH = 300_000
_rng = np.random.default_rng(17)
fresh_c = (arm.room_points(FRESH, seed=23) + _rng.uniform(-0.1, 0.1, (FRESH, 3))).astype(np.float32).astype(np.float64)
fresh_r = _rng.uniform(0.04, 0.08, FRESH).astype(np.float32).astype(np.float64)
fresh_s = [Sphere(tuple(c), r) for c, r in zip(fresh_c, fresh_r)]
_d, _ = tree.query(fresh_c, distance_upper_bound=0.1)
_ours = np.array([room.collides(s) for s in fresh_s])
agree(_ours, _d - fresh_r, "fresh queries near the room's surfaces")
assert 0.2 < _ours.mean() < 0.8
fresh = cycle(fresh_s)
fresh_kd = cycle(zip(fresh_c, fresh_r))
def kd_one(cr):
    return tree.query_ball_point(cr[0], cr[1], return_length=True) > 0
"""

# A cloud built from an array beside the same cloud built from a list of lists: the same cloud, bit
# for bit (its state), checked first.
CLOUD_FROM = """
import pickle
from _verodavi import Pointcloud
arm = ARM.arm
room_pts = arm.room_points({n})
room_list = room_pts.tolist()
R = (min(arm.LINK_RADII), max(arm.LINK_RADII))
assert pickle.dumps(Pointcloud(room_pts, r_range=R)) == pickle.dumps(Pointcloud(room_list, r_range=R))
try:
    from scipy.spatial import cKDTree
except ImportError:
    cKDTree = None
"""


def arm_rows():
    rows = [
        row("arm: forward kinematics", "arm.arm_spheres(next(q_pool))", setup=ARM_SETUP, per={"NumPy": "FK_BATCH"},
            NumPy="ARM.np_fk(q_batch)"),
        row("arm: clutter check (200 shapes)", "arm.in_collision(scene, next(spheres))",
            setup=ARM_SETUP + "scene = ARM.clutter", per={"NumPy": "CLUTTER_BATCH"},
            NumPy="ARM.np_clutter_hits(centre_batch)"),
    ]
    for n in (50_000, 100_000, 200_000, 1_000_000):
        shown = f"{n // 1000}k" if n < 1_000_000 else f"{n // 1_000_000}M"
        rows.append(row(f"arm: room check, {shown} points", "arm.in_collision(room, next(spheres))",
                        setup=ARM_ROOM.format(n=n), targets={"SciPy": 0.5},
                        SciPy="kd_check(tree, next(centres))"))
    n = 1_000_000
    rows += [
        # One sphere's question beside cKDTree's batched query of a configuration, per sphere.
        row("Pointcloud.collides, 1M room", "room.collides(next(one))", setup=ARM_SPHERE.format(n=n),
            per={"SciPy": "30"}, limit=2e-6, SciPy="kd_check(tree, next(centres))"),
        row("collides_other, scene with 1M cloud", "next(one_scene).collides_other(room_scene)",
            setup=ARM_SPHERE.format(n=n), targets={"direct": 3.0}, direct="room.collides(next(one))"),
        row("Pointcloud(1M room, r_range)", "arm.room_cloud(room_pts)", setup=ARM_ROOM.format(n=n),
            targets={"SciPy": 4.0}, rounds=3, SciPy="cKDTree(room_pts)"),
        # The arm's spheres as a scene made per configuration.
        row("arm: 30-sphere scene, from_any", "Collider.from_any(next(spheres))", setup=ARM_SCENE,
            targets={"loop": 1.5}, loop="add_each(next(spheres))"),
        row("arm: 30-sphere scene, from_any(set)", "Collider.from_any(next(sets))", setup=ARM_SCENE,
            targets={"loop": 1.5}, loop="add_each(next(spheres))"),
        row("arm: clutter, scene per config", "Collider.from_any(next(spheres)).collides_other(scene)",
            setup=ARM_SCENE, loop="arm.in_collision(scene, next(spheres))"),
        # collides_other walks its argument's items against the receiver: the arm's 30 spheres
        # against the clutter, rather than the clutter's 200 shapes against the arm.
        row("arm: clutter.collides_other(arm)", "scene.collides_other(Collider.from_any(next(spheres)))",
            setup=ARM_SCENE, loop="arm.in_collision(scene, next(spheres))"),
    ]
    for n in (100_000, 1_000_000):
        shown = f"{n // 1000}k" if n < 1_000_000 else f"{n // 1_000_000}M"
        rows += [
            row(f"arm: fresh query near room, {shown}", "room.collides(next(fresh))", setup=ARM_FRESH.format(n=n),
                SciPy="kd_one(next(fresh_kd))"),
            row(f"Pointcloud(array, r_range), {shown}", "Pointcloud(room_pts, r_range=R)",
                setup=CLOUD_FROM.format(n=n), targets={"list": 1.0}, rounds=3,
                list="Pointcloud(room_list, r_range=R)", SciPy="cKDTree(room_pts)"),
        ]
    return rows


# Growing a sphere set or a scene one item at a time: the cost per item of n items beside the cost
# per item of 10,000.
GROW = """
from _verodavi import Collider, Sphere, SphereCollection
rng = np.random.default_rng(5)
items = [Sphere(tuple(c), r) for c, r in zip(rng.uniform(-100.0, 100.0, ({n}, 3)), rng.uniform(0.1, 1.0, {n}))]
few = items[:10_000]
def push_each(items):
    s = SphereCollection()
    for x in items:
        s.push(x)
def add_each(items):
    c = Collider()
    for x in items:
        c.add(x)
"""


def growth_rows(n):
    return [row(f"{what}, {n // 1000}k", f"{call}(items)", setup=GROW.format(n=n),
                per={"_verodavi": str(n), "at 10k": "10_000"}, targets={"at 10k": 2.0}, rounds=3,
                at_10k=f"{call}(few)")
            for what, call in (("SphereCollection.push", "push_each"), ("Collider.add", "add_each"),
                               ("Collider.from_any", "Collider.from_any"))]


# Scenes as a planner builds them, one per configuration, beside the same builds in an older build of
# the module (--baseline): the arm's 30 spheres by from_any and by 30 add calls, its links as 30
# capsules (each sphere's centre to the next one's, with its radius), the clutter's 200 boxes and
# cylinders, and the two 100-item halves of a clutter included into an empty scene. Each row cycles
# through a pool (200 configurations, 20 clutters), the same items in both modules (copied through
# their states). Checked first: both modules build the same scene (state and mask), and this
# build's scene sphere holds every item's own bound, measured in double.
SCENE_BUILD = """
import math
from itertools import cycle
def port(shape, m):
    return getattr(m, type(shape).__name__)(**shape.__getnewargs_ex__()[1])
def build_operands(m):
    arms = [[port(s, m) for s in a] for a in ARM.spheres[:200]]
    links = [[m.Capsule(tuple(a[i].center), tuple(a[min(i + 1, len(a) - 1)].center), a[i].radius)
              for i in range(len(a))] for a in arms]
    clutters = [[port(s, m) for s in ARM.arm.clutter(seed=k)] for k in range(20)]
    halves = [(m.Collider.from_any(c[:100]), m.Collider.from_any(c[100:])) for c in clutters]
    return {"spheres": arms, "links": links, "clutter": clutters, "halves": halves}
def add_each(m, shapes):
    c = m.Collider()
    for s in shapes:
        c.add(s)
    return c
def include_two(m, halves):
    c = m.Collider()
    c.include(halves[0])
    c.include(halves[1])
    return c
BUILDS = {"from_any": lambda m, x: m.Collider.from_any(x), "add": add_each, "include": include_two}
def state(c):
    return c.__getnewargs_ex__()[1]["__pickle_state__"]
def holds_all(c, items):
    b = c.broadphase()
    for item in items:
        s = item.broadphase()
        dx, dy, dz = (s.center[k] - b.center[k] for k in range(3))
        if not math.sqrt((dx * dx + dy * dy) + dz * dz) + abs(s.radius) <= b.radius:
            return False
    return True
build = BUILDS[BUILD]
ours_pool = build_operands(_verodavi)[POOL]
for x in ours_pool:
    items = [i for h in x for i in [*h.cuboids(), *h.cylinders()]] if POOL == "halves" else x
    assert holds_all(build(_verodavi, x), items)
ours = cycle(ours_pool)
if BASELINE is not None:
    base_pool = build_operands(BASELINE)[POOL]
    for x, y in zip(ours_pool, base_pool):
        a, b = build(_verodavi, x), build(BASELINE, y)
        assert state(a) == state(b) and a.mask() == b.mask()
    base = cycle(base_pool)
"""


def scene_build_rows():
    return [row(f"scene build: {what}", "build(_verodavi, next(ours))",
                setup=f"POOL, BUILD = {pool!r}, {build!r}\n" + SCENE_BUILD, targets={"baseline": 1.05},
                baseline="build(BASELINE, next(base))")
            for what, pool, build in [("30 spheres, from_any", "spheres", "from_any"),
                                      ("30 spheres, 30 x add", "spheres", "add"),
                                      ("30 link capsules, from_any", "links", "from_any"),
                                      ("200 boxes, cylinders, from_any", "clutter", "from_any"),
                                      ("include two 100-item scenes", "halves", "include")]]


# A room cloud as users first build it, Pointcloud(points) with its default range (0, 0), beside the
# same points built for the robot's radii. Neither keeps a tree (both are counted and refused), so
# the default build should cost little more than the one that names its radii. Checked first: both
# states hold no tree, and both clouds answer spheres near the surfaces as cKDTree's distances do.
ROOM_DEFAULT = """
from _verodavi import Pointcloud, Sphere
from scipy.spatial import cKDTree
arm = ARM.arm
room_pts = arm.room_points({n}).astype(np.float32).astype(np.float64)
R = (min(arm.LINK_RADII), max(arm.LINK_RADII))
default, radii = Pointcloud(room_pts), Pointcloud(room_pts, r_range=R)
for c in (default, radii):
    assert pickle.loads(c.__getnewargs_ex__()[1]["__pickle_state__"])["tree"]["afforded"] == [[], [], []]
_rng = np.random.default_rng(29)
_c = (arm.room_points(2_000, seed=31) + _rng.uniform(-0.1, 0.1, (2_000, 3))).astype(np.float32).astype(np.float64)
_r = _rng.uniform(*R, 2_000).astype(np.float32).astype(np.float64)
_d, _ = cKDTree(room_pts).query(_c, distance_upper_bound=0.1)
for c in (default, radii):
    agree([c.collides(Sphere(tuple(x), r)) for x, r in zip(_c, _r)], _d - _r, "a room cloud of {n} points")
"""


def room_default_rows():
    return [row(f"Pointcloud(room) default, {n // 1000}k", "Pointcloud(room_pts)", setup=ROOM_DEFAULT.format(n=n),
                targets={"radii": 1.3}, rounds=5, radii="Pointcloud(room_pts, r_range=R)")
            for n in (50_000, 100_000, 200_000)]


# A shape outside a scene of 10^5 obstacles in a cube of 100 m about the origin (spheres, boxes,
# capsules, or a quarter each with cylinders) beside the same shape against a scene of the first of
# them: the scene's bound answers both, so the large scene should cost at most 3x the small one,
# whatever the shape's kind and whether the scene's kind is tested with a bound or item by item.
# Checked first: no obstacle touches the shape, by each obstacle's own test and by distance, and the
# shape moved among the obstacles hits.
OUTSIDE = """
from _verodavi import Capsule, Collider, Cuboid, Cylinder, Sphere
_rng = np.random.default_rng(37)
_kinds = {{"spheres": "s", "boxes": "b", "capsules": "c", "mixed": "sbcy"}}["{scene}"]
# One short of a whole block of eight per kind: the sphere query tests the last 7 items of each
# kind without a bound, unless the scene's bound answers for them.
_n = 100_000 // len(_kinds) - 1
_c, _d = _rng.uniform(-50.0, 50.0, (4, _n, 3)), _rng.uniform(-1.0, 1.0, (2, _n, 3))
_r = _rng.uniform(0.1, 1.0, (4, _n))
_axes = ((1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0))
_make = {{"s": lambda: [Sphere(tuple(c), r) for c, r in zip(_c[0], _r[0])],
         "b": lambda: [Cuboid(tuple(c), _axes, (r, r, r)) for c, r in zip(_c[1], _r[1])],
         "c": lambda: [Capsule(tuple(c), tuple(c + d), r) for c, d, r in zip(_c[2], _d[0], _r[2])],
         "y": lambda: [Cylinder(tuple(c), tuple(c + d), r) for c, d, r in zip(_c[3], _d[1], _r[3])]}}
obstacles = [o for k in _kinds for o in _make[k]()]
large, one = Collider.from_any(obstacles), Collider.from_any(obstacles[:1])
_far = (0.0, -800.0, 300.0)
def _at(p):
    return {{"sphere": lambda: Sphere(p, 1.0),
            "capsule": lambda: Capsule(p, (p[0] + 1.0, p[1] + 2.0, p[2] - 2.0), 0.5),
            "box": lambda: Cuboid(p, ((0.8, 0.6, 0.0), (-0.6, 0.8, 0.0), (0.0, 0.0, 1.0)), (2.0, 1.0, 3.0)),
            "cylinder": lambda: Cylinder(p, (p[0] - 2.0, p[1] + 1.0, p[2] + 2.0), 0.5)}}["{shape}"]()
q = _at(_far)
# Every obstacle lies within 100 m of the origin, the shape beyond 800 m.
assert (np.linalg.norm(_c, axis=2) + 2.0).max() < 100.0 < 800.0 - 4.0
assert not large.collides(q) and not one.collides(q) and not any(q.collides(o) for o in obstacles)
_last = obstacles[-1]
assert large.collides(_at(tuple(_last.p1 if hasattr(_last, "p1") else _last.center)))
"""


def outside_scene_rows():
    return [row(f"Collider.collides, 100k {scene}, far {shape}", "large.collides(q)",
                setup=OUTSIDE.format(scene=scene, shape=shape), targets={"one item": 3.0}, one_item="one.collides(q)")
            for scene in ("spheres", "boxes", "capsules", "mixed") for shape in ("sphere", "capsule", "box", "cylinder")]


# A long path resampled at equal distances: the module's point_at_distance per distance, beside
# NumPy's running sums and search. NumPy sums in double precision, the module in single: their
# points agree to within the single-precision sum's rounding, a few millimetres along this
# 1.6 km path (1e-5 of its length bounds it).
PATH = """
from _verodavi import Polyline
path = np.cumsum(np.random.default_rng(4).normal(scale=0.01, size=(100_000, 3)), axis=0)
path_list = path.tolist()
pl = Polyline(path)
assert pickle.dumps(pl) == pickle.dumps(Polyline(path_list))
ds = np.linspace(0.0, pl.length(), 1000).tolist()
def np_resample(p, ds):
    acc = np.concatenate(([0.0], np.cumsum(np.sqrt((np.diff(p, axis=0) ** 2).sum(axis=1)))))
    i = np.clip(np.searchsorted(acc, ds, side="right") - 1, 0, len(p) - 2)
    f = (ds - acc[i]) / (acc[i + 1] - acc[i])
    return p[i] + (p[i + 1] - p[i]) * f[:, None]
ours = np.array([tuple(pl.point_at_distance(d)) for d in ds])
assert np.abs(ours - np_resample(path, ds)).max() < 1e-5 * pl.length()
def fresh_resample(p, ds):
    pl = Polyline(p)
    return [pl.point_at_distance(d) for d in ds]
"""


PEERS = ["floor", "PyGLM", "complex", "NumPy", "pickle", "SciPy", "Vec3", "C++", "loop", "list", "direct", "at 10k", "radii",
         "one item", "baseline"]

# The floor targets: a constructor within 1.2x of the floor type's, every other call within 1.1x.
CTOR = {"floor": 1.2, "PyGLM": 1.0}
CALL = {"floor": 1.1, "PyGLM": 1.0}

ROWS = [
    # Vec3: construction, arithmetic, comparison, hashing, access, text, copying.
    row("Vec3(1.0, 2.0, 3.0)", "Vec3(1.0, 2.0, 3.0)", floor="Floor3(1.0, 2.0, 3.0)",
        PyGLM="glm.dvec3(1.0, 2.0, 3.0)", complex="complex(1.0, 2.0)", targets=CTOR),
    row("Vec3(*t)", "Vec3(*t3)", floor="Floor3(*t3)", PyGLM="glm.dvec3(*t3)", targets=CTOR),
    row("Vec2(1.0, 2.0)", "Vec2(1.0, 2.0)", floor="Floor2(1.0, 2.0)", PyGLM="glm.dvec2(1.0, 2.0)",
        targets=CTOR),
    row("Vec4(1.0, 2.0, 3.0, 4.0)", "Vec4(1.0, 2.0, 3.0, 4.0)", floor="Floor4(1.0, 2.0, 3.0, 4.0)",
        PyGLM="glm.dvec4(1.0, 2.0, 3.0, 4.0)", targets=CTOR),
    row("Vec3(x=1.0)", "Vec3(x=1.0)", PyGLM="glm.dvec3(x=1.0)", complex="complex(real=1.0)",
        targets={"PyGLM": 1.0}),
    row("a + b", "a + b", floor="fa + fb", PyGLM="ga + gb", complex="ca + cb",
        targets={**CALL, "complex": 1.2}),
    row("a * 2.0", "a * 2.0", PyGLM="ga * 2.0", complex="ca * 2.0", targets={"PyGLM": 1.0}),
    row("2.0 * a", "2.0 * a", PyGLM="2.0 * ga", complex="2.0 * ca", targets={"PyGLM": 1.0}),
    row("-a", "-a", floor="-fa", PyGLM="-ga", complex="-ca", targets=CALL),
    row("a == b", "a == b", floor="fa == fb", PyGLM="ga == gb", complex="ca == cb", targets=CALL),
    row("hash(a)", "hash(a)", PyGLM="hash(ga)", complex="hash(ca)", targets={"PyGLM": 1.0}),
    row("a[1]", "a[1]", PyGLM="ga[1]", targets={"PyGLM": 1.0}),
    row("a.x", "a.x", floor="fa.x", PyGLM="ga.x", complex="ca.real", targets=CALL),
    row("repr(a)", "repr(a)", PyGLM="repr(ga)", complex="repr(ca)", targets={"PyGLM": 1.0}),
    row("list(a)", "list(a)", PyGLM="list(ga)", targets={"PyGLM": 1.0}),
    row("copy.copy(a)", "copy.copy(a)", PyGLM="copy.copy(ga)", complex="copy.copy(ca)",
        targets={"PyGLM": 1.0}),
    row("pickle.loads(pickle.dumps(a))", "pickle.loads(pickle.dumps(a))",
        PyGLM="pickle.loads(pickle.dumps(ga))", complex="pickle.loads(pickle.dumps(ca))",
        targets={"PyGLM": 1.0}),
    row("state of 4300-digit INT/LONG", "Vec3(__pickle_state__=decimals)", setup=DECIMALS,
        pickle="pickle.loads(decimals)", targets={"pickle": 2.0}),
    # The vector method family and the array forms.
    row("a.dot(b)", "a.dot(b)", floor="fa.dot(fb)", PyGLM="glm.dot(ga, gb)", NumPy="np.dot(na, nb)",
        targets=CALL),
    row("a.cross(b)", "a.cross(b)", PyGLM="glm.cross(ga, gb)", NumPy="np.cross(na, nb)",
        targets={"PyGLM": 1.0}),
    row("a.length()", "a.length()", floor="fa.length()", PyGLM="glm.length(ga)", NumPy="np.linalg.norm(na)",
        targets=CALL),
    # The same against a floor method that, like every method here, is called with keywords allowed
    # (it must word its own argument errors): what the interpreter's calling convention adds.
    row("a.length() (floor with keywords)", "a.length()", floor="fa.length_kw()", targets=CALL),
    row("a.normalize()", "a.normalize()", PyGLM="glm.normalize(ga)", NumPy="na / np.linalg.norm(na)",
        targets={"PyGLM": 1.0}),
    row("a.lerp(b, 0.25)", "a.lerp(b, 0.25)", PyGLM="glm.lerp(ga, gb, 0.25)", NumPy="na + (nb - na) * 0.25",
        targets={"PyGLM": 1.0}),
    row("a.to_numpy()", "a.to_numpy()", PyGLM="np.array(ga)", NumPy="na.copy()", targets={"PyGLM": 1.0}),
    row("Vec3.from_numpy(na)", "Vec3.from_numpy(na)", PyGLM="glm.dvec3(na)", targets={"PyGLM": 1.0}),
    row("Vec2.dot", "p.dot(q)", setup="p, q = _verodavi.Vec2(1.0, 2.0), _verodavi.Vec2(3.0, 4.0)\n"
        "gp, gq = glm.dvec2(1.0, 2.0), glm.dvec2(3.0, 4.0)\nfp, fq = Floor2(1.0, 2.0), Floor2(3.0, 4.0)",
        floor="fp.dot(fq)", PyGLM="glm.dot(gp, gq)", targets=CALL),
    row("Vec4.normalize", "p.normalize()", setup="p = _verodavi.Vec4(1.0, 2.0, 3.0, 4.0)\n"
        "gp = glm.dvec4(1.0, 2.0, 3.0, 4.0)", PyGLM="glm.normalize(gp)", targets={"PyGLM": 1.0}),
    # Rotations, matrices and transforms.
    row("Quat(0.0, 0.0, 0.0, 1.0)", "Quat(0.0, 0.0, 0.0, 1.0)", setup=ROT, floor="Floor4(0.0, 0.0, 0.0, 1.0)",
        PyGLM="glm.dquat(1.0, 0.0, 0.0, 0.0)", targets=CTOR),
    row("Mat3(c0, c1, c2)", "Mat3(c0, c1, c2)", setup=ROT, floor="FloorMat3(fc0, fc1, fc2)",
        PyGLM="glm.dmat3(gc0, gc1, gc2)", targets=CTOR),
    row("Mat4(d0, d1, d2, d3)", "Mat4(d0, d1, d2, d3)", setup=ROT, floor="FloorMat4(fd0, fd1, fd2, fd3)",
        PyGLM="glm.dmat4(gd0, gd1, gd2, gd3)", targets=CTOR),
    row("q * v", "q * a", setup=ROT, PyGLM="gq * ga", targets={"PyGLM": 1.0}),
    row("q * q", "q * r", setup=ROT, PyGLM="gq * gr", targets={"PyGLM": 1.0}),
    row("Mat3 * Mat3", "m3 * n3", setup=ROT, floor="fm3 * fn3", PyGLM="gm3 * gn3", NumPy="nm3 @ nn3",
        targets=CALL),
    row("Mat4 * Mat4", "m4 * n4", setup=ROT, floor="fm4 * fn4", PyGLM="gm4 * gn4", NumPy="nm4 @ nn4",
        targets=CALL),
    row("-Mat4", "-m4", setup=ROT, floor="-fm4", PyGLM="-gm4", NumPy="-nm4", targets=CALL),
    row("Mat4 - Mat4", "m4 - n4", setup=ROT, floor="fm4 - fn4", PyGLM="gm4 - gn4", NumPy="nm4 - nn4",
        targets=CALL),
    row("Mat3 * Vec3", "m3 * a", setup=ROT, PyGLM="gm3 * ga", NumPy="nm3 @ na", targets={"PyGLM": 1.0}),
    row("Mat4 * Vec4", "m4 * d0", setup=ROT, PyGLM="gm4 * gd0", targets={"PyGLM": 1.0}),
    row("hash(q)", "hash(q)", setup=ROT, PyGLM="hash(gq)", targets={"PyGLM": 1.0}),
    row("hash(Mat4)", "hash(m4)", setup=ROT, PyGLM="hash(gm4)", targets={"PyGLM": 1.0}),
    row("q == r", "q == r", setup=ROT, floor="fq == fr", PyGLM="gq == gr", targets=CALL),
    row("Mat4 == Mat4", "m4 == n4", setup=ROT, floor="fm4 == fn4", PyGLM="gm4 == gn4", targets=CALL),
    row("Quat.from_euler", "Quat.from_euler(EulerRot.XYZ, 0.1, 0.2, 0.3)", setup=ROT,
        PyGLM="glm.dquat(glm.dvec3(0.1, 0.2, 0.3))", targets={"PyGLM": 1.0}),
    row("q.slerp(r, 0.3)", "q.slerp(r, 0.3)", setup=ROT, PyGLM="glm.slerp(gq, gr, 0.3)", targets={"PyGLM": 1.0}),
    row("Mat4.inverse()", "m4.inverse()", setup=ROT, PyGLM="glm.inverse(gm4)", NumPy="np.linalg.inv(nm4)",
        targets={"PyGLM": 1.0}),
    row("Mat4.perspective_rh", "Mat4.perspective_rh(1.0, 1.5, 0.1, 100.0)", setup=ROT,
        PyGLM="glm.perspectiveRH_ZO(1.0, 1.5, 0.1, 100.0)", targets={"PyGLM": 1.0}),
    row("Affine3.inverse()", "t.inverse()", setup=ROT, PyGLM="glm.affineInverse(gm4)", targets={"PyGLM": 1.0}),
    row("Mat4.transform_point3", "m4.transform_point3(a)", setup=ROT, PyGLM="gm4 * ga", targets={"PyGLM": 1.0}),
    # Point clouds and sphere sets.
    row("Pointcloud.from_numpy, 100k", "Pointcloud.from_numpy(pts)", setup=CLOUD, SciPy="cKDTree(pts)"),
    # Shapes: construction and attribute reads against Vec3's own, the queries against PyGLM.
    row("Sphere((x, y, z), r)", "Sphere((1.0, 2.0, 3.0), 0.5)", setup=SHAPES, Vec3="Vec3(1.0, 2.0, 3.0)",
        targets={"Vec3": 1.5}),
    row("Sphere(Vec3, r)", "Sphere(a, 0.5)", setup=SHAPES, Vec3="Vec3(1.0, 2.0, 3.0)", targets={"Vec3": 1.5}),
    row("Cuboid(c, axes, h)", "Cuboid(p, ((1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0)), (1.0, 2.0, 3.0))",
        setup=SHAPES, Vec3="Vec3(1.0, 2.0, 3.0)", targets={"Vec3": 1.5}),
    row("Sphere.radius", "s.radius", setup=SHAPES, Vec3="a.x", targets={"Vec3": 1.2}),
    row("Sphere.center", "s.center", setup=SHAPES, Vec3="a.x", targets={"Vec3": 1.2}),
    row("Capsule.closest_point_to", "cap.closest_point_to(p)", setup=SHAPES, PyGLM="glm_closest(gp1, gd, gq)",
        targets={"PyGLM": 1.0}),
    row("Cuboid.contains_point", "box.contains_point(p)", setup=SHAPES, PyGLM="glm_contains(gc, gaxes, gh, gq)",
        targets={"PyGLM": 1.0}),
    *sphere_rows([16, 256, 4096, 65536]),
    # The shape protocol: collides against the floor of a one-argument call, motions against PyGLM.
    row("Sphere.collides(Sphere)", "s1.collides(s2)", setup=COLLIDE, Vec3="a.dot(b)"),
    row("Capsule.collides(Cuboid)", "cap.collides(box)", setup=COLLIDE, Vec3="a.dot(b)"),
    row("Cuboid.collides(ConvexPolytope)", "box.collides(poly)", setup=COLLIDE, Vec3="a.dot(b)"),
    row("Sphere.collides(cloud), 10k points", "far.collides(cloud)", setup=COLLIDE, Vec3="a.dot(b)"),
    row("Sphere.translated", "s1.translated(a)", setup=COLLIDE, PyGLM="ga + gb"),
    row("Sphere.rotated_quat", "s1.rotated_quat(q)", setup=COLLIDE, PyGLM="gq * ga"),
    # Sweeps, beside the same call of an older build when one is named.
    *stretch_rows(),
    *cloud_rows([1_000, 10_000, 100_000]),
    # Scenes: the query from Python beside the C++ query alone and a Python loop over the obstacles.
    *scene_rows(["sphere/10", "sphere/100", "sphere/1000", "sphere/10000", "cloud10000/sphere"]),
    # A shape outside a large scene, beside a one-item scene.
    *outside_scene_rows(),
    # A whole scene moved, beside the same motion of an older build.
    *scene_motion_rows(),
    row("Collider build, 1000: add", "add_each(shapes)", setup=BUILD,
        external={"C++": lambda: CXX.time("build/1000/add_to_shapes")}),
    row("Collider build, 1000: from_any", "Collider.from_any(shapes)", setup=BUILD,
        external={"C++": lambda: CXX.time("build/1000/add_to_shapes")}),
    # Scenes built per configuration, beside an older build when one is named.
    *scene_build_rows(),
    # Curves: evaluation beside the same evaluation in NumPy, the other methods beside Vec3.dot.
    *curve_rows(),
    row("Polyline resample, 100k points", "[pl.point_at_distance(d) for d in ds]", setup=PATH,
        targets={"NumPy": 3.0}, NumPy="np_resample(path, ds)"),
    # A path as users bring it, an array: built from it (beside the same path as a list, and NumPy's
    # own narrowing copy), and built then resampled 1,000 times.
    row("Polyline(array), 100k points", "Polyline(path)", setup=PATH, targets={"list": 1.0},
        list="Polyline(path_list)", NumPy="path.astype(np.float32)"),
    row("Polyline(array) + resample, 100k", "fresh_resample(path, ds)", setup=PATH, NumPy="np_resample(path, ds)"),
    # The arm client of examples/arm.py, and the sizes users bring.
    *arm_rows(),
    # A room cloud built with the default range, beside one built for the robot's radii.
    *room_default_rows(),
    *growth_rows(200_000),
]


def works(stmt, namespace):
    try:
        exec(stmt, dict(namespace))
        return True
    except Exception:
        return False


def per_call(timer, number):
    return timer.timeit(number) / number


def measure(r, budget=0.005):
    """Best per-call time in seconds of each library's statement of row r (None where absent)."""
    namespace = {"CXX": CXX, "ARM": ARM, "agree": agree, "BASELINE": BASELINE}
    exec(SETUP + r.setup, namespace)
    stmts = {"_verodavi": r.ours, **{p: s for p, s in r.peers.items() if works(s, namespace)}}
    timers = {k: timeit.Timer(s, globals=namespace) for k, s in stmts.items()}
    empty = timeit.Timer("pass", globals=namespace)
    # One loop count per statement, sized to the time budget of a round.
    numbers = {}
    for k, t in timers.items():
        n, _ = t.autorange()
        once = per_call(t, n)
        numbers[k] = max(1, int(budget / max(once, 1e-9)))
    best = {k: float("inf") for k in timers}
    base = float("inf")
    for _ in range(r.rounds):
        base = min(base, per_call(empty, 200_000))
        for k, t in timers.items():
            best[k] = min(best[k], per_call(t, numbers[k]))
    per = {k: eval(r.per[k], namespace) if k in r.per else 1 for k in best}
    return {**{k: max(v - base, 0.0) / per[k] for k, v in best.items()},
            **{p: f() for p, f in r.external.items()}}


def fmt_time(seconds):
    ns = seconds * 1e9
    if ns < 10_000:
        return f"{ns:8.1f} ns"
    return f"{ns / 1000:8.2f} us" if ns < 10_000_000 else f"{ns / 1e6:8.2f} ms"


# An older build of the module, the peer "baseline" of the rows that name it (--baseline).
BASELINE = None


def load_baseline(path):
    """The module built elsewhere, from its file or from a directory holding it (directly or in
    build/python), loaded beside the one imported here under the same name. A module from another
    file is loaded as another shared object: its classes and its cached state are its own."""
    import glob
    import importlib.machinery
    import importlib.util
    files = [path]
    if os.path.isdir(path):
        files = [f for where in (path, os.path.join(path, "build", "python"))
                 for suffix in importlib.machinery.EXTENSION_SUFFIXES
                 for f in sorted(glob.glob(os.path.join(where, "_verodavi" + suffix)))]
    if not files or not os.path.isfile(files[0]):
        sys.exit(f"--baseline {path}: no built _verodavi there")
    spec = importlib.util.spec_from_file_location("_verodavi", files[0])
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def main(argv):
    global BASELINE
    if "--baseline" in argv:
        i = argv.index("--baseline")
        if i + 1 >= len(argv):
            sys.exit("--baseline needs the path of an older build of _verodavi")
        BASELINE = load_baseline(argv[i + 1])
        argv = argv[:i] + argv[i + 2:]
        import _verodavi
        print(f"baseline: {BASELINE.__file__} beside {_verodavi.__file__}")
    selected = [r for r in ROWS if not argv or any(a in r.name for a in argv)]
    peers = [p for p in PEERS if any(p in r.peers or p in r.external for r in selected)]
    head = f"{'operation':56}{'_verodavi':>12}"
    for p in peers:
        head += f"{p:>12}{'ratio':>8}"
    print("per call, empty loop subtracted; ratio = _verodavi / peer (target in brackets, * missed)")
    print(head)
    print("-" * len(head))
    missed = []
    for r in selected:
        t = measure(r)
        line = f"{r.name:56}{fmt_time(t['_verodavi']):>12}"
        for p in peers:
            if p in t:
                ratio = t["_verodavi"] / t[p] if t[p] > 0 else float("inf")
                target = r.targets.get(p)
                mark = ""
                if isinstance(target, str):  # "+N" or "+k*Other": at most that much more than the peer
                    over = (t["_verodavi"] - t[p]) * 1e9
                    k, _, other = target[1:].partition("*")
                    allowed = float(k) * (t[other] * 1e9 if other else 1.0)
                    mark = f"[{target}]" + ("*" if over > allowed else "")
                    if over > allowed:
                        missed.append((r.name, p, f"{over:+.1f} ns", f"+{allowed:.1f} ns"))
                elif target is not None:
                    mark = f"[{target:g}]" + ("*" if ratio > target else "")
                    if ratio > target:
                        missed.append((r.name, p, f"{ratio:.2f}", f"{target:g}"))
                line += f"{fmt_time(t[p]):>12}{ratio:>6.2f}{mark:<7}"
            else:
                line += f"{'-':>12}{'':>8}"
        if r.limit is not None:
            line += f"  [< {fmt_time(r.limit).strip()}]" + ("*" if t["_verodavi"] > r.limit else "")
            if t["_verodavi"] > r.limit:
                missed.append((r.name, "its limit", fmt_time(t["_verodavi"]).strip(), fmt_time(r.limit).strip()))
        print(line.rstrip())
    if missed:
        print()
        for name, p, got, target in missed:
            print(f"target missed: {name} vs {p}: {got} > {target}")


if __name__ == "__main__":
    main(sys.argv[1:])

"""Pointcloud: construction forms and their errors, the computed radius range, motions (the points
never move, only the stored world-to-cloud map does; scaling rebuilds), comparison and state.

The oracles: NumPy's float32 rounding for narrowing, double-precision NumPy matrices for the
stored transforms, and Python's own pickle for reading states."""
import copy
import math
import pickle

import numpy as np
import pytest

import _verodavi as vd
from _verodavi import Affine3, Collider, Mat3, Pointcloud, Quat, Shape, Sphere, SphereCollection, Vec3
from shapeutil import cube
from stateutil import copies_keep_state, fields, fuzz_state_reader, state

def points_of(cloud):
    """The stored points, (N, 3) float64, in input order."""
    s = fields(cloud)["spheres"]
    n = s["len"]
    return np.array([s["x"][:n], s["y"][:n], s["z"][:n]]).T.reshape(n, 3)


def transform_of(cloud):
    """The stored world-to-cloud map as a 4x4 double matrix, or None."""
    t = fields(cloud)["inverse_transform"]
    if t is None:
        return None
    m = np.eye(4)
    m[:3, :3] = np.array(t[:9]).reshape(3, 3).T  # stored column by column
    m[:3, 3] = t[9:]
    return m


def f32(values):
    return np.asarray(values, dtype=np.float64).astype(np.float32).astype(np.float64)


RNG = np.random.default_rng(7)
PTS = RNG.uniform(-2, 2, size=(40, 3))


# ---- construction ----------------------------------------------------------------------------------

@pytest.mark.parametrize("form", [
    lambda p: p.tolist(),
    lambda p: tuple(tuple(r) for r in p),
    lambda p: p,                         # a 2-D array is a sequence of rows
    lambda p: [Vec3(*r) for r in p],     # Vec3 is a sequence of three numbers
])
def test_points_in_every_sequence_form_are_narrowed_in_order(form):
    c = Pointcloud(form(PTS), (0.1, 0.5), 0.25)
    assert np.array_equal(points_of(c), f32(PTS))
    f = fields(c)
    assert f["point_radius"] == 0.25 and f["r_range"] == (f32(0.1), 0.5)
    assert f["inverse_transform"] is None
    assert set(f["spheres"]["r"][:40]) == {0.25}


def test_defaults_and_keywords():
    c = Pointcloud(points=[[1, 2, 3]])
    f = fields(c)
    assert f["r_range"] == (0.0, 0.0) and f["point_radius"] == 0.0
    assert fields(Pointcloud([], point_radius=2))["point_radius"] == 2.0


def test_narrowing_rounds_each_value_and_overflows_to_infinity_in_the_radius():
    vals = [[0.1, 1e-46, -0.0], [16777217.0, 3.4028235e38, 1.0000000596046448]]
    c = Pointcloud(vals, point_radius=1e39)
    assert np.array_equal(points_of(c), f32(vals))
    assert math.copysign(1, points_of(c)[0, 2]) == -1
    assert fields(c)["point_radius"] == math.inf


BAD = [
    (("abc",), {}, TypeError, "Can't extract `str` to `Vec`", "points"),
    ((5,), {}, TypeError, None, "points"),
    (([[1, 2]],), {}, ValueError, "expected a sequence of length 3 (got 2)", "points"),
    (([[1, 2, 3, 4]],), {}, ValueError, "expected a sequence of length 3 (got 4)", "points"),
    (([[1, 2, "x"]],), {}, TypeError, None, "points"),
    (([["abc"]],), {}, ValueError, "expected a sequence of length 3 (got 1)", "points"),
    (([1, 2, 3],), {}, TypeError, None, "points"),
    (([[0, 0, 0]],), {"r_range": [0, 1]}, TypeError, "'list' object is not an instance of 'tuple'", "r_range"),
    (([[0, 0, 0]],), {"r_range": None}, TypeError, None, "r_range"),
    (([[0, 0, 0]],), {"r_range": (0, 1, 2)}, ValueError,
     "expected tuple of length 2, but got tuple of length 3", "r_range"),
    (([[0, 0, 0]],), {"r_range": (0, "a")}, TypeError, None, "r_range"),
    (([[0, 0, 0]],), {"point_radius": None}, TypeError, None, "point_radius"),
    (([[0, 0, 0]],), {"__pickle_state__": "abc"}, TypeError, "Can't extract `str` to `Vec`", "__pickle_state__"),
]


@pytest.mark.parametrize("args,kwargs,exc,text,param", BAD)
def test_conversion_failures_name_the_parameter(args, kwargs, exc, text, param):
    with pytest.raises(exc) as info:
        Pointcloud(*args, **kwargs)
    if text is not None:
        assert str(info.value) == text
    assert info.value.__notes__ == [f"while processing '{param}'"]


def test_points_are_required():
    for call in (lambda: Pointcloud(), lambda: Pointcloud(None, (0, 1), 1.0)):
        with pytest.raises(ValueError, match="^Pointcloud requires points argument$"):
            call()


def test_a_state_wins_over_the_other_arguments_which_still_convert():
    s = state(Pointcloud([[1, 2, 3]], (0, 1), 0.5))
    c = Pointcloud([[9, 9, 9], [8, 8, 8]], (0, 2), 0.1, __pickle_state__=s)
    assert state(c) == s
    with pytest.raises(ValueError) as info:
        Pointcloud([[1, 2]], __pickle_state__=s)
    assert info.value.__notes__ == ["while processing 'points'"]


TREE_ASSERTION = "index type I must be able to support all points in CAPT during construction"


def non_finite_builds():
    for bad in ([[0, 0, math.nan]], [[0, 0, 0], [math.inf, 1, 1]], [[1e39, 0, 0]]):
        yield lambda bad=bad: Pointcloud(bad)
        yield lambda bad=bad: Pointcloud(bad, (0, 1), 0.5)
        yield lambda bad=bad: Pointcloud.from_list(bad, 0.1)
        yield lambda bad=bad: Pointcloud.from_numpy(np.array(bad))
    for factor in (math.inf, math.nan, 1e39):
        yield lambda factor=factor: Pointcloud(PTS).scaled(factor)
    # Rebuilt through the inverse of a singular placement.
    yield lambda: Pointcloud(PTS).rotated_mat(Mat3.ZERO).scaled(1)


@pytest.mark.parametrize("make", list(non_finite_builds()))
def test_non_finite_points_are_the_internal_assertion_of_the_tree(make):
    with pytest.raises(BaseException) as info:
        make()
    assert type(info.value).__name__ == "PanicException"
    assert not isinstance(info.value, Exception)
    assert str(info.value) == TREE_ASSERTION


def test_an_empty_cloud_is_valid():
    for c in (Pointcloud([]), Pointcloud.from_list([], 0.5), Pointcloud.from_numpy(np.zeros((0, 3)))):
        assert fields(c)["spheres"]["len"] == 0
        assert len(points_of(c)) == 0


# ---- the static constructors and their range -------------------------------------------------------

def computed_range(points, point_radius):
    """The spread of the points' single-precision distances from the origin, grown by the radius."""
    p = np.asarray(points, dtype=np.float32)
    if len(p) == 0:
        return (0.0, float(np.float32(point_radius)))
    lengths = np.sqrt((p[:, 0] * p[:, 0] + p[:, 1] * p[:, 1]) + p[:, 2] * p[:, 2])
    return (float(lengths.min()), float(lengths.max() + np.float32(point_radius)))


def test_from_list_range_is_the_spread_of_the_distances():
    assert fields(Pointcloud.from_list([[3, 4, 0], [0, 0, 1]], 0.5))["r_range"] == (1.0, 5.5)
    assert fields(Pointcloud.from_list([], 0.5))["r_range"] == (0.0, 0.5)
    c = Pointcloud.from_list(PTS.tolist(), 0.01)
    assert fields(c)["r_range"] == computed_range(PTS, 0.01)
    assert fields(c)["point_radius"] == float(np.float32(0.01))


def test_from_list_takes_both_arguments():
    with pytest.raises(TypeError):
        Pointcloud.from_list([[0, 0, 0]])
    with pytest.raises(TypeError) as info:
        Pointcloud.from_list(None, 0.5)
    assert info.value.__notes__ == ["while processing 'points'"]


@pytest.mark.parametrize("array", [
    PTS,
    PTS.astype(np.float32),
    np.asfortranarray(PTS),
    np.concatenate([PTS, PTS], axis=1)[:, ::2],        # strided columns
    np.repeat(PTS, 2, axis=0)[::2],                      # strided rows
    PTS[::-1][::-1],
    PTS.astype(">f8"),                                   # byte-swapped
])
def test_from_numpy_reads_any_layout(array):
    c = Pointcloud.from_numpy(array)
    assert np.array_equal(points_of(c), f32(np.asarray(array, dtype=np.float64)))
    assert fields(c)["point_radius"] == float(np.float32(0.033))
    assert fields(c)["r_range"] == computed_range(np.asarray(array, dtype=np.float64), 0.033)


def test_from_numpy_converts_other_dtypes_and_sequences():
    ints = np.arange(12, dtype=np.int64).reshape(4, 3)
    assert np.array_equal(points_of(Pointcloud.from_numpy(ints)), ints)
    assert np.array_equal(points_of(Pointcloud.from_numpy([[1, 2, 3]], point_radius=0.5)), [[1, 2, 3]])


@pytest.mark.parametrize("bad", [np.zeros((3, 2)), np.zeros(3), np.zeros((2, 3, 3)), np.float64(1.0),
                                 np.zeros((0, 2)), [[1, 2]]])
def test_from_numpy_refuses_other_shapes(bad):
    with pytest.raises(ValueError, match=r"^points must be \(N, 3\)") as info:
        Pointcloud.from_numpy(bad)
    assert info.value.__notes__ == ["while processing 'points'"]


def test_from_numpy_passes_numpys_own_failure_on():
    with pytest.raises(ValueError) as info:
        Pointcloud.from_numpy([[1, 2, 3], [4]])
    assert "inhomogeneous" in str(info.value)
    assert info.value.__notes__ == ["while processing 'points'"]
    with pytest.raises(TypeError) as info:
        Pointcloud.from_numpy([[0, 0, 0]], point_radius="a")
    assert info.value.__notes__ == ["while processing 'point_radius'"]


@pytest.mark.parametrize("from_numpy", [False, True])
def test_a_range_too_wide_for_the_tree_leaves_the_cloud_without_one(from_numpy):
    # Both ranges reach across the whole cloud: every leaf would afford every point, far beyond 16
    # entries a point. No tree is kept, the range stays as asked, and every radius is answered.
    pts = f32(np.random.default_rng(3).uniform(-1, 1, size=(6000, 3)))
    c = Pointcloud.from_numpy(pts) if from_numpy else Pointcloud(pts, (0.0, 2.0), 0.033)
    f = fields(c)
    assert f["r_range"] == (computed_range(pts, 0.033) if from_numpy else (0.0, 2.0))
    assert f["tree"]["afforded"] == [[], [], []]
    rng = np.random.default_rng(4)
    centres = np.concatenate([pts[:500] + rng.uniform(-0.2, 0.2, (500, 3)), rng.uniform(-1.2, 1.2, (500, 3))])
    radii = rng.uniform(0, 0.1, 1000) * rng.choice([1, 1, 10], 1000)
    want = scan_hits(pts, centres, radii, 0.033)
    assert 0.2 < np.mean(want) < 0.9
    assert [c.collides(Sphere(tuple(x), r)) for x, r in zip(centres, radii)] == want


def test_a_million_points_build():
    pts = np.random.default_rng(4).uniform(-1, 1, size=(1_000_000, 3))
    c = Pointcloud.from_numpy(pts)
    assert c.abs_diff_eq(c, 0) and not c.abs_diff_eq(Pointcloud.from_numpy(pts[:10]), 1)


# ---- answers for every radius ---------------------------------------------------------------------

def room_points(n, seed):
    """Points spread over a floor, two walls and a table top: dense beside a robot's spheres."""
    rng = np.random.default_rng(seed)
    a, b = rng.uniform(0, 1, n), rng.uniform(0, 1, n)
    side = np.arange(n) % 4
    zero = np.zeros(n)
    floor = np.stack([5 * a, 5 * b, zero], 1)
    wall_x = np.stack([zero, 5 * a, 3 * b], 1)
    wall_y = np.stack([5 * a, zero + 5, 3 * b], 1)
    table = np.stack([1.9 + 1.2 * a, 2.1 + 0.8 * b, zero + 0.75], 1)
    return np.choose(side[:, None], [floor, wall_x, wall_y, table])


def scan_hits(points, centres, radii, point_radius):
    """Whether some point lies within radius + point_radius of each centre, in single precision by
    the library's own comparison: R*R >= (dx*dx + dy*dy) + dz*dz with d = point - centre."""
    p = np.asarray(points, dtype=np.float32)
    out = []
    for c, r in zip(np.asarray(centres, dtype=np.float32), np.asarray(radii, dtype=np.float32)):
        R = r + np.float32(point_radius)
        d = p - c
        out.append(bool(np.any(R * R >= (d[:, 0] * d[:, 0] + d[:, 1] * d[:, 1]) + d[:, 2] * d[:, 2])))
    return out


def sphere_queries(points, count, seed):
    """Centres beside the points (hits and near misses), and anywhere in the room; radii of a robot's
    spheres, and a few from zero to beyond the room."""
    rng = np.random.default_rng(seed)
    beside = np.asarray(points, dtype=np.float64)[rng.integers(0, len(points), count // 2)]
    beside = beside + rng.uniform(-0.1, 0.1, beside.shape)
    anywhere = rng.uniform([-0.5, -0.5, -0.5], [5.5, 5.5, 3.5], (count - count // 2, 3))
    radii = rng.uniform(0.04, 0.08, count)
    radii[::9] = rng.uniform(0, 6, len(radii[::9]))
    radii[::31] = 0
    return np.concatenate([beside, anywhere]), radii


@pytest.fixture(scope="module")
def dense_room():
    pts = f32(room_points(40_000, 5))
    return pts, Pointcloud(pts, (0.04, 0.08), 0.01)


def test_a_dense_surface_keeps_no_tree_and_answers_every_radius_exactly(dense_room):
    pts, c = dense_room
    f = fields(c)
    # No tree serves a robot's radii here within the budget: none is kept, the range stays as asked.
    assert f["r_range"] == (f32(0.04), f32(0.08))
    assert f["tree"]["tests"] == [] and f["tree"]["afforded"] == [[], [], []]
    centres, radii = sphere_queries(pts, 3000, 6)
    want = scan_hits(pts, centres, radii, 0.01)
    assert 0.2 < np.mean(want) < 0.8
    read = Pointcloud(__pickle_state__=state(c))
    for cloud in (c, read, copy.deepcopy(c)):
        assert [cloud.collides(Sphere(tuple(x), r)) for x, r in zip(centres, radii)] == want
    # Moved: the same answers where the cloud now is.
    moved = c.translated((1, -2, 0.5))
    assert [moved.collides(Sphere(tuple(x + (1, -2, 0.5)), r)) for x, r in zip(centres, radii)] == want


def test_a_room_built_with_the_default_range_keeps_the_tree_of_an_empty_cloud(dense_room):
    # Pointcloud(points) asks (0, 0): points on a floor or a wall sit on the splits across it, and
    # the tree passes 16 entries a point. Refused, it is the tree an empty cloud keeps, bit for bit.
    pts, _ = dense_room
    c = Pointcloud(pts, point_radius=0.01)
    f = fields(c)
    assert f["r_range"] == (0.0, 0.0)
    assert f["tree"] == fields(Pointcloud([], point_radius=0.01))["tree"]
    assert f["tree"]["starts"] == [0, 0] and f["tree"]["afforded"] == [[], [], []]
    assert np.array_equal(points_of(c), pts)
    centres, radii = sphere_queries(pts, 1500, 13)
    assert [c.collides(Sphere(tuple(x), r)) for x, r in zip(centres, radii)] == scan_hits(pts, centres, radii, 0.01)


@pytest.mark.parametrize("r_range", [(0.01, 0.06), (0.0, 0.0), (0.3, 0.1)])
def test_radii_inside_and_outside_the_trees_range_answer_alike(r_range):
    pts = f32(np.random.default_rng(8).uniform(0, 5, (3000, 3)))
    c = Pointcloud(pts, r_range, 0.02)
    centres, radii = sphere_queries(pts, 2000, 9)
    want = scan_hits(pts, centres, radii, 0.02)
    assert [c.collides(Sphere(tuple(x), r)) for x, r in zip(centres, radii)] == want


def test_clouds_against_clouds_ask_eight_points_at_a_time_exactly(dense_room):
    pts, room = dense_room
    rng = np.random.default_rng(10)
    for k in range(40):
        # Fewer points than the room: the small cloud asks the room, eight points to a question.
        small = f32(rng.uniform([0, 0, 0], [5, 5, 3], (8 * (k % 4) + k % 8 + 1, 3)))
        near = min(k % 3, len(small))
        small[:near] = pts[rng.integers(0, len(pts), near)] + 0.005
        radius = 0.03 if k % 2 else 0.2
        want = any(scan_hits(pts, small, np.full(len(small), radius), 0.01))
        other = Collider.from_any(Pointcloud(small, point_radius=radius))
        assert Collider.from_any(room).collides_other(other) is want


def test_a_tie_at_the_top_of_the_range_is_the_scans_answer():
    # The root splits x at 1/6; the float 1/6 - 0.5 lies above -1/3, yet the scan's difference
    # -1/3 - 1/6 rounds to -0.5 and hits.
    pts = [(-1 / 3, 0, 0), (1 / 6, 1, 0), (1 / 6, -1, 0)]
    c, s = Pointcloud(pts, (0.0, 0.5)), Sphere((1 / 6, 0, 0), 0.5)
    assert scan_hits(pts, [(1 / 6, 0, 0)], [0.5], 0.0) == [True]
    assert c.collides(s) and s.collides(c)


def tie_points(rng, n):
    """Points on fractions of small integers, whose sums, halves and distances round."""
    return f32(rng.integers(-6, 7, (n, 3)) / rng.integers(1, 8, (n, 3)))


def test_a_point_of_a_cloud_asks_alike_in_eight_and_alone_at_ties():
    # A point one effective radius from a point of the other cloud along an axis, or a unit in the
    # last place off: asked in the tail (one question) and in a block (one lane of eight), the
    # answer is the scan's.
    rng = np.random.default_rng(123)
    far = [(50.0 + k, 50.0, 50.0) for k in range(8)]
    answers = []
    for k in range(400):
        pts = tie_points(rng, rng.integers(10, 16))
        holder = Collider.from_any(Pointcloud(pts, (0.0, 0.5), 0.125))
        q = np.array(pts[rng.integers(0, len(pts))], dtype=np.float32)
        axis = rng.integers(0, 3)
        q[axis] += np.float32(0.5) * np.float32(rng.choice([-1, 1]))
        q[axis] = np.nextafter(q[axis], np.float32(rng.choice([-1, 1]) * 10), dtype=np.float32) if k % 3 else q[axis]
        want = scan_hits(pts, [q], [0.375], 0.125)[0]
        for at in (0, 3, 8):
            asker = [*far[:at], tuple(float(v) for v in q), *far[at:]]
            other = Collider.from_any(Pointcloud(asker, point_radius=0.375))
            assert holder.collides_other(other) is want, (k, at)
        answers.append(want)
    assert 0.1 < np.mean(answers) < 0.9


def test_an_old_state_whose_range_ends_below_its_start_reads_and_answers_exactly():
    # Earlier versions could store a range ending below its start beside a tree built for it; such
    # a tree serves no radius, and every question goes to the exact index.
    pts = f32(np.random.default_rng(11).uniform(0, 2, (2000, 3)))
    f = fields(Pointcloud(pts, (0.04, 0.06)))
    assert len(f["tree"]["afforded"][0]) > 0
    f["r_range"] = (0.04, 0.0087)
    old = Pointcloud(__pickle_state__=pickle.dumps(f, protocol=3))
    assert fields(old)["r_range"] == (f32(0.04), f32(0.0087)) and fields(old)["tree"] == f["tree"]
    centres, radii = sphere_queries(pts, 2000, 12)
    want = scan_hits(pts, centres, radii, 0.0)
    assert [old.collides(Sphere(tuple(x), r)) for x, r in zip(centres, radii)] == want


def test_copies_of_one_point_build_without_a_tree():
    p = (0.5, -0.25, 0.125)
    c = Pointcloud.from_numpy(np.tile(p, (1 << 16, 1)), point_radius=0.1)
    f = fields(c)
    assert f["spheres"]["len"] == 1 << 16 and f["tree"]["afforded"] == [[], [], []]
    assert f["r_range"][0] <= f["r_range"][1]
    assert c.collides(Sphere((0.5, -0.25, 0.325), 0.1))
    assert not c.collides(Sphere((0.5, -0.25, 0.33), 0.1))


# ---- text, view, identity --------------------------------------------------------------------------

def test_text_view_and_immutability():
    c = Pointcloud(PTS)
    assert repr(c) == str(c) == "Pointcloud(...)"
    assert repr(c.translated((1, 2, 3)).scaled(2)) == "Pointcloud(...)"
    assert Pointcloud.__dataclass_fields__ == {}
    assert c.__dict__ == {}
    assert type(c).__module__ == "_verodavi" and type(c).__name__ == "Pointcloud"
    with pytest.raises(AttributeError):
        c.point_radius = 1.0
    with pytest.raises(TypeError):
        type("Sub", (Pointcloud,), {})
    assert c == c and c != Pointcloud(PTS)  # identity
    hash(c)


def test_members():
    public = {n for n in dir(Pointcloud) if not n.startswith("_")}
    assert {"from_list", "from_numpy", "translated", "rotated_mat", "rotated_quat", "transformed",
            "scaled", "abs_diff_eq"} <= public


# ---- motions --------------------------------------------------------------------------------------

def rot_z(angle):
    c, s = math.cos(angle), math.sin(angle)
    return np.array([[c, -s, 0], [s, c, 0], [0, 0, 1.0]])


def test_translations_compose_exactly_and_leave_the_points():
    c = Pointcloud(PTS)
    before = state(c)
    t = c.translated((1, 0, 0)).translated(offset=Vec3(0, 2, 0))
    assert fields(t)["inverse_transform"] == (1, 0, 0, 0, 1, 0, 0, 0, 1, -1, -2, 0)
    assert np.array_equal(points_of(t), points_of(c))
    assert state(c) == before


class XYZ:
    x, y, z = 0.5, -1.5, 2.0


@pytest.mark.parametrize("offset", [(0.5, -1.5, 2.0), [0.5, -1.5, 2.0], Vec3(0.5, -1.5, 2.0), XYZ()])
def test_offset_forms_agree(offset):
    assert fields(Pointcloud(PTS).translated(offset))["inverse_transform"][9:] == (-0.5, 1.5, -2.0)


def test_rotations_undo_each_other_up_to_rounding():
    q = Quat.from_rotation_z(0.7) * Quat.from_rotation_x(-0.3)
    c = Pointcloud(PTS)
    back = c.rotated_quat(q).rotated_quat(q.conjugate())
    assert np.allclose(transform_of(back), np.eye(4), atol=1e-6)
    assert np.array_equal(points_of(back), points_of(c))
    m = Mat3.from_quat(q)
    back = c.rotated_mat(m).rotated_mat(m.transpose())
    assert np.allclose(transform_of(back), np.eye(4), atol=1e-6)


def motions():
    """Each motion as (method, argument, its world map as a 4x4 double matrix)."""
    q = Quat.from_axis_angle(Vec3(1, 2, -1).normalize(), 1.1)
    qm = np.array(Mat3.from_quat(q).to_cols_array()).reshape(3, 3).T
    a = Affine3.from_scale_rotation_translation(Vec3(2, 0.5, 1), q, Vec3(-3, 4, 0.25))
    am = np.eye(4)
    am[:3, :3] = np.array(a.matrix3.to_cols_array()).reshape(3, 3).T
    am[:3, 3] = tuple(a.translation)

    def lift(m3, t=(0, 0, 0)):
        m = np.eye(4)
        m[:3, :3] = m3
        m[:3, 3] = t
        return m
    return [
        ("translated", (3, -1, 0.5), lift(np.eye(3), (3, -1, 0.5))),
        ("rotated_quat", q, lift(qm)),
        ("rotated_mat", Mat3.from_rotation_z(0.4), lift(rot_z(0.4))),
        ("rotated_mat", Mat3.from_diagonal(Vec3(2, -1, 0.5)), lift(np.diag([2, -1, 0.5]))),
        ("transformed", a, am),
    ]


def test_a_chain_of_motions_stores_the_inverse_of_the_world_placement():
    c = Pointcloud(PTS, (0, 0.2), 0.05)
    world = np.eye(4)
    for name, arg, m in motions():
        moved = getattr(c, name)(arg)
        assert moved is not c
        assert np.array_equal(points_of(moved), points_of(c))
        world = m @ world
        c = moved
        assert np.allclose(transform_of(c) @ world, np.eye(4), atol=1e-4)


def test_a_singular_rotation_gives_non_finite_entries_and_no_failure():
    c = Pointcloud(PTS).rotated_mat(Mat3.from_diagonal(Vec3(1, 0, 1)))
    assert not np.all(np.isfinite(transform_of(c)))
    repr(c.translated((1, 1, 1)))


def test_motion_arguments_are_converted_with_notes():
    c = Pointcloud(PTS)
    for call, param in [(lambda: c.translated(5), "offset"), (lambda: c.rotated_mat(5), "mat"),
                        (lambda: c.rotated_quat("ab"), "quat"), (lambda: c.transformed(5), "mat"),
                        (lambda: c.scaled("a"), "factor")]:
        with pytest.raises((TypeError, AttributeError)) as info:
            call()
        assert info.value.__notes__ == [f"while processing '{param}'"]


def test_scaling_rebuilds_the_points_in_the_world():
    c = Pointcloud(PTS, (0.1, 0.3), 0.05)
    s = c.translated((10, 0, 0)).scaled(2)
    f = fields(s)
    assert f["inverse_transform"] is None
    p32 = PTS.astype(np.float32)
    assert np.array_equal(points_of(s), p32 * np.float32(2) + np.float32([10, 0, 0]))
    assert f["r_range"] == (2 * f32(0.1), 2 * f32(0.3))
    assert f["point_radius"] == 2 * f32(0.05)
    assert set(f["spheres"]["r"][:len(PTS)]) == {2 * f32(0.05)}


def test_scaling_a_rotated_cloud_scales_about_its_own_origin_in_the_world():
    q = Quat.from_rotation_y(0.9)
    c = Pointcloud(PTS).rotated_quat(q).translated((1, 2, 3))
    world = np.linalg.inv(transform_of(c))
    expected = (np.c_[3 * f32(PTS), np.ones(len(PTS))] @ world.T)[:, :3]
    s = c.scaled(3)
    assert fields(s)["inverse_transform"] is None
    assert np.allclose(points_of(s), expected, atol=1e-5)


def test_scaling_by_zero_builds_a_cloud_at_the_frame_origin():
    assert np.array_equal(points_of(Pointcloud(PTS).scaled(0)), np.zeros_like(PTS))


# ---- comparison -----------------------------------------------------------------------------------

def test_abs_diff_eq_compares_radius_and_points_only():
    a = Pointcloud(PTS, (0, 0.1), 0.05)
    assert a.abs_diff_eq(Pointcloud(PTS, (0.2, 5), 0.05), 0)
    assert a.abs_diff_eq(a.translated((1, 1, 1)), 0)
    moved = PTS.copy()
    moved[5, 1] += 0.01
    b = Pointcloud(moved, (0, 0.1), 0.05)
    assert not a.abs_diff_eq(b, 0.001) and a.abs_diff_eq(rhs=b, max_abs_diff=0.02)
    assert not a.abs_diff_eq(Pointcloud(PTS, (0, 0.1), 0.06), 0.001)
    assert not a.abs_diff_eq(Pointcloud(PTS[:-1]), 100)
    assert not a.abs_diff_eq(a, -1)
    with pytest.raises(TypeError, match="^'list' object is not an instance of 'Pointcloud'") as info:
        a.abs_diff_eq([], 0)
    assert info.value.__notes__ == ["while processing 'rhs'"]
    with pytest.raises(TypeError) as info:
        a.abs_diff_eq(a, None)
    assert info.value.__notes__ == ["while processing 'max_abs_diff'"]


# ---- state ------------------------------------------------------------------------------------------

def test_state_round_trips_through_pickle_and_copy():
    c = Pointcloud(PTS, (0.05, 0.4), 0.02).rotated_quat(Quat.from_rotation_x(0.3)).translated((1, 2, 3))
    copies_keep_state(c)
    f = fields(c)
    assert list(f) == ["tree", "spheres", "point_radius", "r_range", "inverse_transform"]
    assert list(f["tree"]) == ["tests", "aabbs", "starts", "afforded", "r_point", "lanes_log2"]
    assert list(f["spheres"]) == ["x", "y", "z", "r", "len"]


def test_a_state_without_a_transform_key_reads_as_unplaced():
    f = fields(Pointcloud(PTS))
    del f["inverse_transform"]
    c = Pointcloud(__pickle_state__=pickle.dumps(f, protocol=3))
    assert fields(c)["inverse_transform"] is None


@pytest.mark.parametrize("damage", [
    lambda s: s[:-1],
    lambda s: s + b".",
    lambda s: b"",
    lambda s: pickle.dumps({"tree": 1}, protocol=3),
    lambda s: pickle.dumps([1, 2, 3], protocol=3),
])
def test_damaged_states_raise_value_error(damage):
    with pytest.raises(ValueError, match="^pickle decode failed: "):
        Pointcloud(__pickle_state__=damage(state(Pointcloud(PTS))))


def edited(cloud, edit):
    f = fields(cloud)
    edit(f)
    return pickle.dumps(f, protocol=3)


@pytest.mark.parametrize("edit", [
    lambda f: f["tree"].update(afforded=f["tree"]["afforded"][:2]),
    lambda f: f["tree"].update(starts=f["tree"]["starts"][:-1]),
    lambda f: f["tree"].update(starts=[0] + [10**9] * (len(f["tree"]["starts"]) - 1)),
    lambda f: f["tree"].update(tests=f["tree"]["tests"] + [0.0]),
    lambda f: f["tree"].update(lanes_log2=61),
    lambda f: f["tree"].update(lanes_log2=0),
    lambda f: f["tree"]["aabbs"][0].update(lo=[0.0, 0.0]),
    lambda f: f["spheres"].update(len=10**6),
    lambda f: f["spheres"].update(y=f["spheres"]["y"][:3]),
    lambda f: f["spheres"]["x"].__setitem__(0, math.nan),
    lambda f: f.update(inverse_transform=(1.0,) * 11),
])
def test_states_the_readers_refuse(edit):
    with pytest.raises(ValueError, match="^pickle decode failed: "):
        Pointcloud(__pickle_state__=edited(Pointcloud(PTS, (0, 0.3)), edit))


# ---- fuzzing the state reader --------------------------------------------------------------------

def test_fuzzed_states_give_a_cloud_or_a_value_error():
    sources = [Pointcloud([]), Pointcloud([[1, 2, 3]], (0, 1), 0.5), Pointcloud(PTS[:9], (0.1, 0.6), 0.05),
               Pointcloud(PTS[:5]).rotated_quat(Quat.from_rotation_z(1)).translated((1, 2, 3))]

    def use(c):
        # Whatever was read is a usable cloud.
        assert Pointcloud(__pickle_state__=state(c)).abs_diff_eq(c, 0) in (True, False)
        c.translated((1, 0, 0)).rotated_quat(Quat.from_rotation_x(0.5))
        try:
            c.scaled(0.5)
        except BaseException as e:  # noqa: B036 - a damaged transform may scale points to infinity
            assert type(e).__name__ == "PanicException"

    assert fuzz_state_reader(sources, 11, use, count=20000) > 0


# ---- bounds ---------------------------------------------------------------------------------------

def box_of(cuboid):
    return tuple(cuboid.center), tuple(tuple(a) for a in cuboid.axes), tuple(cuboid.half_extents)


IDENTITY = ((1, 0, 0), (0, 1, 0), (0, 0, 1))


def test_bounds_of_an_unmoved_cloud():
    c = Pointcloud([[0, 0, 0], [2, 0, 0]], point_radius=0.5)
    assert box_of(c.aabb()) == box_of(c.obb()) == ((1, 0, 0), IDENTITY, (1.5, 0.5, 0.5))
    s = c.broadphase()
    assert tuple(s.center) == (1, 0, 0) and s.radius == 1.5
    one = Pointcloud([[3, 4, 5]], point_radius=0.25).broadphase()
    assert tuple(one.center) == (3, 4, 5) and one.radius == 0.25
    empty = Pointcloud([], point_radius=3)
    assert box_of(empty.aabb()) == box_of(empty.obb()) == ((0, 0, 0), IDENTITY, (0, 0, 0))
    assert tuple(empty.broadphase().center) == (0, 0, 0) and empty.broadphase().radius == 0


def world_points(cloud):
    """The stored points where the stored placement puts them, in double precision."""
    p = points_of(cloud)
    t = transform_of(cloud)
    if t is None:
        return p
    return (np.c_[p, np.ones(len(p))] @ np.linalg.inv(t).T)[:, :3]


def test_bounds_of_a_moved_cloud_enclose_its_points_in_the_world():
    c = Pointcloud(PTS, (0, 0.2), 0.05)
    for name, arg, _ in motions() + [("scaled", 1.5, None)]:
        c = getattr(c, name)(arg)
        w = world_points(c)
        pr = fields(c)["point_radius"]
        box = c.aabb()
        assert box_of(box) == box_of(c.obb()) and box_of(box)[1] == IDENTITY
        lo = np.array(box.center) - box.half_extents
        hi = np.array(box.center) + box.half_extents
        # An unplaced cloud's box is the single-precision box of its points: within rounding.
        slack = 1e-6 * (1 + np.abs(w)) if fields(c)["inverse_transform"] is None else 0
        assert np.all(w - pr >= lo - slack) and np.all(w + pr <= hi + slack), name
        # Nor loose: no larger than the world box of the placed box of the points, with the point
        # radius stretched as the placement stretches it.
        corners, margin = placed_box_corners(c, pr)
        assert np.all(lo >= corners.min(axis=0) - margin - 1e-5), name
        assert np.all(hi <= corners.max(axis=0) + margin + 1e-5), name
        s = c.broadphase()
        d = np.linalg.norm(w - np.array(s.center), axis=1)
        assert np.all(d + pr <= s.radius * (1 + 1e-6)), name
        reach = np.linalg.norm(corners - np.array(s.center), axis=1).max()
        assert s.radius <= reach + margin + 1e-5, name


def placed_box_corners(cloud, point_radius):
    """The eight corners of the points' box in the cloud's frame, placed in the world, and the point
    radius as far as the placement stretches it."""
    p = points_of(cloud)
    lo, hi = p.min(axis=0), p.max(axis=0)
    local = np.array([[(hi if (k >> i) & 1 else lo)[i] for i in range(3)] for k in range(8)])
    t = transform_of(cloud)
    if t is None:
        return local, point_radius
    world = np.linalg.inv(t)
    return (np.c_[local, np.ones(8)] @ world.T)[:, :3], point_radius * np.linalg.norm(world[:3, :3], 2)


# ---- every road answers as the cloud does ---------------------------------------------------------

def roads(cloud, shape):
    """What each road to "does the shape touch the cloud?" answers, by name."""
    tagged = getattr(Shape, type(shape).__name__)(shape)
    scene, alone = Collider.from_any(cloud), Collider.from_any(shape)
    out = {"shape": shape.collides(cloud), "Shape": cloud.collides(tagged), "scene": scene.collides(shape),
           "scene, Shape": scene.collides(tagged), "other(scene, shape)": scene.collides_other(alone),
           "other(shape, scene)": alone.collides_other(scene)}
    # With a second kind in each scene, collides_other compares items with the scene spheres too.
    far = [Sphere((1e3, -1e3, 1e3), 1.0), vd.Capsule((-1e3, 1e3, 0), (-1e3, 1e3, 1), 0.5)]
    if not any(shape.collides(f) for f in far):
        mixed, mixed_alone = Collider.from_any([cloud, far[0]]), Collider.from_any([shape, far[1]])
        out |= {"mixed scene": mixed.collides(shape), "mixed(scene, shape)": mixed.collides_other(mixed_alone),
                "mixed(shape, scene)": mixed_alone.collides_other(mixed)}
    if isinstance(shape, Sphere):
        listing = Collider.from_any(SphereCollection.from_slice([shape]))
        out |= {"other(scene, spheres)": scene.collides_other(listing),
                "other(spheres, scene)": listing.collides_other(scene)}
    return out


def wrong_roads(cloud, shape):
    want = cloud.collides(shape)
    return [name for name, got in roads(cloud, shape).items() if got != want]


def unit(rng):
    v = rng.normal(size=3)
    return v / np.linalg.norm(v)


def turn(rng):
    return Quat.from_axis_angle(Vec3(*unit(rng)), rng.uniform(0, 6))


def placed(rng, kind, cloud):
    """The cloud placed by one kind of map: rigid ones, and ones that stretch a query's reach."""
    q = rng.normal(size=4)
    q /= np.linalg.norm(q)
    off = rng.uniform(-2, 2, 3).tolist()
    skew = np.eye(3) + rng.uniform(-0.8, 0.8, (3, 3))
    return {
        "unmoved": lambda: cloud,
        "rigid": lambda: cloud.rotated_quat(Quat(*q)).translated(off),
        "far": lambda: cloud.rotated_quat(Quat(*q)).translated((rng.choice([-1, 1], 3) * rng.uniform(3e5, 2e6, 3))
                                                               .tolist()),
        "non-unit quaternion": lambda: cloud.rotated_quat(Quat(*(q * rng.uniform(0.6, 1.6)))).translated(off),
        "scale": lambda: cloud.transformed(Affine3.from_scale([rng.uniform(0.3, 3.0)] * 3)).translated(off),
        "anisotropic scale": lambda: cloud.transformed(Affine3.from_scale(rng.uniform(0.3, 3.0, 3).tolist())),
        "skew": lambda: cloud.transformed(Affine3.from_mat3(Mat3.from_cols(*skew.T.tolist()))).translated(off),
    }[kind]()


def shape_near(rng, kind, w):
    """A shape of `kind` near the world point w: often touching it, sometimes as far again as its size,
    where a stretching placement can still reach it."""
    d = unit(rng)
    r = rng.uniform(0.02, 1.0)
    c = w + d * r * rng.choice([0.0, 1.0, 1.0, rng.uniform(0.5, 1.5), rng.uniform(1.0, 3.5)])
    e = rng.normal(size=3) * rng.uniform(0.1, 2.0)
    if kind == "Sphere":
        if rng.random() < 0.2:
            return Sphere(w.tolist(), 0.0)
        return Sphere(c.tolist(), float(np.linalg.norm(c - w)) if rng.random() < 0.5 else r)
    if kind in ("Capsule", "Cylinder", "LineSegment"):
        ends = [(c - e * rng.random()).tolist(), (c + e).tolist()]
        return vd.LineSegment(*ends) if kind == "LineSegment" else getattr(vd, kind)(*ends, r)
    if kind == "Cuboid":
        h = (r, r * rng.uniform(0.2, 2), r * rng.uniform(0.2, 2))
        return vd.Cuboid((0, 0, 0), np.eye(3), h).rotated_quat(turn(rng)).translated((c + d * h[0]).tolist())
    if kind == "ConvexPolytope":
        return cube(r).rotated_quat(turn(rng)).translated((c + d * r).tolist())
    if kind == "ConvexPolygon":
        return vd.ConvexPolygon(c.tolist(), unit(rng).tolist(), [[-r, -r], [r, -r * 0.5], [0, r]])
    if kind in ("Line", "Ray"):
        return getattr(vd, kind)((c - e).tolist(), e.tolist())
    return vd.Plane(d.tolist(), float(np.dot(d, c)))


KINDS = ["Sphere", "Capsule", "Cylinder", "Cuboid", "ConvexPolygon", "ConvexPolytope", "LineSegment", "Line", "Ray",
         "Plane"]
PLACEMENTS = ["unmoved", "rigid", "far", "non-unit quaternion", "scale", "anisotropic scale", "skew"]


@pytest.mark.parametrize("placement", PLACEMENTS)
def test_every_road_answers_as_the_cloud_does(placement):
    rng = np.random.default_rng(PLACEMENTS.index(placement))
    wrong = []
    for _ in range(150):
        n = int(rng.choice([1, 2, 9, 20]))
        cloud = placed(rng, placement, Pointcloud(rng.uniform(-1, 1, (n, 3)), (0.0, 1.0),
                                                  float(rng.choice([0.0, rng.uniform(0, 0.3)]))))
        points = world_points(cloud)
        for kind in KINDS:
            shape = shape_near(rng, kind, points[rng.integers(len(points))])
            if bad := wrong_roads(cloud, shape):
                wrong.append((kind, bad))
    assert wrong == []


def test_a_scaled_cloud_reaches_as_far_through_a_scene():
    cloud = Pointcloud([[0, 0, 0]], (0.0, 1.0)).transformed(Affine3.from_scale((2, 2, 2)))
    sphere = Sphere((0.8, 0, 0), 0.5)
    assert cloud.collides(sphere) and wrong_roads(cloud, sphere) == []


def test_a_far_placed_point_is_met_through_a_scene():
    cloud = Pointcloud([[0, 0, 0]]).rotated_quat(Quat.from_rotation_z(0.5)).translated((1e6, 2e6, -1e6))
    sphere = Sphere((1e6, 2e6, -1e6), 0.05)
    assert cloud.collides(sphere) and wrong_roads(cloud, sphere) == []


def test_a_radius_zero_sphere_on_a_stored_point_is_met_through_a_scene():
    rng = np.random.default_rng(3)
    for _ in range(200):
        cloud = Pointcloud(rng.uniform(-1, 1, (2, 3)), (0.0, 1.0))
        p = points_of(cloud)[int(rng.integers(2))]
        assert Collider.from_any(cloud).collides(Sphere(p.tolist(), 0.0))
        # The sphere encloses every stored point, exactly.
        s = cloud.broadphase()
        assert np.all(np.linalg.norm(points_of(cloud) - np.array(tuple(s.center)), axis=1) <= s.radius)


@pytest.mark.parametrize("place, bounded", [
    (lambda c: c.rotated_quat(Quat.from_rotation_z(0.5)).translated((1, 2, 3)), True),
    (lambda c: c.translated((1e6, 0, 0)), True),
    (lambda c: c.transformed(Affine3.from_scale((0.5, 0.5, 0.5))), True),   # a shrunk cloud reaches less far
    (lambda c: c.transformed(Affine3.from_scale((2, 2, 2))), False),
    (lambda c: c.rotated_quat(Quat(0, 0, 0.6, 1.0)), False),
])
def test_a_scene_keeps_a_finite_bound_only_for_a_cloud_whose_placement_does_not_stretch(place, bounded):
    cloud = place(Pointcloud([[0, 0, 0], [1, 0, 0]], (0.0, 1.0), 0.1))
    scene = Collider.from_any([cloud, Sphere((5, 5, 5), 1.0)])
    for s in (scene, copy.copy(scene)):
        assert math.isfinite(s.broadphase().radius) == bounded
    scene.refine_bounding()
    assert math.isfinite(scene.broadphase().radius) == bounded


@pytest.mark.parametrize("motion", [("translated", (1e6, -2e6, 5e5)), ("rotated_quat", Quat.from_rotation_x(2.0)),
                                    ("transformed", Affine3.from_scale((3, 3, 3)))])
def test_a_moved_scene_answers_as_its_cloud_moved_alike(motion):
    name, arg = motion
    rng = np.random.default_rng(11)
    for _ in range(100):
        cloud = Pointcloud(rng.uniform(-1, 1, (int(rng.choice([1, 5])), 3)), (0.0, 1.0), float(rng.uniform(0, 0.2)))
        moved_cloud = getattr(cloud, name)(arg)
        moved_scene = getattr(Collider.from_any(cloud), name)(arg)
        points = world_points(moved_cloud)
        for kind in ["Sphere", "Capsule", "Cuboid"]:
            shape = shape_near(rng, kind, points[rng.integers(len(points))])
            assert moved_scene.collides(shape) == moved_cloud.collides(shape), kind


def test_a_cylinder_whose_axis_overflows_is_the_ball_of_its_radius_to_a_cloud():
    # |dir|^2 overflows single precision: the pair tests see the ball of radius 5 about p1.
    cylinder = vd.Cylinder((0, 0, 0), (0, 1e30, 0), 5.0)
    cloud = Pointcloud([[1, 0, 0]] + [[100 + i, 100, 100] for i in range(8)], (0.0, 10.0), 0.1)
    assert Sphere((1, 0, 0), 0.1).collides(cylinder)
    assert cloud.collides(cylinder) and wrong_roads(cloud, cylinder) == []
    assert not Pointcloud([[7, 0, 0]], (0.0, 10.0), 0.1).collides(cylinder)


@pytest.mark.parametrize("at", [1.5e6, 1e7])
@pytest.mark.parametrize("item", ["cloud", "sphere"])
def test_collides_other_meets_a_contact_far_from_the_origin(at, item):
    # The scene sphere of the item and a sphere 1e4 away must hold the item exactly, however its
    # centre rounds at that distance; a sphere of radius 0.25 on the item touches it.
    rng = np.random.default_rng(int(at) % 97)
    missed = []
    for _ in range(120):
        p = (rng.choice([-1, 1], 3) * at * rng.uniform(0.9, 1.1, 3)).astype(np.float32).tolist()
        e = unit(rng)
        held = Pointcloud([p]) if item == "cloud" else Sphere(p, 0.0)
        scene = Collider.from_any([held, Sphere((np.array(p) + e * 1e4).tolist(), 0.0)])
        probe = Collider.from_any(Sphere(p, 0.25))
        if not (scene.collides_other(probe) and probe.collides_other(scene)):
            missed.append(p)
        s = scene.broadphase()
        assert math.dist(p, tuple(s.center)) <= s.radius
    assert missed == []


@pytest.mark.parametrize("half", [1e-3, 4e-3, 0.01, 0.05])
def test_a_point_just_past_a_small_polygons_corner_answers_alike_on_every_road(half):
    rng = np.random.default_rng(int(half * 1e4))
    for _ in range(40):
        centre, normal = rng.uniform(-1, 1, 3), unit(rng)
        polygon = vd.ConvexPolygon(centre.tolist(), normal.tolist(), [[-half, -half], [half, -half], [half, half],
                                                                      [-half, half]])
        x, y = polygon.vertices_2d[int(rng.integers(4))]
        corner = centre + x * np.array(polygon.u_axis) + y * np.array(polygon.v_axis)
        out = (corner - centre) / np.linalg.norm(corner - centre)
        cloud = Pointcloud([(corner + out * 0.9e-6).tolist()])
        # The point's ball lies past the polygon's bound sphere, as the pair test of that ball says.
        assert not Sphere((corner + out * 0.9e-6).tolist(), 0.0).collides(polygon)
        assert not cloud.collides(polygon) and wrong_roads(cloud, polygon) == []


@pytest.mark.parametrize("point, shape", [
    ((0.6679721474647522, 1.435019612312317, -0.6508100032806396),
     vd.Capsule((1.0970100164413452, 1.435019612312317, -0.6508100032806396),
                (2.305415153503418, 1.435019612312317, -0.6508100032806396), 0.4290378987789154)),
])
def test_an_exact_contact_passes_the_clouds_tree(point, shape):
    assert Sphere(point, 0.0).collides(shape)
    assert Pointcloud([point]).collides(shape) and wrong_roads(Pointcloud([point]), shape) == []


@pytest.mark.parametrize("kind", ["Capsule", "Cylinder", "Cuboid"])
def test_a_one_point_cloud_touched_exactly_answers_as_its_points_ball(kind):
    # A capsule tip, a cylinder cap or a box corner placed exactly on the point, in single precision.
    rng = np.random.default_rng(["Capsule", "Cylinder", "Cuboid"].index(kind))
    f32, tried, wrong = np.float32, 0, []
    while tried < 300:
        q = rng.uniform(-2, 2, 3).astype(f32)
        size, axis, side = rng.uniform(0.05, 1, 3).astype(f32), int(rng.integers(3)), f32(rng.choice([-1, 1]))
        if kind == "Cuboid":
            far = (q + rng.choice([-1, 1], 3).astype(f32) * 2 * size).astype(f32)
            shape = vd.Cuboid.from_aabb(np.minimum(q, far).tolist(), np.maximum(q, far).tolist())
        else:
            r = size[0] if kind == "Capsule" else f32(0.0)
            p1 = q.copy()
            p1[axis] = f32(q[axis] + side * r)
            p2 = p1.copy()
            p2[axis] = f32(p1[axis] + side * size[1])
            shape = getattr(vd, kind)(p1.tolist(), p2.tolist(), float(r if kind == "Capsule" else size[2]))
        if not Sphere(q.tolist(), 0.0).collides(shape):
            continue
        tried += 1
        if not Pointcloud([q.tolist()]).collides(shape):
            wrong.append(q.tolist())
    assert wrong == []


def test_negative_radii_answer_by_the_clouds_own_rule_on_every_road():
    cloud, sphere = Pointcloud([[-2, 0, 0], [2, 0, 0]]), Sphere((2.5, 0, 0), -1.0)
    assert cloud.collides(sphere) and wrong_roads(cloud, sphere) == []
    rng = np.random.default_rng(5)
    wrong = []
    for _ in range(300):
        cloud = Pointcloud(rng.uniform(-3, 3, (int(rng.integers(1, 6)), 3)), (0.0, 1.0),
                           float(rng.choice([0.0, 0.1, -0.2])))
        c, e, r = rng.uniform(-4, 4, 3), rng.normal(size=3), -float(rng.uniform(0.1, 3))
        for shape in (Sphere(c.tolist(), r), vd.Capsule(c.tolist(), (c + e).tolist(), r)):
            if bad := wrong_roads(cloud, shape):
                wrong.append((shape, bad))
    assert wrong == []


NO_NUMPY = """
import sys
sys.modules["numpy"] = None  # makes every import of numpy fail
from _verodavi import Pointcloud
c = Pointcloud.from_list([[1, 2, 3]], 0.5).translated((1, 0, 0))
try:
    Pointcloud.from_numpy([[1, 2, 3]])
except ImportError as e:
    print(type(e).__name__, e, "|", type(e.__cause__).__name__, "|", e.__notes__)
print("still fine:", repr(c.scaled(2)))
"""


def test_without_numpy_from_numpy_raises_import_error_and_the_rest_works():
    import os
    import subprocess
    import sys
    out = subprocess.run([sys.executable, "-c", NO_NUMPY], capture_output=True, text=True,
                         env={**os.environ, "PYTHONDONTWRITEBYTECODE": "1"})
    assert out.returncode == 0, out.stderr
    assert out.stdout.splitlines() == [
        "ImportError NumPy is required for the array forms but cannot be imported | ModuleNotFoundError"
        " | [\"while processing 'points'\"]",
        "still fine: Pointcloud(...)"]

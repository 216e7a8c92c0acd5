"""Lists of points given as NumPy arrays. Every parameter that takes a list of points (the curves,
the clouds, the polygons and the polytopes) reads an array of float64 or float32 rows whole, and
must give exactly what reading the same array row by row gives, errors included.

Oracles: the same parameter given list(a), the array's rows in a list, which takes the road row by
row through the sequence protocol, each row an array of its own as iterating the array yields it;
for the numbers, a.tolist(), plain Python floats. Results are compared by their state bytes, so NaN
payloads and the sign of zero count."""
import struct

import numpy as np
import pytest

import _verodavi as vd
from stateutil import state

CUBE = [((1, 0, 0), 1.0), ((-1, 0, 0), 1.0), ((0, 1, 0), 1.0), ((0, -1, 0), 1.0), ((0, 0, 1), 1.0),
        ((0, 0, -1), 1.0)]
BOX = vd.Cuboid((0, 0, 0), ((1, 0, 0), (0, 1, 0), (0, 0, 1)), (1, 1, 1))

# Each parameter that takes points: its name, the width of a point, and a call that takes them.
KINDS = [
    ("Polyline", 3, lambda p: vd.Polyline(p)),
    ("Polyline(points=)", 3, lambda p: vd.Polyline(points=p)),
    ("Spline", 3, lambda p: vd.Spline(p)),
    ("Pointcloud", 3, lambda p: vd.Pointcloud(p, (0.0, 2.0), 0.1)),
    ("Pointcloud.from_list", 3, lambda p: vd.Pointcloud.from_list(p, 0.1)),
    ("ConvexPolytope", 3, lambda p: vd.ConvexPolytope(CUBE, p)),
    ("ConvexPolytope.with_obb", 3, lambda p: vd.ConvexPolytope.with_obb(CUBE, p, BOX)),
    ("ConvexPolygon", 2, lambda p: vd.ConvexPolygon((0, 0, 1), (0, 0, 1), p)),
]
IDS = [k[0] for k in KINDS]


def outcome(call, points):
    """What the call gives: the result's state, or the exception's class, text and notes.
    PanicException is not an Exception."""
    try:
        r = call(points)
    except BaseException as e:  # noqa: B902
        return ("raises", type(e), str(e), getattr(e, "__notes__", None))
    return ("gives", state(r))


def f64(bits):
    return struct.unpack("<d", struct.pack("<Q", bits))[0]


def numbers(width, seed):
    """37 rows of ordinary numbers, then rows holding what narrowing must treat alike on both roads:
    NaN (with payloads, of either sign), infinities, signed zero, doubles beyond the float range and
    halfway to its top, a float subnormal, a tie of the rounding."""
    rng = np.random.default_rng(seed)
    a = rng.uniform(-3, 3, (45, width))
    special = [np.nan, f64(0x7FF8000000000123), f64(0xFFF8000000000456), np.inf, -np.inf, -0.0, 1e39,
               -3.4028235677973366e38, 1e-40, 1.0 + 2.0 ** -24]
    for i, v in enumerate(special):
        a[37 + i % 8, i % width] = v
    return a


@np.errstate(over="ignore")
def float32_with_signalling_nan(a):
    a = a.astype(np.float32)
    a.view(np.uint32)[5, 0] = 0x7FA00001
    return a


# The casts of values beyond the float range are meant.
@np.errstate(over="ignore", invalid="ignore")
def layouts(width):
    """Arrays of float64 and float32 in every layout: C order, strided, reversed, Fortran order, a
    column slice of a wider array, read-only, unaligned, empty."""
    a = numbers(width, width)
    wide = numbers(width + 2, 9)
    unaligned = np.frombuffer(b"\0" + a.tobytes(), dtype=np.float64, offset=1).reshape(a.shape)
    readonly = a.copy()
    readonly.flags.writeable = False
    out = []
    for dtype in (np.float64, np.float32):
        out += [a.astype(dtype), a.astype(dtype)[::2], a.astype(dtype)[::-1], a.astype(dtype)[:, ::-1],
                np.asfortranarray(a.astype(dtype)), wide.astype(dtype)[:, :width], readonly.astype(dtype),
                np.empty((0, width), dtype)]
    out += [unaligned, readonly, float32_with_signalling_nan(a)]
    return out


@pytest.mark.parametrize("name, width, call", KINDS, ids=IDS)
def test_float_arrays_give_what_their_rows_give(name, width, call):
    for a in layouts(width):
        got = outcome(call, a)
        assert got == outcome(call, list(a)), (a.dtype, a.shape, a.strides)
        if not np.isnan(a).any():  # tolist keeps the payloads, but a float32 sNaN widens quiet
            assert got == outcome(call, a.tolist()), (a.dtype, a.shape, a.strides)


class Sub(np.ndarray):
    pass


@np.errstate(over="ignore", invalid="ignore")
def other_arrays(width):
    """Arrays of other dtypes, byte orders and classes, and of other shapes: each keeps the road row by
    row, with its values and its errors."""
    a = numbers(width, 5)
    finite = np.nan_to_num(a, posinf=7.0, neginf=-7.0, nan=0.5)
    return [finite.astype(np.int64), finite.astype(np.int32), a.astype(np.float16), a.astype(np.longdouble),
            a.astype(">f8"), a.astype(">f4"), a.astype(object), finite.astype(bool),
            a.view(Sub), a[:, :width - 1], numbers(width + 1, 6), a[:, 0], a[:, :, None],
            np.empty((0, width + 1)), np.empty((0,)), np.empty((0, width, 2), np.float32)]


@pytest.mark.parametrize("name, width, call", KINDS, ids=IDS)
def test_other_arrays_keep_reading_row_by_row(name, width, call):
    for a in other_arrays(width):
        assert outcome(call, a) == outcome(call, list(a)), (a.dtype, a.shape, type(a))


@pytest.mark.parametrize("name, width, call", KINDS, ids=IDS)
def test_a_wrong_width_fails_as_a_row_does(name, width, call):
    for cols in (width - 1, width + 1):
        got = outcome(call, np.zeros((4, cols)))
        assert got[0] == "raises"
        assert got == outcome(call, list(np.zeros((4, cols))))


def test_a_buffer_that_is_not_an_array_is_read_as_before():
    # A two-dimensional memoryview offers the same numbers through the buffer protocol, but it is no
    # NumPy array: it is iterated, and it cannot yield its rows.
    view = memoryview(np.zeros((4, 3))).cast("B").cast("d", (4, 3))
    with pytest.raises(NotImplementedError) as e:
        vd.Polyline(view)
    assert e.value.__notes__ == ["while processing 'points'"]


def test_a_large_array_holds_its_points_in_order():
    a = np.random.default_rng(11).uniform(-100, 100, (100_000, 3))
    got = np.array([tuple(p) for p in vd.Polyline(a).points])
    assert (got == a.astype(np.float32)).all()

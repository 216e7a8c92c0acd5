"""Vec2 and Vec4: construction, conversion, operators, comparison, hash, text, items, constants,
pickling, and Vec2's plane methods."""
import cmath
import copy
import dataclasses
import math
import pickle
import random
import struct
import subprocess
import sys

import pytest

from _verodavi import Vec2, Vec3, Vec4
from vecutil import INF, NAN, SIZE, bits, comps, random_vectors, same, same_float

PI = math.pi


def notes(excinfo):
    return getattr(excinfo.value, "__notes__", [])


class XY:
    def __init__(self, *c):
        for name, value in zip("xyzw", c):
            setattr(self, name, value)


# ---- construction -------------------------------------------------------------------------------

@pytest.mark.parametrize("cls, args, kwargs, expected", [
    (Vec2, (), {}, (0, 0)),
    (Vec2, (1,), {}, (1, 0)),
    (Vec2, (), {"y": 2}, (0, 2)),
    (Vec2, (True, -0.0), {}, (1, -0.0)),
    (Vec4, (), {}, (0, 0, 0, 0)),
    (Vec4, (1, 2), {"w": 4}, (1, 2, 0, 4)),
    (Vec4, (1, 2, 3, 4), {}, (1, 2, 3, 4)),
])
def test_constructor(cls, args, kwargs, expected):
    v = cls(*args, **kwargs)
    assert type(v) is cls and same(v, expected)


@pytest.mark.parametrize("cls, args, kwargs, param", [
    (Vec2, (None,), {}, "x"),
    (Vec2, (1, "2"), {}, "y"),
    (Vec4, ([1, 2, 3, 4],), {}, "x"),
    (Vec4, (1, 2, 3), {"w": "4"}, "w"),
])
def test_constructor_conversion_errors(cls, args, kwargs, param):
    with pytest.raises(TypeError) as e:
        cls(*args, **kwargs)
    assert notes(e) == [f"while processing '{param}'"]


@pytest.mark.parametrize("call, message", [
    (lambda: Vec2(1, 2, 3), "Vec2.__new__() takes from 0 to 2 positional arguments but 3 were given"),
    (lambda: Vec4(1, 2, 3, 4, 5), "Vec4.__new__() takes from 0 to 4 positional arguments but 5 were given"),
    (lambda: Vec2(z=1), "Vec2.__new__() got an unexpected keyword argument 'z'"),
    (lambda: Vec4(1, x=1), "Vec4.__new__() got multiple values for argument 'x'"),
])
def test_constructor_parse_errors(call, message):
    with pytest.raises(TypeError) as e:
        call()
    assert str(e.value) == message


def test_class_docs_and_names():
    assert Vec2.__text_signature__ == "(x=0.0, y=0.0, *, __pickle_state__=None)"
    assert Vec4.__text_signature__ == "(x=0.0, y=0.0, z=0.0, w=0.0, *, __pickle_state__=None)"
    assert (Vec2.__name__, Vec4.__qualname__) == ("Vec2", "Vec4")


# ---- conversions in operators and comparisons ---------------------------------------------------

@pytest.mark.parametrize("expr, expected", [
    (lambda: Vec2(1, 2) + Vec3(10, 20, 30), (11, 22)),
    (lambda: Vec2(1, 2) + XY(1, 1), (2, 3)),
    (lambda: Vec2(1, 2) + 1, (2, 3)),
    (lambda: 1 - Vec2(1, 2), (0, -1)),
    (lambda: 2 / Vec2(1, 4), (2, 0.5)),
    (lambda: Vec2(5, -5) % 3, (2, -2)),
    (lambda: Vec2(1, -1) / 0, (INF, -INF)),
    (lambda: Vec2(3, 4) * Vec2(2, 0.5), (6, 2)),
    (lambda: Vec4(1, 2, 3, 4) + [1, 1, 1, 1], (2, 3, 4, 5)),
    (lambda: [1, 2, 3, 4] + Vec4(1, 2, 3, 4), (2, 4, 6, 8)),
    (lambda: 1 - Vec4(1, 2, 3, 4), (0, -1, -2, -3)),
    (lambda: Vec4(1, 2, 3, 4) * (2, 2, 2, 2), (2, 4, 6, 8)),
    (lambda: Vec4(-7, 7, -7, 7) % Vec4(3, 3, 3, -3), (-1, 1, -1, 1)),
    (lambda: Vec4(1, 2, 3, 4) - XY(1, 1, 1, 1), (0, 1, 2, 3)),
    (lambda: -Vec2(0, 1), (-0.0, -1)),
    (lambda: -Vec4(0, 1, -2, NAN), (-0.0, -1, 2, NAN)),
])
def test_operators(expr, expected):
    assert same(expr(), expected)


def test_operators_return_new_objects_of_the_class():
    v = Vec4(1, 2, 3, 4)
    assert +v == v and +v is not v and type(+v) is Vec4
    w = v
    w += (1, 1, 1, 1)
    assert same(v, (1, 2, 3, 4)) and same(w, (2, 3, 4, 5))


@pytest.mark.parametrize("expr, op", [
    (lambda: Vec2(1, 2) + (1, 2), "+"),  # no sequence step for Vec2
    (lambda: Vec2(1, 2) - "ab", "-"),
    (lambda: [1, 2] * Vec2(1, 2), "*"),
    (lambda: Vec4(1, 2, 3, 4) / [1, 2, 3], "/"),
    (lambda: Vec4(1, 2, 3, 4) % Vec3(1, 2, 3), "%"),
    (lambda: Vec2(1, 2) % None, "%"),
])
def test_unsupported_operands(expr, op):
    with pytest.raises(TypeError) as e:
        expr()
    assert str(e.value) == f"unsupported operand type for {op}" and notes(e) == []


def test_remainder_has_no_reflected_form():
    for v in (Vec2(2, 3), Vec4(1, 2, 3, 4)):
        with pytest.raises(TypeError, match="unsupported operand type"):
            5 % v
    for op in ("__floordiv__", "__pow__", "__matmul__", "__abs__"):
        assert not hasattr(Vec2, op) and not hasattr(Vec4, op)


def test_equality():
    assert Vec2(1, 2) != (1, 2)
    assert Vec2(1, 2) == Vec3(1, 2, 3) and Vec2(1, 2) == XY(1, 2)
    assert Vec2(0.0, 1) == Vec2(-0.0, 1) and hash(Vec2(0.0, 1)) != hash(Vec2(-0.0, 1))
    assert Vec2(NAN, 1) != Vec2(NAN, 1)
    assert Vec4(1, 2, 3, 4) == [1, 2, 3, 4] and Vec4(1, 2, 3, 4) == (1, 2, 3, 4)
    assert Vec4(1, 2, 3, 4) != (1, 2, 3)
    assert Vec4(1, 2, 3, 4) == XY(1, 2, 3, 4)
    # Vec4's conversion refuses a Vec3 (no w), so Python asks Vec3, whose conversion takes x, y, z.
    assert Vec4(1, 2, 3, 4) == Vec3(1, 2, 3)
    assert Vec4(1, 2, 3, 4) != Vec3(1, 2, 4)
    assert not (Vec4.ZERO == "abcd") and Vec2.ZERO != None  # noqa: E711
    for a, b in [(Vec2.ZERO, Vec2.ONE), (Vec4.ZERO, Vec4.ONE)]:
        with pytest.raises(TypeError):
            a < b


@pytest.mark.parametrize("cls", [Vec2, Vec4])
def test_hash_is_siphash13_over_the_bit_patterns(cls):
    """With PYTHONHASHSEED=0 the interpreter's own bytes hash is SipHash-1-3 under a zero key."""
    n = SIZE[cls]
    rng = random.Random(n)
    vectors = [tuple(rng.choice([rng.uniform(-9, 9), 0.0, -0.0, NAN, INF, 1e-310]) for _ in range(n))
               for _ in range(200)]
    code = ("import struct\n"
            f"for v in {vectors!r}:\n"
            f"    print(hash(struct.pack('<{n}d', *v)))\n").replace("nan", "float('nan')").replace("inf", "float('inf')")
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                         env={"PYTHONHASHSEED": "0"}, check=True).stdout.split()
    assert [hash(cls(*v)) for v in vectors] == [int(h) for h in out]


# ---- text forms, items, constants ---------------------------------------------------------------

def test_repr_and_str():
    assert repr(Vec2(1.0, -0.5)) == "Vec2(1, -0.5)" and str(Vec2(1.0, -0.5)) == "[1, -0.5]"
    assert repr(Vec2.X.perp()) == "Vec2(-0, 1)"
    assert repr(Vec4(1.0, -0.5, 0, 2)) == "Vec4(1, -0.5, 0, 2)" and str(Vec4(1.0, -0.5, 0, 2)) == "[1, -0.5, 0, 2]"
    assert repr(Vec4(1e20, 1e-7, NAN, -INF)) == "Vec4(100000000000000000000, 0.0000001, NaN, -inf)"


@pytest.mark.parametrize("cls", [Vec2, Vec4])
def test_items(cls):
    n = SIZE[cls]
    v = cls(*range(1, n + 1))
    assert len(v) == n and list(v) == [float(i) for i in range(1, n + 1)]
    assert [v[i] for i in range(-n, n)] == list(v) * 2
    assert type(v[0]) is float
    first, *rest = v
    assert first == 1.0 and len(rest) == n - 1
    for i in (n, -n - 1, 100):
        with pytest.raises(IndexError) as e:
            v[i]
        assert str(e.value) == "index out of range"
    with pytest.raises(TypeError) as e:
        v[1.0]
    assert notes(e) == ["while processing 'idx'"]
    with pytest.raises(TypeError):
        v[0:1]
    with pytest.raises(OverflowError):
        v[2 ** 64]
    assert v.x == 1.0 and v.y == 2.0
    if cls is Vec4:
        assert (v.z, v.w) == (3.0, 4.0)
    else:
        assert not hasattr(v, "z")


CONSTANTS = {
    Vec2: {"ZERO": (0, 0), "ONE": (1, 1), "NEG_ONE": (-1, -1), "X": (1, 0), "Y": (0, 1), "NEG_X": (-1, 0),
           "NEG_Y": (0, -1), "INFINITY": (INF, INF), "NEG_INFINITY": (-INF, -INF), "NAN": (NAN, NAN)},
    Vec4: {"ZERO": (0, 0, 0, 0), "ONE": (1, 1, 1, 1), "NEG_ONE": (-1, -1, -1, -1), "X": (1, 0, 0, 0),
           "Y": (0, 1, 0, 0), "Z": (0, 0, 1, 0), "W": (0, 0, 0, 1), "NEG_X": (-1, 0, 0, 0), "NEG_Y": (0, -1, 0, 0),
           "NEG_Z": (0, 0, -1, 0), "NEG_W": (0, 0, 0, -1), "INFINITY": (INF,) * 4, "NEG_INFINITY": (-INF,) * 4,
           "NAN": (NAN,) * 4},
}


@pytest.mark.parametrize("cls", [Vec2, Vec4])
def test_constants(cls):
    for name, expected in CONSTANTS[cls].items():
        c = getattr(cls, name)
        assert type(c) is cls and same(c, expected) and getattr(cls, name) is c, name
    assert bits(comps(cls.NAN)) == struct.pack("<Q", 0x7FF8000000000000) * SIZE[cls]
    assert bits(comps(cls.ZERO)) == bytes(8 * SIZE[cls])
    own = {name for name, value in vars(cls).items() if isinstance(value, cls)}
    assert own == set(CONSTANTS[cls])


# ---- dataclass view and pickling ----------------------------------------------------------------

@pytest.mark.parametrize("cls", [Vec2, Vec4])
def test_dataclass_view(cls):
    names = "xyzw"[: SIZE[cls]]
    assert list(cls.__dataclass_fields__) == list(names) and dataclasses.is_dataclass(cls)
    v = cls(*range(1, SIZE[cls] + 1))
    d = v.__dict__
    assert d == {k: float(i) for i, k in enumerate(names, 1)} and v.__dict__ is not d
    with pytest.raises(AttributeError):
        v.x = 5
    with pytest.raises(AttributeError):
        v.other = 5


def test_pickle_state_bytes():
    state = Vec2(1, 2).__getnewargs_ex__()
    assert state[0] == () and list(state[1]) == ["__pickle_state__"]
    assert state[1]["__pickle_state__"] == bytes.fromhex(
        "80 03 28 47 3F F0 00 00 00 00 00 00 47 40 00 00 00 00 00 00 00 74 2E")
    assert same(Vec2(__pickle_state__=state[1]["__pickle_state__"]), (1, 2))
    state4 = Vec4(1, 2, 3, 4).__getnewargs_ex__()[1]["__pickle_state__"]
    assert state4 == bytes.fromhex("80 03 28 47 3F F0 00 00 00 00 00 00 47 40 00 00 00 00 00 00 00"
                                   "47 40 08 00 00 00 00 00 00 47 40 10 00 00 00 00 00 00 74 2E")
    assert pickle.loads(state4) == (1.0, 2.0, 3.0, 4.0)


@pytest.mark.parametrize("cls", [Vec2, Vec4])
@pytest.mark.parametrize("protocol", [2, 3, 4, 5])
def test_pickle_and_copy_are_bit_exact(cls, protocol):
    rng = random.Random(protocol)
    for _ in range(50):
        raw = struct.pack(f"<{SIZE[cls]}Q", *(rng.getrandbits(64) for _ in range(SIZE[cls])))
        v = cls(*struct.unpack(f"<{SIZE[cls]}d", raw))
        for w in (pickle.loads(pickle.dumps(v, protocol)), copy.copy(v), copy.deepcopy(v)):
            assert type(w) is cls and bits(comps(w)) == raw


def test_pickle_state_errors():
    v3 = Vec3(1, 2, 3).__getnewargs_ex__()[1]["__pickle_state__"]
    with pytest.raises(ValueError) as e:
        Vec4(__pickle_state__=v3)
    assert str(e.value) == "pickle decode failed: decoding error: invalid length 3, expected a sequence of 4 f64 values"
    assert same(Vec2(__pickle_state__=v3), (1, 2))  # extra items are ignored
    with pytest.raises(ValueError) as e:
        Vec2(__pickle_state__=pickle.dumps((1.0,), 3))
    assert str(e.value) == "pickle decode failed: decoding error: invalid length 1, expected a sequence of 2 f64 values"
    with pytest.raises(TypeError) as e:
        Vec2("a", __pickle_state__=v3)
    assert notes(e) == ["while processing 'x'"]


# ---- Vec2's plane methods -----------------------------------------------------------------------

def test_perp_perp_dot_and_rotate():
    assert same(Vec2(3, -4).perp(), (4, 3))
    assert Vec2.X.perp_dot(Vec2.Y) == 1.0 and Vec2.Y.perp_dot(Vec2.X) == -1.0
    for a, b in zip(random_vectors(51, Vec2), random_vectors(52, Vec2)):
        assert a.perp_dot(b) == a.x * b.y - a.y * b.x
        assert a.perp().dot(b) == a.perp_dot(b) or math.isclose(a.perp().dot(b), a.perp_dot(b), rel_tol=1e-15)
        p = complex(a.x, a.y) * complex(b.x, b.y)
        assert same(a.rotate(b), (p.real, p.imag))
    with pytest.raises(AttributeError) as e:
        Vec2.X.rotate((0, 1))
    assert notes(e) == ["while processing 'rhs'"]


def test_angle_to():
    assert Vec2.X.angle_to(Vec2.Y) == PI / 2
    assert Vec2.X.angle_to(Vec2.NEG_Y) == -PI / 2
    assert Vec2.X.angle_to(Vec2.NEG_X) == PI
    assert math.isnan(Vec2.ZERO.angle_to(Vec2.X))
    assert math.isnan(Vec2(INF, 0).angle_to(Vec2.X))
    for a, b in zip(random_vectors(53, Vec2), random_vectors(54, Vec2)):
        expected = cmath.phase(complex(b.x, b.y) / complex(a.x, a.y))
        assert math.isclose(a.angle_to(b), expected, abs_tol=1e-7)


def test_rotate_towards():
    assert same(Vec2.X.rotate_towards(Vec2.Y, 10), (6.123233995736766e-17, 1))
    away = Vec2(2, 0).rotate_towards(Vec2.Y, -10)
    assert abs(away.x) < 1e-15 and away.y == -2.0
    assert same(Vec2(2, 0).rotate_towards(Vec2.Y, 0), (2, 0))
    assert all(math.isnan(c) for c in Vec2(2, 0).rotate_towards(Vec2.Y, NAN))
    for a, b in zip(random_vectors(55, Vec2), random_vectors(56, Vec2)):
        step = a.rotate_towards(b, 0.1)
        assert math.isclose(step.length(), a.length(), rel_tol=1e-14)
        full = abs(a.angle_to(b))
        assert math.isclose(abs(a.angle_to(step)), min(0.1, full), abs_tol=1e-7)
        assert math.isclose(a.rotate_towards(b, 4).angle_to(b), 0.0, abs_tol=1e-7)


@pytest.mark.parametrize("a, b", [(Vec2.ZERO, Vec2.X), (Vec2.X, Vec2(NAN, 1)), (Vec2(INF, 0), Vec2.Y)])
def test_rotate_towards_an_undefined_angle_is_an_internal_assertion(a, b):
    with pytest.raises(BaseException) as e:
        a.rotate_towards(b, 1.0)
    assert type(e.value).__name__ == "PanicException" and not isinstance(e.value, Exception)
    assert str(e.value) == "min > max, or either was NaN. min = NaN, max = NaN"


def test_vec4_specifics():
    assert same(Vec4(1, 2, 3, 4).truncate(), (1, 2, 3)) and type(Vec4.ONE.truncate()) is Vec3
    assert Vec4.ZERO.with_w(1) == Vec4.W
    assert same(Vec4.ZERO.normalize_and_length()[0], (1, 0, 0, 0))
    assert Vec4.ZERO.try_normalize() is None
    assert len(Vec4.ZERO) == 4 and list(Vec4(1, 2, 3, 4)) == [1.0, 2.0, 3.0, 4.0]
    for name in ("cross", "angle", "angle_between", "any_orthogonal_vector", "extend", "rotate_x", "slerp",
                 "to_dict", "from_json", "to_homogeneous"):
        assert not hasattr(Vec4, name), name


def test_vec2_specifics():
    assert same(Vec2(1, 2).extend(3), (1, 2, 3)) and same(Vec2.splat(7), (7, 7))
    assert same(Vec2.ZERO.normalize_and_length()[0], (1, 0)) and Vec2.ZERO.normalize_and_length()[1] == 0.0
    assert all(math.isnan(c) for c in Vec2.ZERO.normalize())
    for name in ("cross", "truncate", "with_z", "to_dict", "to_json", "angle_between"):
        assert not hasattr(Vec2, name), name


def test_quat_passes_through_the_attribute_step():
    from _verodavi import Quat

    q = Quat(1, 2, 3, 4)
    assert same(Vec4.ZERO + q, (1, 2, 3, 4)) and Vec4(1, 2, 3, 4) == q
    assert same(Vec2.ZERO + q, (1, 2)) and Vec2.ONE.dot(q) == 3.0
    assert same(Vec3.ZERO.max(q), (1, 2, 3))

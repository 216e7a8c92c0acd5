"""Vec3: construction, conversion, operators, comparison, hash, text, items, pickling."""
import copy
import dataclasses
import math
import pickle
import random
import struct
import subprocess
import sys
import threading

import pytest

from _verodavi import Vec3

NAN = float("nan")
INF = float("inf")


def bits(v):
    """The exact bit patterns of a vector's components."""
    return struct.pack("<3d", v.x, v.y, v.z)


def same(v, x, y, z):
    return bits(v) == struct.pack("<3d", x, y, z)


class XYZ:
    def __init__(self, x, y, z, w=None):
        self.x, self.y, self.z, self.w = x, y, z, w


class Interrupting:
    """A number whose float conversion is interrupted."""

    def __float__(self):
        raise KeyboardInterrupt


# ---- construction ----------------------------------------------------------------------------------

@pytest.mark.parametrize("args, kwargs, expected", [
    ((), {}, (0.0, 0.0, 0.0)),
    ((1,), {}, (1.0, 0.0, 0.0)),
    ((True, 2, 3), {}, (1.0, 2.0, 3.0)),
    ((), {"x": 1.0}, (1.0, 0.0, 0.0)),
    ((), {"z": 5, "y": 4}, (0.0, 4.0, 5.0)),
    ((1.5, -0.0), {}, (1.5, -0.0, 0.0)),
])
def test_constructor(args, kwargs, expected):
    assert same(Vec3(*args, **kwargs), *expected)


@pytest.mark.parametrize("args, kwargs, param", [
    ((1, None), {}, "y"),
    (("a",), {}, "x"),
    ((1, 2, [3]), {}, "z"),
    ((), {"y": "1"}, "y"),
])
def test_constructor_conversion_errors_carry_the_note(args, kwargs, param):
    with pytest.raises(TypeError) as info:
        Vec3(*args, **kwargs)
    assert info.value.__notes__ == [f"while processing '{param}'"]


@pytest.mark.parametrize("args, kwargs, message", [
    ((1, 2, 3, 4), {}, "Vec3.__new__() takes from 0 to 3 positional arguments but 4 were given"),
    ((), {"w": 1}, "Vec3.__new__() got an unexpected keyword argument 'w'"),
    ((1,), {"x": 1}, "Vec3.__new__() got multiple values for argument 'x'"),
])
def test_constructor_parse_errors(args, kwargs, message):
    with pytest.raises(TypeError) as info:
        Vec3(*args, **kwargs)
    assert str(info.value) == message
    with pytest.raises(TypeError) as info:
        Vec3.__new__(Vec3, *args, **kwargs)
    assert str(info.value) == message


def test_objects_with_float_or_index_conversion_pass():
    class F:
        def __float__(self):
            return 2.5

    class I:
        def __index__(self):
            return 7

    assert same(Vec3(F(), I()), 2.5, 7.0, 0.0)


# ---- the Vec3 parameter conversion (through ==, which reports it as NotImplemented or not) ----------

@pytest.mark.parametrize("other", [
    (1, 2, 3), [1, 2, 3], [1.0, 2, True + 2], XYZ(1, 2, 3), XYZ(1.0, 2.0, 3.0, w="ignored"),
    range(1, 4), bytes([1, 2, 3]),
])
def test_conversion_accepts(other):
    assert Vec3(1, 2, 3) == other
    assert not (Vec3(1, 2, 3) != other)


def test_conversion_accepts_numpy_vectors_and_refuses_matrices():
    np = pytest.importorskip("numpy")
    assert Vec3(1, 2, 3) == np.array([1.0, 2.0, 3.0])
    assert Vec3(1, 2, 3) + np.arange(3.0)[::-1] == Vec3(3, 3, 3)
    with pytest.raises(TypeError, match=r"^unsupported operand type for \+$"):
        Vec3(1, 2, 3) + np.zeros((3, 3))


@pytest.mark.parametrize("other", [(1, 2), (1, 2, 3, 4), "abc", {"x": 1, "y": 2, "z": 3}, None, 5, 1.0, object()])
def test_conversion_refuses(other):
    assert (Vec3(1, 2, 3) == other) is False
    assert (Vec3(1, 2, 3) != other) is True


def test_sequence_that_fails_falls_back_to_attributes():
    class Both(list):
        x, y, z = 7, 8, 9

    assert Vec3(7, 8, 9) == Both([1, 2])          # wrong length: attributes decide
    assert Vec3(7, 8, 9) == Both(["a", "b", "c"])  # items not numbers: attributes decide
    assert Vec3(1, 2, 3) == Both([1, 2, 3])        # the sequence wins when it fits


def test_attribute_step_reads_only_x_y_z_in_order():
    seen = []

    class Spy:
        def __getattr__(self, name):
            seen.append(name)
            if name in "xyz":
                return 1.0
            raise AttributeError(name)

    assert Vec3(1, 1, 1) == Spy()
    assert seen == ["x", "y", "z"]


def test_operand_conversion_failure_is_a_type_error_without_note():
    with pytest.raises(TypeError, match=r"^unsupported operand type for \+$") as info:
        Vec3(1, 2, 3) + "abc"
    assert not hasattr(info.value, "__notes__")
    with pytest.raises(TypeError, match=r"^unsupported operand type for -$"):
        Vec3(1, 2, 3) - [1, 2]


# ---- KeyboardInterrupt and friends are not swallowed by steps whose errors are dropped -------------

@pytest.mark.parametrize("op", [
    lambda v, o: v == o,
    lambda v, o: v != o,
    lambda v, o: v + o,
    lambda v, o: o * v,
])
def test_base_exceptions_pass_through_dropped_steps(op):
    with pytest.raises(KeyboardInterrupt):
        op(Vec3(1, 2, 3), [1, Interrupting(), 3])


def test_base_exception_from_len_passes_through():
    class Seq:
        def __len__(self):
            raise SystemExit(3)

        def __getitem__(self, i):
            return 1.0

    with pytest.raises(SystemExit):
        Vec3() == Seq()


def test_base_exception_in_the_number_step_passes_through():
    class Num:
        def __float__(self):
            raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        Vec3() + Num()


# ---- operators -------------------------------------------------------------------------------------

@pytest.mark.parametrize("expr, expected", [
    (lambda: Vec3(1, 2, 3) + (1, 1, 1), (2, 3, 4)),
    (lambda: (1, 1, 1) + Vec3(1, 2, 3), (2, 3, 4)),
    (lambda: Vec3(1, 2, 3) * 2, (2, 4, 6)),
    (lambda: 2 * Vec3(1, 2, 3), (2, 4, 6)),
    (lambda: 1 - Vec3(1, 2, 3), (0, -1, -2)),
    (lambda: 6 / Vec3(1, 2, 3), (6, 3, 2)),
    (lambda: Vec3(1, 2, 3) - Vec3(3, 2, 1), (-2, 0, 2)),
    (lambda: Vec3(1, 2, 3) / Vec3(2, 4, 8), (0.5, 0.5, 0.375)),
    (lambda: Vec3(-7, 7, 1) % 3, (-1, 1, 1)),
    (lambda: Vec3(1, 2, 3) * XYZ(2, 3, 4), (2, 6, 12)),
    (lambda: [1, 2, 3] - Vec3(1, 1, 1), (0, 1, 2)),
    (lambda: Vec3(1, 2, 3) + True, (2, 3, 4)),
])
def test_operators(expr, expected):
    r = expr()
    assert type(r) is Vec3
    assert same(r, *map(float, expected))


def test_ieee_results_without_exceptions():
    r = Vec3(1, 1, 1) % 0
    assert all(math.isnan(c) for c in r)
    r = Vec3(1, -1, 0) / 0
    assert r.x == INF and r.y == -INF and math.isnan(r.z)


def test_remainder_has_no_reflected_form():
    with pytest.raises(TypeError) as info:
        5 % Vec3(1, 2, 3)
    assert "unsupported operand type(s)" in str(info.value)


def test_forward_failure_never_asks_the_other_operand():
    class Greedy:
        def __radd__(self, other):
            return "radd"

    with pytest.raises(TypeError, match=r"^unsupported operand type for \+$"):
        Vec3() + Greedy()


def test_arithmetic_matches_python_floats_bit_for_bit():
    rng = random.Random(11)
    for _ in range(300):
        a = [rng.uniform(-1e6, 1e6) for _ in range(3)]
        b = [rng.choice([rng.uniform(-3, 3), 0.0, -0.0, 1e-310]) for _ in range(3)]
        va, vb = Vec3(*a), Vec3(*b)
        for op, f in [(lambda p, q: p + q, None), (lambda p, q: p - q, None), (lambda p, q: p * q, None)]:
            assert bits(op(va, vb)) == struct.pack("<3d", *[op(p, q) for p, q in zip(a, b)])
        expected = [p / q if q != 0 else (math.copysign(INF, p) * math.copysign(1, q)) for p, q in zip(a, b)]
        assert bits(va / vb) == struct.pack("<3d", *expected)
        expected = [math.fmod(p, q) if q != 0 else NAN for p, q in zip(a, b)]
        got = va % vb
        for g, e in zip(got, expected):
            assert (math.isnan(g) and math.isnan(e)) or struct.pack("<d", g) == struct.pack("<d", e)


def test_unary():
    n = -Vec3(0, 1, -2)
    assert same(n, -0.0, -1.0, 2.0)
    assert repr(n) == "Vec3(-0, -1, 2)"
    v = Vec3(1, 2, 3)
    p = +v
    assert p == v and p is not v and type(p) is Vec3


def test_in_place_forms_rebind_to_a_new_object():
    v = Vec3(1, 2, 3)
    keep = v
    v += (1, 1, 1)
    assert v == Vec3(2, 3, 4) and keep == Vec3(1, 2, 3) and v is not keep


def test_missing_operators_are_pythons_type_errors():
    v = Vec3(1, 2, 3)
    for op in (lambda: v // 2, lambda: v ** 2, lambda: v @ v, lambda: abs(v), lambda: v << 1):
        with pytest.raises(TypeError):
            op()


# ---- comparison and hash ---------------------------------------------------------------------------

def test_equality():
    assert Vec3.X == (1, 0, 0)
    assert Vec3.NAN != Vec3.NAN
    v = Vec3(NAN, 0, 0)
    assert v != v and not (v == v)
    assert Vec3(0.0, 0, 0) == Vec3(-0.0, 0, 0)
    assert Vec3(1, 2, 3) == [1, 2, 3] and Vec3(1, 2, 3) == (1, 2, 3)
    assert bool(Vec3.ZERO) is True


def test_ordering_is_refused():
    for op in (lambda: Vec3() < Vec3(), lambda: Vec3() <= Vec3(), lambda: Vec3() > (1, 2, 3),
               lambda: Vec3() >= Vec3()):
        with pytest.raises(TypeError):
            op()


@pytest.mark.parametrize("v, h", [
    ((0, 0, 0), -504348149136077492),
    ((1, 2, 3), 3511550596308926913),
    ((-0.0, 0, 0), 5134889798762254859),
])
def test_hash_values(v, h):
    assert hash(Vec3(*v)) == h


def test_hash_is_siphash13_over_the_bit_patterns():
    """With PYTHONHASHSEED=0 the interpreter's own bytes hash is SipHash-1-3 under a zero key."""
    rng = random.Random(5)
    vectors = [tuple(rng.choice([rng.uniform(-9, 9), 0.0, -0.0, NAN, INF, 1e-310]) for _ in range(3))
               for _ in range(200)]
    code = ("import struct, sys\n"
            f"for v in {vectors!r}:\n"
            "    print(hash(struct.pack('<3d', *v)))\n").replace("nan", "float('nan')").replace("inf", "float('inf')")
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                         env={"PYTHONHASHSEED": "0"}, check=True).stdout.split()
    assert [hash(Vec3(*v)) for v in vectors] == [int(h) for h in out]


def test_hash_never_minus_one():
    assert all(hash(Vec3(i, 0, 0)) != -1 for i in range(2000))


# ---- text ------------------------------------------------------------------------------------------

def test_repr_and_str():
    assert repr(Vec3(1, 0.5, -2)) == "Vec3(1, 0.5, -2)"
    assert str(Vec3(1, 0.5, -2)) == "[1, 0.5, -2]"
    assert repr(Vec3(1e20, 1e-7, -0.0)) == "Vec3(100000000000000000000, 0.0000001, -0)"
    assert str(Vec3(NAN, INF, -INF)) == "[NaN, inf, -inf]"


# ---- items -----------------------------------------------------------------------------------------

def test_items_and_length():
    v = Vec3(1, 2, 3)
    assert len(v) == 3
    assert (v[0], v[1], v[2], v[-1], v[-3]) == (1.0, 2.0, 3.0, 3.0, 1.0)
    assert list(v) == [1.0, 2.0, 3.0]
    x, y, z = v
    assert (x, y, z) == (1.0, 2.0, 3.0)
    assert 2.0 in v and 4.0 not in v
    assert v[True] == 2.0


@pytest.mark.parametrize("idx", [3, -4, 2**40])
def test_index_out_of_range(idx):
    with pytest.raises(IndexError, match="^index out of range$"):
        Vec3(1, 2, 3)[idx]


@pytest.mark.parametrize("idx, exc", [(1.0, TypeError), (slice(0, 2), TypeError), ("1", TypeError),
                                      (2**70, OverflowError)])
def test_index_conversion_errors_carry_the_note(idx, exc):
    with pytest.raises(exc) as info:
        Vec3(1, 2, 3)[idx]
    assert info.value.__notes__ == ["while processing 'idx'"]


# ---- constants, properties, dataclass view ---------------------------------------------------------

@pytest.mark.parametrize("name, expected", [
    ("ZERO", (0, 0, 0)), ("ONE", (1, 1, 1)), ("NEG_ONE", (-1, -1, -1)), ("X", (1, 0, 0)), ("Y", (0, 1, 0)),
    ("Z", (0, 0, 1)), ("NEG_X", (-1, 0, 0)), ("NEG_Y", (0, -1, 0)), ("NEG_Z", (0, 0, -1)),
    ("INFINITY", (INF, INF, INF)), ("NEG_INFINITY", (-INF, -INF, -INF)),
])
def test_constants(name, expected):
    c = getattr(Vec3, name)
    assert type(c) is Vec3 and same(c, *map(float, expected))
    assert getattr(Vec3, name) is c


def test_nan_constant_is_the_quiet_nan():
    assert bits(Vec3.NAN) == struct.pack("<Q", 0x7FF8000000000000) * 3


def test_class_attributes_stay_assignable():
    saved = Vec3.ZERO
    try:
        Vec3.ZERO = Vec3(9, 9, 9)
        assert Vec3.ZERO == (9, 9, 9)
    finally:
        Vec3.ZERO = saved


def test_properties_are_read_only():
    v = Vec3(1, 2, 3)
    assert (v.x, v.y, v.z) == (1.0, 2.0, 3.0) and type(v.x) is float
    for name in ("x", "y", "z", "w"):
        with pytest.raises(AttributeError):
            setattr(v, name, 1.0)


def test_dataclass_view():
    assert list(Vec3.__dataclass_fields__) == ["x", "y", "z"]
    assert dataclasses.is_dataclass(Vec3)
    assert [f.name for f in dataclasses.fields(Vec3)] == ["x", "y", "z"]
    v = Vec3(1, 2, 3)
    d = v.__dict__
    assert d == {"x": 1.0, "y": 2.0, "z": 3.0} and list(d) == ["x", "y", "z"]
    assert v.__dict__ is not d


# ---- pickling --------------------------------------------------------------------------------------

STATE_123 = bytes.fromhex("80032847 3FF0000000000000 47 4000000000000000 47 4008000000000000 742E".replace(" ", ""))


def test_getnewargs_ex():
    args, kwargs = Vec3(1, 2, 3).__getnewargs_ex__()
    assert args == () and list(kwargs) == ["__pickle_state__"]
    state = kwargs["__pickle_state__"]
    assert type(state) is bytes and state == STATE_123 and len(state) == 32
    assert pickle.loads(state) == (1.0, 2.0, 3.0)


SPECIAL = [
    (1.0, 2.0, 3.0),
    (-0.0, 0.0, -0.0),
    (INF, -INF, 5e-324),
    (struct.unpack("<d", struct.pack("<Q", 0x7FF0000000000001))[0],   # signalling NaN payload
     struct.unpack("<d", struct.pack("<Q", 0xFFF8DEADBEEF0001))[0],   # negative NaN with payload
     NAN),
]


@pytest.mark.parametrize("components", SPECIAL)
@pytest.mark.parametrize("protocol", [2, 3, 4, 5])
def test_pickle_round_trip_is_bit_exact(components, protocol):
    v = Vec3(*components)
    back = pickle.loads(pickle.dumps(v, protocol=protocol))
    assert type(back) is Vec3 and bits(back) == bits(v)


@pytest.mark.parametrize("components", SPECIAL)
def test_copy_and_deepcopy_are_bit_exact(components):
    v = Vec3(*components)
    for c in (copy.copy(v), copy.deepcopy(v), copy.deepcopy([v])[0]):
        assert type(c) is Vec3 and bits(c) == bits(v)


def test_state_replaces_the_fields_but_fields_are_still_converted():
    assert same(Vec3(9, 9, 9, __pickle_state__=STATE_123), 1.0, 2.0, 3.0)
    with pytest.raises(TypeError) as info:
        Vec3("a", __pickle_state__=STATE_123)
    assert info.value.__notes__ == ["while processing 'x'"]


@pytest.mark.parametrize("state", [
    bytearray(STATE_123), list(STATE_123), tuple(STATE_123), memoryview(STATE_123).tolist(),
    type("B", (bytes,), {})(STATE_123),
])
def test_state_forms(state):
    assert same(Vec3(__pickle_state__=state), 1.0, 2.0, 3.0)


def test_none_state_is_no_state():
    assert same(Vec3(1, __pickle_state__=None), 1.0, 0.0, 0.0)


@pytest.mark.parametrize("state, exc, message", [
    ("abc", TypeError, "Can't extract `str` to `Vec`"),
    (5, TypeError, "'int' object is not an instance of 'Sequence'"),
    ([1, 256], OverflowError, "out of range integral type conversion attempted"),
    ([1, -1], OverflowError, "out of range integral type conversion attempted"),
    ([1, 2**63], OverflowError, "out of range integral type conversion attempted"),
    ([1, -2**70], OverflowError, "out of range integral type conversion attempted"),
    ([1, 2.0], TypeError, None),
])
def test_state_extraction_errors(state, exc, message):
    with pytest.raises(exc) as info:
        Vec3(__pickle_state__=state)
    if message:
        assert str(info.value) == message
    assert info.value.__notes__ == ["while processing '__pickle_state__'"]


class Claims:
    """A sequence of `items` whose length says `claimed`."""

    def __init__(self, items, claimed):
        self.items, self.claimed = items, claimed

    def __len__(self):
        return self.claimed

    def __getitem__(self, i):
        return self.items[i]


@pytest.mark.parametrize("claimed", [10**11, sys.maxsize, 2**64, 0, 1])
def test_state_length_only_sizes_the_buffer(claimed):
    assert same(Vec3(__pickle_state__=Claims(list(STATE_123), claimed)), 1.0, 2.0, 3.0)


def test_state_failures_after_an_inflated_length_carry_the_note():
    with pytest.raises(OverflowError) as info:
        Vec3(__pickle_state__=Claims(list(STATE_123[:5]) + [300], 10**11))
    assert info.value.__notes__ == ["while processing '__pickle_state__'"]


def test_state_decode_errors():
    with pytest.raises(ValueError) as info:
        Vec3(__pickle_state__=STATE_123 + b".")
    assert str(info.value).startswith("pickle decode failed: ") and str(info.value).endswith("trailing bytes found")
    vec2_state = bytes.fromhex("800328") + b"".join(b"G" + struct.pack(">d", f) for f in (1, 2)) + b"t."
    assert Vec3(__pickle_state__=pickle.dumps((1, 2, 3.5), protocol=2)) == (1, 2, 3.5)
    with pytest.raises(ValueError) as info:
        Vec3(__pickle_state__=vec2_state)
    assert str(info.value) == ("pickle decode failed: decoding error: invalid length 2, "
                               "expected a sequence of 3 f64 values")


def test_state_of_a_longer_tuple_gives_its_first_three():
    state = bytes.fromhex("800328") + b"".join(b"G" + struct.pack(">d", f) for f in (1, 2, 3, 4)) + b"t."
    assert same(Vec3(__pickle_state__=state), 1.0, 2.0, 3.0)


# ---- threads ---------------------------------------------------------------------------------------

def test_threads_create_and_use_vectors_at_once():
    n = 8
    barrier = threading.Barrier(n)
    errors = []
    shared = Vec3(1, 2, 3)

    def work(seed):
        try:
            barrier.wait()
            rng = random.Random(seed)
            acc = Vec3()
            for _ in range(2000):
                a = Vec3(rng.random(), rng.random(), rng.random())
                acc = acc + a * 2.0 - shared
                assert hash(a) == hash(Vec3(*a))
                assert pickle.loads(pickle.dumps(a)) == a
                assert repr(a).startswith("Vec3(")
            assert acc == acc
        except BaseException as e:  # pragma: no cover - reported below
            errors.append(e)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(n)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []


@pytest.mark.parametrize("protocol", range(6))
@pytest.mark.parametrize("value", [(1.0, 2, 3), [1, 2.0, 3, 4], (1, 2, 3, "ignored")])
def test_states_written_by_pythons_pickle(protocol, value):
    assert same(Vec3(__pickle_state__=pickle.dumps(value, protocol=protocol)), 1.0, 2.0, 3.0)


@pytest.mark.parametrize("state, tail", [
    (STATE_123[:20], "EOF while parsing"),
    (pickle.dumps({"x": 1.0}, protocol=3), None),
    (pickle.dumps((1.0, "a", 3.0), protocol=3), None),
    (b"", "EOF while parsing"),
])
def test_state_reader_failures(state, tail):
    with pytest.raises(ValueError) as info:
        Vec3(__pickle_state__=state)
    text = str(info.value)
    assert text.startswith("pickle decode failed: ")
    if tail:
        assert text.startswith("pickle decode failed: eval error at offset ") and text.endswith(tail)
    else:
        assert text.startswith("pickle decode failed: decoding error: ")
    assert not hasattr(info.value, "__notes__")

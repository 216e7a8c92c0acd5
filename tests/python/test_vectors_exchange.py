"""Exchange forms of the vector classes: lists, NumPy arrays, and Vec3's dictionary and JSON forms."""
import json
import math
import os
import random
import struct
import subprocess
import sys
import warnings

import numpy as np
import pytest

from _verodavi import Vec2, Vec3, Vec4
from vecutil import CLASSES, INF, NAN, SIZE, bits, comps, same


def notes(excinfo):
    return getattr(excinfo.value, "__notes__", [])


# ---- lists --------------------------------------------------------------------------------------

@pytest.mark.parametrize("cls", CLASSES)
def test_to_array_and_to_list(cls):
    v = cls(*[i + 0.5 for i in range(SIZE[cls])])
    for name in ("to_array", "to_list"):
        out = getattr(v, name)()
        assert type(out) is list and out == list(comps(v))
        assert all(type(c) is float for c in out)
        assert out is not getattr(v, name)()


@pytest.mark.parametrize("cls", CLASSES)
def test_from_array_accepts_sequences(cls):
    n = SIZE[cls]
    values = list(range(1, n + 1))
    for a in (values, tuple(values), np.arange(1, n + 1), np.arange(1.0, n + 1), cls(*values), range(1, n + 1)):
        v = cls.from_array(a)
        assert type(v) is cls and same(v, values)


@pytest.mark.parametrize("cls", CLASSES)
def test_from_array_errors_carry_the_note(cls):
    n = SIZE[cls]
    with pytest.raises(TypeError, match=r"^'dict' object is not an instance of 'Sequence'") as e:
        cls.from_array({i: i for i in range(n)})
    assert notes(e) == ["while processing 'a'"]
    with pytest.raises(TypeError, match=r"^'int' object is not an instance of 'Sequence'") as e:
        cls.from_array(5)
    assert notes(e) == ["while processing 'a'"]
    with pytest.raises(ValueError) as e:
        cls.from_array([0] * (n + 1))
    assert str(e.value) == f"expected a sequence of length {n} (got {n + 1})"
    assert notes(e) == ["while processing 'a'"]
    with pytest.raises(TypeError) as e:
        cls.from_array([0] * (n - 1) + ["x"])
    assert notes(e) == ["while processing 'a'"]


def test_from_array_has_no_attribute_fallback():
    with pytest.raises(ValueError, match=r"^expected a sequence of length 3 \(got 4\)"):
        Vec3.from_array(Vec4(1, 2, 3, 4))
    assert same(Vec3(1, 1, 1) + Vec4(1, 2, 3, 4), (2, 3, 4))  # the parameter conversion takes it
    assert same(Vec3.from_array((1, 2, 3)), (1, 2, 3))
    with pytest.raises(ValueError, match=r"^expected a sequence of length 3 \(got 2\)"):
        Vec3.from_array((1, 2))
    assert same(Vec2.from_array((2, 3)), (2, 3))  # where the Vec2 conversion would refuse a tuple


# ---- NumPy --------------------------------------------------------------------------------------

@pytest.mark.parametrize("cls", CLASSES)
def test_to_numpy(cls):
    v = cls(*[-0.0, NAN, INF, 1e-310][: SIZE[cls]])
    a = v.to_numpy()
    assert type(a) is np.ndarray and a.dtype == np.float64 and a.shape == (SIZE[cls],)
    assert a.flags.c_contiguous and a.flags.owndata and a.flags.writeable
    assert a.tobytes() == bits(comps(v))
    assert v.to_numpy() is not a
    a[0] = 5  # the array shares nothing with the vector
    assert comps(v)[0] == 0.0


@pytest.mark.parametrize("cls", CLASSES)
def test_numpy_conversion_equals_to_numpy_without_warnings(cls):
    v = cls(*[1.5 * (i + 1) for i in range(SIZE[cls])])
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        for a in (np.asarray(v), np.array(v), v.__array__(), np.array(v, copy=True), np.asarray(v, dtype=np.float64)):
            assert a.dtype == np.float64 and a.tobytes() == v.to_numpy().tobytes()
        f = np.array(v, dtype=np.float32)
        assert f.dtype == np.float32 and np.array_equal(f, v.to_numpy().astype(np.float32))
        assert np.array(v, dtype="i8").tolist() == [int(c) for c in comps(v)]
        stacked = np.array([v, v])
        assert stacked.shape == (2, SIZE[cls]) and np.array_equal(stacked[1], v.to_numpy())


@pytest.mark.parametrize("cls", CLASSES)
def test_array_protocol_cannot_avoid_the_copy(cls):
    v = cls.ONE
    with pytest.raises(ValueError, match="Unable to avoid copy"):
        np.asarray(v, copy=False)
    with pytest.raises(ValueError, match="Unable to avoid copy"):
        v.__array__(copy=False)
    assert np.array_equal(v.__array__(None, None), v.to_numpy())
    with pytest.raises(TypeError):
        v.__array__(dtype="not a dtype")


@pytest.mark.parametrize("cls", CLASSES)
def test_from_numpy_reads_any_layout(cls):
    n = SIZE[cls]
    base = np.arange(3.0 * n)
    cases = [
        (np.arange(n), range(n)),                       # integers converted
        (np.arange(n, dtype=np.float32) + 0.5, [i + 0.5 for i in range(n)]),
        (base[::3], base[::3]),                          # strided view
        (base[::-3], base[::-3]),                        # negative stride
        (base.reshape(n, 3)[:, 1], base.reshape(n, 3)[:, 1]),  # column of a matrix
        (np.arange(n, dtype=">f8"), range(n)),           # foreign byte order
        ([1.5] * n, [1.5] * n),                           # array-likes
        (tuple(range(n)), range(n)),
    ]
    for array, expected in cases:
        v = cls.from_numpy(array)
        assert type(v) is cls and same(v, list(expected)), array
    raw = np.zeros(8 * n + 1, dtype=np.uint8)[1:].view(np.float64)  # unaligned
    raw[:] = np.arange(n) * 2.0
    assert same(cls.from_numpy(raw), [2.0 * i for i in range(n)])
    arr = np.array([-0.0, NAN, INF, 5e-324][:n])
    assert bits(comps(cls.from_numpy(arr))) == arr.tobytes()


@pytest.mark.parametrize("cls", CLASSES)
def test_from_numpy_errors(cls):
    n = SIZE[cls]
    name = cls.__name__
    for shape in [(n + 1,), (n - 1,), (0,)]:
        with pytest.raises(ValueError) as e:
            cls.from_numpy(np.zeros(shape))
        assert str(e.value) == f"{name}.from_numpy expected shape ({n},)" and notes(e) == []
    for bad, ndim in [(np.zeros((1, n)), 2), (np.zeros((n, n, 1)), 3), (np.float64(1.0), 0), (5, 0)]:
        with pytest.raises(TypeError) as e:
            cls.from_numpy(bad)
        assert str(e.value) == f"expected a one-dimensional array, got {ndim} dimensions"
        assert notes(e) == ["while processing 'array'"]
    for bad, cause in [(["a"] * n, ValueError), ([[1.0, 2.0], [3.0]] + [1.0] * (n - 2), ValueError),
                       ([10**400] * n, OverflowError)]:
        # NumPy cannot convert: a TypeError with NumPy's own text, NumPy's exception as its cause
        with pytest.raises(TypeError) as e:
            cls.from_numpy(bad)
        assert type(e.value.__cause__) is cause and str(e.value) == str(e.value.__cause__)
        assert notes(e) == ["while processing 'array'"]
    with pytest.raises(TypeError) as e:
        cls.from_numpy([1j] * n)
    assert notes(e) == ["while processing 'array'"]


@pytest.mark.parametrize("cls", CLASSES)
@pytest.mark.parametrize("dtype", [object, np.longdouble, np.float16, np.int8, np.uint64, bool, "U3", ">f4"])
def test_from_numpy_converts_arrays_as_numpy_asarray_does(cls, dtype):
    source = np.array(list(range(1, SIZE[cls] + 1)), dtype=dtype)
    expected = np.asarray(source, dtype=np.float64)
    assert bits(comps(cls.from_numpy(source))) == expected.tobytes()
    assert bits(comps(cls.from_numpy(np.array([source]).T[:, 0]))) == expected.tobytes()


def test_from_numpy_edge_cases():
    assert same(Vec3.from_numpy(np.arange(3)), (0, 1, 2))
    assert same(Vec3.from_numpy(np.arange(6.0)[::2]), (0, 2, 4))
    assert same(Vec4.from_numpy(np.arange(8.0)[::-2]), (7, 5, 3, 1))
    assert same(Vec2.from_numpy(np.array([[1.0, 2.0], [3.0, 4.0]]).T[1]), (2, 4))


@pytest.mark.parametrize("cls", CLASSES)
def test_numpy_round_trip_is_bit_exact(cls):
    rng = random.Random(41)
    for _ in range(200):
        raw = struct.pack(f"<{SIZE[cls]}Q", *(rng.getrandbits(64) for _ in range(SIZE[cls])))
        v = cls(*struct.unpack(f"<{SIZE[cls]}d", raw))
        assert cls.from_numpy(v.to_numpy()).to_numpy().tobytes() == raw


NO_NUMPY = """
import sys
sys.modules["numpy"] = None  # makes every import of numpy fail
import _verodavi
from _verodavi import Vec2, Vec3, Vec4
v = Vec3(1, 2, 3)
assert v.cross(Vec3.X) == Vec3(0, 3, -2) and Vec3.from_json(v.to_json()) == v
assert Vec4.from_array([1, 2, 3, 4]).to_list() == [1.0, 2.0, 3.0, 4.0]
for call in (v.to_numpy, v.__array__, lambda: Vec2.from_numpy([1, 2]), Vec4.ONE.to_numpy):
    try:
        call()
    except ImportError as e:
        print(type(e).__name__, e, "|", type(e.__cause__).__name__)
    else:
        raise SystemExit("no ImportError")
print("still fine:", Vec2(1, 2).perp())
"""


def test_without_numpy_the_module_works_and_array_forms_raise_import_error():
    out = subprocess.run([sys.executable, "-c", NO_NUMPY], capture_output=True, text=True,
                         env={**os.environ, "PYTHONDONTWRITEBYTECODE": "1"})
    assert out.returncode == 0, out.stderr
    lines = out.stdout.splitlines()
    assert lines[:4] == ["ImportError NumPy is required for the array forms but cannot be imported "
                         "| ModuleNotFoundError"] * 4
    assert lines[4] == "still fine: [-2, 1]"


# ---- dictionary form ----------------------------------------------------------------------------

def test_dict_form():
    d = Vec3(1, 2, 3).to_dict()
    assert type(d) is tuple and d == (1.0, 2.0, 3.0) and all(type(c) is float for c in d)
    for obj in ([1, 2, 3], (1, 2, 3), range(1, 4), [True, 2.0, np.float64(3)]):
        assert same(Vec3.from_dict(obj), (1, 2, 3))
        assert same(Vec3.try_from_dict(obj), (1, 2, 3))
    v = Vec3(-0.0, NAN, INF)
    assert bits(comps(Vec3.from_dict(v.to_dict()))) == bits(comps(v))
    assert not hasattr(Vec2, "to_dict") and not hasattr(Vec4, "from_dict")


@pytest.mark.parametrize("obj, message", [
    ({"x": 1}, "unexpected type: 'dict' object is not an instance of 'Sequence'"),
    (None, "unexpected type: 'None' is not an instance of 'Sequence'"),
    (5, "unexpected type: 'int' object is not an instance of 'Sequence'"),
    (np.zeros(3), "unexpected type: 'ndarray' object is not an instance of 'Sequence'"),
    (Vec3(1, 2, 3), "unexpected type: 'Vec3' object is not an instance of 'Sequence'"),
    ([1, 2], "expected sequence of length 3, got 2"),
    ((1, 2, 3, 4), "expected sequence of length 3, got 4"),
    ("abc", "must be real number, not str"),
    ([1, None, 3], "must be real number, not NoneType"),
])
def test_dict_form_errors(obj, message):
    with pytest.raises(ValueError) as e:
        Vec3.from_dict(obj)
    assert str(e.value) == message and notes(e) == []
    assert Vec3.try_from_dict(obj) is None


def test_try_from_dict_passes_base_exceptions():
    class Interrupting:
        def __float__(self):
            raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        Vec3.try_from_dict([1, 2, Interrupting()])


# ---- JSON form ----------------------------------------------------------------------------------

@pytest.mark.parametrize("v, text", [
    ((1, 0.5, -2), "[1.0,0.5,-2.0]"),
    ((0.1, -0.0, 1e16), "[0.1,-0.0,1e+16]"),
    ((1e20, NAN, INF), "[1e+20,null,null]"),
    ((100, 1e15, 0.00001), "[100.0,1000000000000000.0,0.00001]"),
    ((123.456, 1.5e-7, 1e-6), "[123.456,1.5e-7,1e-6]"),
    ((0.0, -INF, 0.1 + 0.2), "[0.0,null,0.30000000000000004]"),
])
def test_to_json(v, text):
    assert Vec3(*v).to_json() == text


def test_json_round_trip_through_from_json_and_json_loads():
    rng = random.Random(43)
    values = []
    while len(values) < 3000:
        c = struct.unpack("<d", struct.pack("<Q", rng.getrandbits(64)))[0]
        if math.isfinite(c):
            values.append(c)
    values += [rng.uniform(-1e3, 1e3) for _ in range(300)] + [5e-324, -1.7976931348623157e308, 1e15, 1e16, 1e-5]
    values += [0.0] * (-len(values) % 3)
    for i in range(0, len(values), 3):
        v = Vec3(*values[i:i + 3])
        text = v.to_json()
        assert " " not in text
        assert bits(comps(Vec3.from_json(text))) == bits(comps(v)), text
        assert struct.pack("<3d", *json.loads(text)) == bits(comps(v)), text


def test_from_json_reads_python_json():
    for v in [(1, 2, 3), (0.1, -2.5e-300, 1e300)]:
        assert same(Vec3.from_json(json.dumps(v)), v)
        assert same(Vec3.from_json(json.dumps(v, indent=4)), v)
    assert same(Vec3.from_json("[ 1 , 2 , 3 ]"), (1, 2, 3))
    assert same(Vec3.from_json("\n[-0,1E2,2e-1]\t"), (-0.0, 100, 0.2))


@pytest.mark.parametrize("text, message", [
    ("[1,2]", "invalid length 2, expected a sequence of 3 f64 values at line 1 column 5"),
    ("[1,2,3,4]", "trailing characters at line 1 column 8"),
    ("[1,2,3] x", "trailing characters at line 1 column 9"),
    ("[1,2,3", "EOF while parsing a list at line 1 column 6"),
    ("[null,2,3]", "invalid type: null, expected f64 at line 1 column 5"),
    ("[1,\"2\",3]", "invalid type: string \"2\", expected f64 at line 1 column 6"),
    ("{}", "invalid type: map, expected a sequence of 3 f64 values at line 1 column 0"),
    ("", "EOF while parsing a value at line 1 column 0"),
    ("[1,2,]", "trailing comma at line 1 column 6"),
    ("[NaN,2,3]", "expected value at line 1 column 2"),
    ("[1e400,2,3]", "number out of range at line 1 column 6"),
    ("[1,\n2]", "invalid length 2, expected a sequence of 3 f64 values at line 2 column 2"),
])
def test_from_json_errors(text, message):
    with pytest.raises(ValueError) as e:
        Vec3.from_json(text)
    assert str(e.value) == message and notes(e) == []
    assert Vec3.try_from_json(text) is None


def test_non_finite_json_does_not_read_back():
    assert Vec3.try_from_json(Vec3(1, NAN, 2).to_json()) is None


@pytest.mark.parametrize("bad", [5, None, b"[1,2,3]", [1, 2, 3]])
def test_from_json_needs_a_str(bad):
    for f in (Vec3.from_json, Vec3.try_from_json):
        with pytest.raises(TypeError) as e:
            f(bad)
        text = "'None' is" if bad is None else f"'{type(bad).__name__}' object is"
        assert str(e.value) == f"{text} not an instance of 'str'"
        assert notes(e) == ["while processing 'json'"]


FIRST_USE_IN_THREADS = """
import threading
from _verodavi import Vec2, Vec3, Vec4
barrier = threading.Barrier(8)
results, errors = [], []

def work(i):
    cls = (Vec2, Vec3, Vec4)[i % 3]
    v = cls(*range(i, i + len(cls.ZERO)))
    barrier.wait()
    try:
        for _ in range(200):
            a = v.to_numpy()
            assert cls.from_numpy(a) == v and list(a) == list(v)
        results.append(i)
    except BaseException as e:
        errors.append(repr(e))

threads = [threading.Thread(target=work, args=(i,)) for i in range(8)]
for t in threads:
    t.start()
for t in threads:
    t.join()
assert not errors, errors
print(sorted(results))
"""


def test_numpy_is_fetched_once_when_threads_need_it_at_once():
    out = subprocess.run([sys.executable, "-c", FIRST_USE_IN_THREADS], capture_output=True, text=True)
    assert out.returncode == 0, out.stderr
    assert out.stdout.split("\n")[0] == str(list(range(8)))

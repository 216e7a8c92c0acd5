"""The binding frame: module start-up, class creation, argument parsing, the entry guard."""
import _imp
import gc
import importlib.util
import io
import pickle
import shutil
import struct
import subprocess
import sys
import textwrap
import threading

import pytest

import _verodavi
import _verodavi_probe as probe

# Every class of the finished module, in the order the exec step adds them.
ALL_CLASSES = [
    "EulerRot", "Vec2", "Vec3", "Vec4", "Quat", "Mat3", "Mat4", "Affine3",
    "Sphere", "Capsule", "Cuboid", "Cylinder", "ConvexPolytope", "ConvexPolygon",
    "Line", "Ray", "LineSegment", "Plane", "Pointcloud", "SphereCollection", "Shape", "Collider",
    "Interval", "Nearest", "QuadraticBezier", "CubicBezier", "Polyline", "Spline",
]

Probe = probe.Probe


def run_python(code):
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True)


# ---- the module ------------------------------------------------------------------------------------

def test_all_lists_the_existing_classes_in_table_order():
    assert "Vec3" in _verodavi.__all__
    assert _verodavi.__all__ == [n for n in ALL_CLASSES if n in _verodavi.__all__]
    public = {n for n in dir(_verodavi) if not n.startswith("_")}
    assert public == set(_verodavi.__all__)
    for name in _verodavi.__all__:
        assert isinstance(getattr(_verodavi, name), type)


def test_module_has_empty_doc_and_nothing_else():
    assert _verodavi.__doc__ == ""
    assert not hasattr(_verodavi, "__version__")


def test_the_only_exported_symbol_is_the_init_function():
    nm = shutil.which("nm")
    if nm is None:
        pytest.skip("no nm to list the dynamic symbols")
    out = subprocess.run([nm, "-D", "--defined-only", _verodavi.__file__], capture_output=True, text=True)
    assert out.returncode == 0, out.stderr
    assert [line.split()[-1] for line in out.stdout.splitlines() if line.strip()] == ["PyInit__verodavi"]


def fresh_module():
    """A new, not yet executed module object of the extension (multi-phase initialisation)."""
    return _imp.create_dynamic(importlib.util.find_spec("_verodavi"))


def test_exec_again_adds_the_same_cached_classes():
    m = fresh_module()
    assert _imp.exec_dynamic(m) == 0
    assert m.__all__ == _verodavi.__all__
    assert m.Vec3 is _verodavi.Vec3


def test_exec_refuses_all_that_is_not_a_list():
    m = fresh_module()
    m.__all__ = ("x",)
    with pytest.raises(TypeError, match=r"^'tuple' object is not an instance of 'list'$"):
        _imp.exec_dynamic(m)


def test_exec_passes_on_other_failures_reading_all():
    m = fresh_module()

    def getattr_(name):
        raise KeyError(name)

    m.__getattr__ = getattr_
    with pytest.raises(KeyError):
        _imp.exec_dynamic(m)


@pytest.mark.parametrize("config", ["isolated", "legacy"])
def test_subinterpreter_import_raises_import_error(config):
    _interpreters = pytest.importorskip("_interpreters")
    interp = _interpreters.create(config)
    try:
        failure = _interpreters.exec(interp, "import _verodavi")
    finally:
        _interpreters.destroy(interp)
    assert failure is not None
    assert failure.type.__name__ == "ImportError"
    assert "subinterpreter" in failure.msg


def test_dataclass_failure_fails_the_import():
    r = run_python("""
        import dataclasses
        dataclasses.make_dataclass = lambda name, fields: type(name, (), {"__dataclass_fields__": []})
        try:
            import _verodavi
        except RuntimeError as e:
            print(e)
            print(e.__cause__)
    """)
    lines = r.stdout.splitlines()
    assert r.returncode == 0, r.stderr
    assert lines[0].startswith("An error occurred while initializing `") and lines[0].endswith(
        ".__dataclass_fields__`")
    assert lines[1] == ("make_dataclass did not expose __dataclass_fields__: "
                        "'list' object is not an instance of 'dict'")


def test_dataclass_builder_gets_exactly_two_positional_arguments():
    r = run_python("""
        import dataclasses
        real = dataclasses.make_dataclass
        calls = []
        def spy(*args, **kwargs):
            calls.append((args[0], list(args[1]), kwargs))
            return real(*args, **kwargs)
        dataclasses.make_dataclass = spy
        import _verodavi
        print([c for c in calls if c[1] == ["x", "y", "z"]])
    """)
    assert r.stdout.strip() == "[('_VerodaviDataclassShape', ['x', 'y', 'z'], {})]", r.stderr


# ---- classes ---------------------------------------------------------------------------------------

def test_class_names_belong_to_the_module():
    assert _verodavi.Vec3.__module__ == "_verodavi"
    assert repr(_verodavi.Vec3) == "<class '_verodavi.Vec3'>"
    assert _verodavi.Vec3.__name__ == "Vec3"
    assert _verodavi.Vec3.__qualname__ == "Vec3"


def test_class_doc_carries_the_text_signature():
    assert _verodavi.Vec3.__text_signature__ == "(x=0.0, y=0.0, z=0.0, *, __pickle_state__=None)"
    assert Probe.three.__text_signature__ == "($self, a, b, c)"
    assert Probe.twice.__text_signature__ == "(v)"
    assert Probe.three.__doc__ is None


def test_classes_refuse_subclassing():
    with pytest.raises(TypeError):
        class Sub(_verodavi.Vec3):
            pass


def test_class_without_constructor_cannot_be_instantiated():
    with pytest.raises(TypeError):
        probe.slow_class()()


def test_freed_objects_memory_serves_later_objects_intact():
    # Vec4 and Quat objects have one size, so each reuses the other's freed memory; the polygon owns a
    # list (a destructor runs) and the sphere set is mutable. Far more objects than any reuse keeps.
    from _verodavi import ConvexPolygon, Quat, Sphere, SphereCollection, Vec3, Vec4

    def make(i):
        f = float(i)
        return [Vec4(f, 1.0, 2.0, 3.0), Quat(0.0, 0.0, f, 1.0), Vec3(f, -f, 0.5), Sphere((f, 0.0, 0.0), 1.0),
                ConvexPolygon((0.0, 0.0, f), (0.0, 0.0, 1.0), [(0.0, 0.0), (f + 1.0, 0.0), (0.0, 1.0)]),
                SphereCollection.from_slice([Sphere((f, f, f), 0.25)])]

    def expect(objs, i):
        f = float(i)
        v4, q, v3, s, poly, sc = objs
        assert (type(v4), tuple(v4)) == (Vec4, (f, 1.0, 2.0, 3.0))
        assert (type(q), (q.x, q.y, q.z, q.w)) == (Quat, (0.0, 0.0, f, 1.0))
        assert (type(v3), tuple(v3)) == (Vec3, (f, -f, 0.5))
        assert (type(s), s.center, s.radius) == (Sphere, Vec3(f, 0.0, 0.0), 1.0)
        assert (type(poly), poly.vertices_2d[1], poly.center) == (ConvexPolygon, [f + 1.0, 0.0], Vec3(0.0, 0.0, f))
        assert (type(sc), sc[0].center) == (SphereCollection, Vec3(f, f, f))

    classes = [Vec4, Quat, Vec3, Sphere, ConvexPolygon, SphereCollection]
    # Garbage that earlier tests left in cycles holds instances too; the collector must not free it
    # midway and make the counts drop.
    gc.collect()
    counts = [sys.getrefcount(c) for c in classes]
    for _ in range(3):
        kept = {i: make(i) for i in range(1000)}
        for i in range(0, 1000, 2):
            del kept[i]
        for i in range(0, 1000, 2):
            kept[i] = make(i + 1000)
        for i, objs in kept.items():
            expect(objs, i if i % 2 else i + 1000)
        del kept, objs
    gc.collect()
    assert [sys.getrefcount(c) for c in classes] == counts


def test_objects_take_no_attributes():
    p = Probe(1, c=1)
    with pytest.raises(AttributeError):
        p.v = 2
    with pytest.raises(AttributeError):
        p.other = 2
    with pytest.raises(AttributeError):
        p.__dict__ = {}


@pytest.mark.parametrize("target", [Probe, _verodavi.Vec3, object])
def test_class_assignment_is_refused(target):
    p = Probe(1, c=1)
    with pytest.raises(TypeError):
        p.__class__ = target
    with pytest.raises(TypeError):
        object.__setattr__(p, "__class__", target)
    with pytest.raises(TypeError):
        del p.__class__
    assert type(p) is Probe and p.__class__ is Probe and p.v == 4.0
    assert isinstance(p, Probe)


def test_class_assignment_through_objects_descriptor_is_refused_by_layout():
    with pytest.raises(TypeError):
        object.__dict__["__class__"].__set__(Probe(1, c=1), _verodavi.Vec3)


def test_class_attribute_failure_is_wrapped_and_retried():
    for _ in range(2):
        with pytest.raises(RuntimeError) as info:
            probe.failing_class()
        assert str(info.value) == "An error occurred while initializing `Failing.BROKEN`"
        assert isinstance(info.value.__cause__, ValueError)
        assert str(info.value.__cause__) == "attribute failed"


def test_dict_is_a_new_dict_of_the_fields():
    p = Probe(1, c=1)
    d = p.__dict__
    assert d == {"v": 4.0}
    assert p.__dict__ is not d
    assert vars(p) == d


def test_one_time_class_creation_under_threads():
    """Threads that need a class while another thread creates it wait (detached) for that one."""
    n = 8
    barrier = threading.Barrier(n)
    results = [None] * n

    def work(i):
        barrier.wait()
        results[i] = probe.slow_class()

    threads = [threading.Thread(target=work, args=(i,)) for i in range(n)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert all(r is results[0] for r in results)
    assert probe.slow_creations() == 1
    assert results[0].CREATION == 1
    assert list(results[0].__dataclass_fields__) == ["a", "b"]


# ---- argument parsing ------------------------------------------------------------------------------

@pytest.mark.parametrize("call, message", [
    (lambda: Probe(), "Probe.__new__() missing 1 required positional argument: 'a'"),
    (lambda: Probe(1), "Probe.__new__() missing 1 required keyword argument: 'c'"),
    (lambda: Probe(1, 2, 3), "Probe.__new__() takes from 1 to 2 positional arguments but 3 were given"),
    (lambda: Probe(1, c=1, e=2), "Probe.__new__() got an unexpected keyword argument 'e'"),
    (lambda: Probe(1, a=2, c=1), "Probe.__new__() got multiple values for argument 'a'"),
    (lambda: Probe(1, c=1).three(), "Probe.three() missing 3 required positional arguments: 'a', 'b', and 'c'"),
    (lambda: Probe(1, c=1).three(1), "Probe.three() missing 2 required positional arguments: 'b' and 'c'"),
    (lambda: Probe(1, c=1).three(1, 2, 3, 4), "Probe.three() takes 3 positional arguments but 4 were given"),
    (lambda: Probe(1, c=1).bad_alloc(1), "Probe.bad_alloc() takes 0 positional arguments but 1 was given"),
    (lambda: Probe(1, c=1).maybe(1, 2), "Probe.maybe() takes from 0 to 1 positional arguments but 2 were given"),
    (lambda: Probe.twice(), "Probe.twice() missing 1 required positional argument: 'v'"),
    (lambda: Probe.twice(1, v=2), "Probe.twice() got multiple values for argument 'v'"),
    (lambda: Probe(1, c=1).three(c=1, b=2), "Probe.three() missing 1 required positional argument: 'a'"),
])
def test_parse_errors(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message


@pytest.mark.parametrize("name", ["\ud800", "\udfff\u00e9"])
@pytest.mark.parametrize("call, function", [
    (lambda kw: _verodavi.Vec3(1, 2, 3).dot(**kw), "Vec3.dot()"),
    (lambda kw: _verodavi.Vec3(**kw), "Vec3.__new__()"),
    (lambda kw: _verodavi.Vec3.__new__(_verodavi.Vec3, **kw), "Vec3.__new__()"),
    (lambda kw: Probe(1, c=1).three(1, 2, 3, **kw), "Probe.three()"),
])
def test_a_keyword_that_is_no_utf8_is_unexpected_like_any_other(call, function, name):
    with pytest.raises(TypeError) as info:
        call({name: 1})
    assert str(info.value) == f"{function} got an unexpected keyword argument '{name}'"


def test_keyword_names_must_be_strings():
    # Only a caller that hands the constructor a dict of its own (as the unpickler does) can.
    with pytest.raises(TypeError, match=r"^Vec3\.__new__\(\) keywords must be strings$"):
        pickle.loads(newobj_ex_stream({1: 2.0}))


# The unpickler passes the keyword dict of NEWOBJ_EX to the constructor as it is, and that dict may be
# memoised and kept by Python code, which can empty it while an argument converts.
def newobj_ex_stream(kwargs_dict, keep=None):
    """A protocol-4 stream: memoise the dict built by kwargs_dict's items (each value the result of
    calling a global with no arguments, or a float), optionally hand it to the global `keep`, then
    NEWOBJ_EX _verodavi.Vec3 with it."""
    def text(s):
        b = s.encode()
        return b"\x8c" + bytes([len(b)]) + b

    def glob(module, name):
        return text(module) + text(name) + b"\x93"

    out = b"\x80\x04}\x94(" 
    for k, v in kwargs_dict.items():
        out += (text(k) if isinstance(k, str) else b"K" + bytes([k]))
        out += glob(*v) + b")R" if isinstance(v, tuple) else b"G" + struct.pack(">d", v)
    out += b"u0"
    if keep:
        out += glob(*keep) + b"h\x00\x85R0"
    return out + glob("_verodavi", "Vec3") + b")h\x00\x92."


class EmptiesTheDict:
    def __float__(self):
        kept.pop().clear()
        # Reuse the memory the dict's other values had, so that reading them is seen even without
        # a sanitizer.
        refill.extend(Other() for _ in range(64))
        return 1.0


class Two:
    def __float__(self):
        return 2.0


class Other:
    def __float__(self):
        return 99.0


kept, refill = [], []


def test_keyword_values_outlive_a_conversion_that_empties_their_dict():
    names = {"EmptiesTheDict": EmptiesTheDict, "Two": Two, "keep": kept.append}

    class Loader(pickle.Unpickler):
        def find_class(self, module, name):
            return names[name] if module == "t" else super().find_class(module, name)

    stream = newobj_ex_stream({"x": ("t", "EmptiesTheDict"), "y": ("t", "Two"), "z": ("t", "Two")},
                              keep=("t", "keep"))
    v = Loader(io.BytesIO(stream)).load()
    refill.clear()
    assert (v.x, v.y, v.z) == (1.0, 2.0, 2.0)


def test_keywords_and_positionals_bind_alike():
    assert Probe(1, c=1).three(1, c=3, b=2) == (1.0, 2.0, 3.0)
    assert Probe(a=1, b=1, c=1, d=1).v == 4.0
    assert Probe.__new__(Probe, 1, c=1).v == Probe(1, c=1).v
    assert Probe.__new__(Probe, **{"a": 1, "c": 1}).v == 4.0


def test_none_is_absent_only_where_the_default_is_none():
    p = Probe(1, c=1)
    assert p.maybe() is None and p.maybe(None) is None and p.maybe(x=2) == 2.0
    assert Probe(1, c=1, d=None).v == 4.0
    with pytest.raises(TypeError) as info:
        Probe(1, None, c=1)
    assert info.value.__notes__ == ["while processing 'b'"]


def test_conversion_note_names_the_failing_parameter():
    with pytest.raises(TypeError) as info:
        Probe(1, c=1).three(1, "b", None)
    assert info.value.__notes__ == ["while processing 'b'"]
    with pytest.raises(TypeError) as info:
        Probe.__new__(Probe, 1, c="x")
    assert info.value.__notes__ == ["while processing 'c'"]


def test_failing_note_leaves_the_conversion_error_unchanged():
    class NoNotes(Exception):
        def add_note(self, note):
            raise RuntimeError("no notes here")

    class Bad:
        def __float__(self):
            raise NoNotes("from float")

    with pytest.raises(NoNotes) as info:
        Probe(Bad(), c=1)
    assert str(info.value) == "from float"
    assert not hasattr(info.value, "__notes__")


# ---- the entry guard -------------------------------------------------------------------------------

def test_internal_assertion_is_a_panic_exception():
    with pytest.raises(BaseException) as info:
        try:
            Probe(1, c=1).panic("invariant broken")
        except Exception:  # must not catch it
            pytest.fail("PanicException was caught as an Exception")
    exc = info.value
    assert type(exc).__name__ == "PanicException"
    assert type(exc).__module__ == "pyo3_runtime"
    assert type(exc).__mro__[1:] == (BaseException, object)
    assert exc.args == ("invariant broken",)


def test_panic_exception_type_is_made_once():
    types = set()
    for text in ("a", "b"):
        try:
            Probe(1, c=1).panic(text)
        except BaseException as e:
            types.add(type(e))
    assert len(types) == 1


def test_other_cxx_exceptions():
    with pytest.raises(MemoryError):
        Probe(1, c=1).bad_alloc()
    with pytest.raises(MemoryError) as info:
        Probe(1, c=1).starve(1)
    assert info.value.__notes__ == ["while processing 'n'"]
    with pytest.raises(BaseException) as info:
        Probe(1, c=1).std_error()
    assert type(info.value).__name__ == "PanicException"
    assert info.value.args == ("a C++ exception",)


# ---- number text -----------------------------------------------------------------------------------

@pytest.mark.parametrize("value, text", [
    (1.0, "1"), (0.5, "0.5"), (-2.25, "-2.25"), (1e20, "100000000000000000000"), (1e-7, "0.0000001"),
    (0.1 + 0.2, "0.30000000000000004"), (float("nan"), "NaN"), (-float("nan"), "NaN"),
    (float("inf"), "inf"), (-float("inf"), "-inf"), (-0.0, "-0"), (0.0, "0"), (123.456, "123.456"),
    (1.5e300, "15" + "0" * 299), (5e-324, "0." + "0" * 323 + "5"), (1e16, "10000000000000000"),
    (-12345.678e-3, "-12.345678"),
])
def test_number_text(value, text):
    assert Probe.text(value) == text


def test_number_text_reads_back_exactly():
    import random
    rng = random.Random(7)
    for _ in range(2000):
        bits = rng.getrandbits(64)
        import struct
        v = struct.unpack("<d", struct.pack("<Q", bits))[0]
        if v != v or v in (float("inf"), -float("inf")):
            continue
        t = Probe.text(v)
        assert "e" not in t and not t.endswith(".0")
        back = float(t)
        assert struct.pack("<d", back) == struct.pack("<d", v) or (v == 0 and back == 0)
        # shortest: Python's repr has the same significant digits
        assert t.replace("-", "").replace(".", "").strip("0") == repr(abs(v)).split("e")[0].replace(".", "").strip("0")


# ---- borrows of mutable objects --------------------------------------------------------------------

def test_mutable_objects_refuse_conflicting_borrows():
    c = probe.Counter()
    c.push(1)
    with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
        c.push_calling(c.values)
    with pytest.raises(RuntimeError, match="^Already borrowed$"):
        c.push_calling(lambda: c.push(2))
    with pytest.raises(RuntimeError, match="^Already borrowed$"):
        c.read_calling(lambda: c.push(2))
    assert c.read_calling(c.values) == c.values()  # two readers at once are fine
    # Every borrow was given back: the object is usable again, and nothing else changed it.
    c.push(3)
    assert c.values() == [1.0, -1.0, -1.0, 3.0]


def test_the_receiver_is_borrowed_before_the_arguments_are_converted():
    c = probe.Counter()
    c.push(5)

    class Reads:  # converting it reads c
        def __float__(self):
            return float(len(c.values()))

        def __index__(self):
            return len(c.values()) - 1

    class Pushes:  # converting it changes c
        def __float__(self):
            c.push(7)
            return 1.0

        def __index__(self):
            c.push(7)
            return 0

    for call, text, param in [
        (lambda: c.push(Reads()), "Already mutably borrowed", "v"),
        (lambda: c.push(Pushes()), "Already borrowed", "v"),
        (lambda: c.count_at_least(Pushes()), "Already borrowed", "v"),
        (lambda: c[Pushes()], "Already borrowed", "idx"),
    ]:
        with pytest.raises(RuntimeError) as info:
            call()
        assert str(info.value) == text
        assert info.value.__notes__ == [f"while processing '{param}'"]
    # Readers share: a conversion may read what the call reads.
    assert c.count_at_least(Reads()) == 1
    assert c[Reads()] == 5.0
    # Every borrow was given back, and no conversion changed the value.
    c.push(6)
    assert c.values() == [5.0, 6.0]
    # Exact arguments skip the conversions, not the borrow.
    with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
        c.push_calling(lambda: c.count_at_least(1.0))
    with pytest.raises(RuntimeError, match="^Already borrowed$"):
        c.read_calling(lambda: c.push(1.0))


# ---- the single-precision vocabulary ---------------------------------------------------------------

def f32(x):
    """The nearest float to x by Python's own struct packing (which refuses what overflows)."""
    import struct
    try:
        return struct.unpack("<f", struct.pack("<f", x))[0]
    except OverflowError:
        return float("inf") if x > 0 else float("-inf")


@pytest.mark.parametrize("value", [
    0.1, 1 / 3, -2.5, 1e-46, 1.4e-45, 3.4028234663852886e38, 3.4028235677973366e38, 3.4028235677973362e38,
    1e39, -1e39, 1.7976931348623157e308, float("inf"), float("-inf"), 16777217.0, 1.0000000596046448,
])
def test_float_parameters_narrow_to_the_nearest_float(value):
    import numpy as np
    got = Probe.narrowed(value)
    assert got == f32(value)
    with np.errstate(over="ignore"):
        assert got == float(np.float32(value))


def test_narrowing_keeps_signed_zero_and_nan():
    import math
    import struct
    assert math.copysign(1.0, Probe.narrowed(-0.0)) == -1.0
    nan = struct.unpack("<d", struct.pack("<Q", 0x7FFC000000000000))[0]
    back = Probe.narrowed(nan)
    assert back != back
    # The leading payload bit that fits into a float survives the round trip.
    assert struct.pack("<d", back) == struct.pack("<Q", 0x7FFC000000000000)
    assert Probe.narrowed(7) == 7.0 and Probe.narrowed(True) == 1.0
    with pytest.raises(TypeError) as e:
        Probe.narrowed(None)
    assert e.value.__notes__ == ["while processing 'v'"]


@pytest.mark.parametrize("value, text", [
    (0.1, "0.1"), (0.3, "0.3"), (1 / 3, "0.33333334"), (3.4028234663852886e38, "340282350000000000000000000000000000000"),
    (1.401298464324817e-45, "0.000000000000000000000000000000000000000000001"), (1e39, "inf"), (-1e39, "-inf"),
    (-0.0, "-0"), (float("nan"), "NaN"), (16777217.0, "16777216"), (0.8660254037844386, "0.8660254"),
])
def test_float_text_is_the_shortest_that_reads_back_as_the_same_float(value, text):
    assert Probe.float_text(value) == text
    if text not in ("NaN", "inf", "-inf"):
        assert f32(float(text)) == f32(value)


class Lying:
    """A sequence whose length says more than it yields."""
    def __len__(self):
        return 10 ** 9

    def __getitem__(self, i):
        if i < 3:
            return float(i)
        raise IndexError(i)


def test_list_kind_takes_any_sequence_but_a_str():
    import numpy as np
    assert Probe.floats([1, 2.5, 0.1]) == [1.0, 2.5, f32(0.1)]
    assert Probe.floats((1, 2)) == [1.0, 2.0]
    assert Probe.floats(np.array([0.5, 1.5])) == [0.5, 1.5]
    assert Probe.floats([]) == []
    assert Probe.floats(range(3)) == [0.0, 1.0, 2.0]
    # The length only sizes the first allocation: reading stops where the items stop.
    assert Probe.floats(Lying()) == [0.0, 1.0, 2.0]
    assert Probe.points(np.arange(6.0).reshape(3, 2)) == [[0.0, 1.0], [2.0, 3.0], [4.0, 5.0]]
    with pytest.raises(TypeError, match="^Can't extract `str` to `Vec`") as e:
        Probe.floats("123")
    assert e.value.__notes__ == ["while processing 'v'"]
    with pytest.raises(TypeError, match="^'int' object is not an instance of 'Sequence'"):
        Probe.floats(5)
    with pytest.raises(TypeError, match="^'None' is not an instance of 'Sequence'"):
        Probe.floats(None)
    with pytest.raises(TypeError, match="must be real number, not str"):
        Probe.floats([1.0, "x"])
    with pytest.raises(ValueError, match=r"^expected a sequence of length 2 \(got 3\)"):
        Probe.points([[1, 2], [1, 2, 3]])


def test_list_kind_reads_a_snapshot_of_a_list_that_changes_under_it():
    items = []

    class Emptying:
        def __float__(self):
            items.clear()
            return 1.0

    items[:] = [Emptying(), 2.0, 3.0]
    assert Probe.floats(items) == [1.0, 2.0, 3.0]
    assert items == []


def test_fixed_and_tuple_kinds():
    assert Probe.triple([1, 2, 3]) == [1.0, 2.0, 3.0]
    assert Probe.triple(_verodavi.Vec3(1, 2, 0.1)) == [1.0, 2.0, f32(0.1)]
    with pytest.raises(ValueError, match=r"^expected a sequence of length 3 \(got 2\)"):
        Probe.triple([1, 2])
    with pytest.raises(TypeError, match="^'float' object is not an instance of 'Sequence'"):
        Probe.triple(1.0)
    assert Probe.plane(((0, 0, 1), 2)) == ([0.0, 0.0, 1.0], 2.0)
    with pytest.raises(TypeError, match="^'list' object is not an instance of 'tuple'"):
        Probe.plane([[0, 0, 1], 2])
    with pytest.raises(ValueError, match="^expected tuple of length 2, but got tuple of length 3"):
        Probe.plane(((0, 0, 1), 2, 3))
    with pytest.raises(TypeError, match="^'None' is not an instance of 'tuple'") as e:
        Probe.plane(None)
    assert e.value.__notes__ == ["while processing 't'"]

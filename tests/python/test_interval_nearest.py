"""Interval and Nearest: construction, narrowing, text, operations, comparison and pickle state."""
import copy
import dataclasses
import math
import pickle

import pytest

import _verodavi as vd
from _verodavi import Interval, Nearest, Vec3
from shapeutil import INF, NAN, f32, same, xyz
from stateutil import copies, fuzz_state_reader, state as state_of


class Duck:
    def __init__(self, **kw):
        self.__dict__.update(kw)


def test_classes():
    assert Interval.__text_signature__ == "(min=None, max=None, *, __pickle_state__=None)"
    assert Nearest.__text_signature__ == "(t=None, point=None, dist_sq=None, *, __pickle_state__=None)"
    shared = {"__dataclass_fields__", "__dict__", "__getnewargs_ex__", "__module__", "abs_diff_eq"}
    assert set(dir(Interval)) - set(dir(object)) == shared | {"min", "max", "unit", "all", "span", "lerp", "clamp",
                                                              "contains", "is_finite"}
    assert set(dir(Nearest)) - set(dir(object)) == shared | {"t", "point", "dist_sq", "distance"}
    assert [f.name for f in dataclasses.fields(Interval)] == ["min", "max"]
    assert [f.name for f in dataclasses.fields(Nearest)] == ["t", "point", "dist_sq"]
    assert Interval(1, 2).__dict__ == {"min": 1.0, "max": 2.0}
    assert Nearest(0.5, (1, 2, 3), 4).__dict__ == {"t": 0.5, "point": Vec3(1, 2, 3), "dist_sq": 4.0}
    for cls in (Interval, Nearest):
        with pytest.raises(TypeError):
            type("Sub", (cls,), {})
    i = Interval(0, 1)
    assert i != Interval(0, 1) and i == i  # identity
    with pytest.raises(AttributeError):
        i.min = 3


def test_construction():
    for bad in ((), (0,), (None, 1), (0, None)):
        with pytest.raises(ValueError, match="^Interval requires min, max arguments$"):
            Interval(*bad)
    with pytest.raises(ValueError, match="^Nearest requires t, point, dist_sq arguments$"):
        Nearest(0.5, (1, 2, 2))
    assert Interval(max=3, min=2).min == 2
    assert Nearest(True, [1, 2, 3], 9).t == 1.0
    for call, exc, param in [(lambda: Interval("a", 1), TypeError, "min"), (lambda: Interval(0, [1]), TypeError, "max"),
                             (lambda: Nearest(0, (1, 2), 1), AttributeError, "point"),
                             (lambda: Nearest(0, (1, 2, 3), "x"), TypeError, "dist_sq")]:
        with pytest.raises(exc) as e:
            call()
        assert e.value.__notes__ == [f"while processing '{param}'"]


@pytest.mark.parametrize("x", [0.1, 1 / 3, 1e39, -1e39, 1e-46, 16777217.0, -0.0])
def test_values_are_single_precision(x):
    i = Interval(x, x)
    assert same(i.min, f32(x)) and same(i.max, f32(x))
    n = Nearest(x, (x, 1, x), x)
    assert same(n.t, f32(x)) and same(n.dist_sq, f32(x)) and same(n.point.x, f32(x))


def test_text():
    assert repr(Interval.unit()) == str(Interval.unit()) == "Interval(min=0, max=1)"
    assert repr(Interval(0.1, -0.0)) == "Interval(min=0.1, max=-0)" and Interval(0.1, 0).min == 0.10000000149011612
    assert repr(Interval.all()) == "Interval(min=-inf, max=inf)"
    assert repr(Interval(NAN, 1e-7)) == "Interval(min=NaN, max=0.0000001)"
    assert repr(Nearest(0.5, (1, 2, 1 / 3), 9)) == "Nearest(t=0.5, point=[1, 2, 0.33333334], dist_sq=9)"
    assert repr(Nearest(0, (0, 0, 0), INF)) == "Nearest(t=0, point=[0, 0, 0], dist_sq=inf)"


def test_interval_operations():
    r = Interval(2, 1)
    assert r.span() == -1 and not r.contains(1.5) and r.lerp(0.5) == 1.5
    a = Interval.all()
    assert a.span() == INF and math.isnan(a.lerp(0.5)) and not a.is_finite() and a.contains(1e38)
    u = Interval(0, 1)
    assert u.clamp(2) == 1.0 and u.clamp(-1) == 0.0 and math.isnan(u.clamp(NAN))
    assert u.contains(1) and u.contains(0) and not u.contains(NAN) and not u.contains(1.0000001)
    assert u.is_finite() and not Interval(0, NAN).is_finite() and not Interval(-INF, 0).is_finite()
    assert Interval(1, 3).lerp(2) == 5 and Interval(0, 1).lerp(0.1) == f32(0.1)
    # The plain rule on a reversed interval or a NaN bound: below min gives min, else above max gives max.
    assert r.clamp(0) == 2 and r.clamp(1.5) == 2 and r.clamp(3) == 1
    assert Interval(NAN, 1).clamp(5) == 1 and Interval(NAN, 1).clamp(0.5) == 0.5 and Interval(0, NAN).clamp(5) == 5
    assert Interval.unit() is not Interval.unit()
    assert Interval(0, 1).clamp(0.1) == f32(0.1)  # narrowed before it is compared


def test_nearest_distance_is_the_double_root():
    assert Nearest(0.5, (1, 2, 2), 9).distance() == 3.0
    n = Nearest(0, (0, 0, 0), 2)
    assert n.distance() == math.sqrt(2) != f32(math.sqrt(2))
    assert Nearest(0, (0, 0, 0), INF).distance() == INF


def test_abs_diff_eq():
    assert Interval(0, 1).abs_diff_eq(Duck(min=0, max=1), 0.0)
    assert Interval(0, 1).abs_diff_eq(Interval(0.25, 1), 0.25) and not Interval(0, 1).abs_diff_eq(Interval(0.25, 1), 0.2)
    assert not Interval(NAN, 1).abs_diff_eq(Interval(NAN, 1), INF)
    assert Interval(0.1, 1).abs_diff_eq(Duck(min=0.1, max=1), 0)  # both narrowed
    n = Nearest(0.5, (1, 2, 3), 4)
    assert n.abs_diff_eq(n, 0) and n.abs_diff_eq(Duck(t=0.5, point=(1, 2, 3.5), dist_sq=4), 0.5)
    assert not n.abs_diff_eq(Duck(t=0.5, point=(1, 2, 3.5), dist_sq=4), 0.4)
    assert n.abs_diff_eq(vd.CubicBezier((0, 0, 0), (1, 0, 0), (2, 0, 0), (3, 0, 0)).nearest((1.5, 2, 0)), 10)
    for call, exc, param in [(lambda: n.abs_diff_eq(Duck(t=0, point=(1, 2, 3)), 1), AttributeError, "rhs"),
                             (lambda: n.abs_diff_eq(Duck(t=0, point=5, dist_sq=1), 1), AttributeError, "rhs"),
                             (lambda: Interval(0, 1).abs_diff_eq(Duck(min="a", max=1), 1), TypeError, "rhs"),
                             (lambda: Interval(0, 1).abs_diff_eq(Interval(0, 1), None), TypeError, "max_abs_diff")]:
        with pytest.raises(exc) as e:
            call()
        assert e.value.__notes__ == [f"while processing '{param}'"]


SAMPLES = [Interval(0.1, 2), Interval.all(), Nearest(0.25, (1, -0.0, NAN), INF)]


@pytest.mark.parametrize("obj", SAMPLES, ids=repr)
def test_state_round_trip(obj):
    cls = type(obj)
    state = state_of(obj)
    assert len(state) == (40 if cls is Interval else 81) and state[:2] == b"\x80\x03"
    fields = list(cls.__dataclass_fields__)
    plain = pickle.loads(state)
    assert list(plain) == fields
    for other in copies(obj):
        assert type(other) is cls and state_of(other) == state and repr(other) == repr(obj)
    assert Interval(5, 6, __pickle_state__=state_of(Interval(2, 3))).min == 2


def test_state_forms_and_errors():
    assert repr(Interval(__pickle_state__=pickle.dumps([0.0, 1.0], protocol=3))) == "Interval(min=0, max=1)"
    assert repr(Interval(__pickle_state__=pickle.dumps((0, 1, "extra"), protocol=3))) == "Interval(min=0, max=1)"
    cases = [
        (Interval, [0.0], "invalid length 1, expected struct Interval with 2 elements"),
        (Interval, {"min": 0.0}, "missing field `max`"),
        (Interval, "abc", "invalid type: string \"abc\", expected struct Interval"),
        (Nearest, {"point": (1.0, 2.0, 3.0)}, "missing field `t`"),
        (Nearest, {"t": 0.0, "point": (1.0, 2.0), "dist_sq": 1.0}, "invalid length 2, expected a sequence of 3 f32"),
        (Nearest, [0.0, (0.0, 0.0, 0.0)], "invalid length 2, expected struct Nearest with 3 elements"),
    ]
    for cls, value, message in cases:
        with pytest.raises(ValueError) as e:
            cls(__pickle_state__=pickle.dumps(value, protocol=3))
        assert str(e.value).startswith("pickle decode failed: decoding error: " + message)


@pytest.mark.parametrize("obj", SAMPLES, ids=repr)
def test_state_reader_fuzz(obj):
    fuzz_state_reader([obj], repr(obj), lambda got: got.__dict__)

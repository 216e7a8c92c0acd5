"""SphereCollection: building, reading back, the 8-lane sphere test against brute force, state,
and the borrow flag that guards a collection against changes while it is read (re-entrant
conversions, other threads)."""
import copy
import math
import pickle
import random
import threading

import numpy as np
import pytest

from _verodavi import Collider, Sphere, SphereCollection, Vec3
from stateutil import copies, fields, fuzz_state_reader, state

NAN = float("nan")


def lanes(c):
    """The serialized set: four whole lanes (spare slots included) and len."""
    return fields(c)


def f32(v):
    return float(np.float32(v))


def sphere_tuple(s):
    return (*s.center, s.radius)


class Duck:
    def __init__(self, center, radius):
        self.center, self.radius = center, radius


SPHERES = [Sphere((1, 2, 3), 0.5), Sphere((-1, 0.1, 4), 2), Sphere((0, 0, 0), 0)]


def test_an_empty_collection():
    c = SphereCollection()
    assert c.len() == len(c) == 0 and c.is_empty()
    assert repr(c) == "SphereCollection(len=0)"
    assert not c.any_collides_sphere(Sphere((0, 0, 0), 1e30))
    assert lanes(c) == {"x": [], "y": [], "z": [], "r": [], "len": 0}
    assert SphereCollection.__dataclass_fields__ == {} and c.__dict__ == {}
    assert type(c).__module__ == "_verodavi"
    with pytest.raises(TypeError):
        type("Sub", (SphereCollection,), {})
    with pytest.raises(TypeError):
        SphereCollection(1)


def test_push_accepts_spheres_and_objects_shaped_like_them():
    c = SphereCollection()
    c.push(Sphere((1, 2, 3), 0.5))
    assert c.push(Duck((0.1, 0.2, 0.3), 1e39)) is None
    c.push(sphere=Duck(Vec3(-1, -2, -3), 2))
    assert len(c) == 3 and not c.is_empty() and repr(c) == "SphereCollection(len=3)"
    assert sphere_tuple(c.get(1)) == (f32(0.1), f32(0.2), f32(0.3), math.inf)
    assert sphere_tuple(c[2]) == (-1, -2, -3, 2)
    with pytest.raises(AttributeError) as info:
        c.push(Duck((1, 2, 3), 1).center)
    assert info.value.__notes__ == ["while processing 'sphere'"]
    assert len(c) == 3


def test_push_grows_by_sixteen_slots():
    c = SphereCollection.with_capacity(100)
    assert lanes(c)["x"] == []
    c.push(Sphere((1, 1, 1), 1))
    f = lanes(c)
    assert len(f["x"]) == 16 and f["len"] == 1
    assert f["x"][1:] == [0.0] * 15 and all(math.isnan(r) for r in f["r"][1:])
    for i in range(16):
        c.push(Sphere((i, 0, 0), 1))
    assert len(lanes(c)["x"]) == 32 and len(c) == 17


@pytest.mark.parametrize("n", [1, 16, 17, 100, 1000])
def test_pushing_one_by_one_gives_the_state_of_the_whole_slice(n):
    # However the storage behind the lanes grows or was reserved, the state shows cap = n rounded up
    # to 16 and the same spare slots.
    items = [Sphere((i, -i, 2 * i), i / 8) for i in range(n)]
    want = state(SphereCollection.from_slice(items))
    for c in (SphereCollection(), SphereCollection.with_capacity(n), SphereCollection.with_capacity(n // 3)):
        for s in items:
            c.push(s)
        assert state(c) == want
    scene = Collider()
    for s in items:
        scene.add(s)
    assert state(scene.spheres()) == want


@pytest.mark.parametrize("cap,exc", [(-1, OverflowError), (2**70, OverflowError), ("a", TypeError),
                                     (1.5, TypeError)])
def test_with_capacity_takes_a_count(cap, exc):
    with pytest.raises(exc) as info:
        SphereCollection.with_capacity(cap)
    assert info.value.__notes__ == ["while processing 'cap'"]


def test_with_capacity_of_any_size_is_empty():
    assert len(SphereCollection.with_capacity(2**62)) == 0


def test_get_and_indexing():
    c = SphereCollection.from_slice(SPHERES)
    n = len(SPHERES)
    for i, s in enumerate(SPHERES):
        assert sphere_tuple(c.get(i)) == sphere_tuple(s) == sphere_tuple(c[i]) == sphere_tuple(c[i - n])
    assert type(c.get(0)) is Sphere and c.get(0) is not c.get(0)
    assert [sphere_tuple(s) for s in c] == [sphere_tuple(s) for s in SPHERES]
    for bad in (lambda: c.get(n), lambda: c[n], lambda: c[-n - 1], lambda: c.get(2**63)):
        with pytest.raises(IndexError, match="^SphereCollection index out of range$"):
            bad()
    for bad, exc in ((lambda: c.get(-1), OverflowError), (lambda: c.get(1.0), TypeError),
                     (lambda: c["a"], TypeError), (lambda: c[2**70], OverflowError)):
        with pytest.raises(exc) as info:
            bad()
        assert info.value.__notes__ == ["while processing 'index'"]


def test_clear_keeps_the_capacity_and_the_coordinates():
    c = SphereCollection.from_slice(SPHERES)
    assert c.clear() is None
    assert len(c) == 0 and c.is_empty()
    for bad in (lambda: c.get(0), lambda: c[0]):
        with pytest.raises(IndexError):
            bad()
    f = lanes(c)
    assert f["len"] == 0 and len(f["x"]) == 16 and f["x"][:3] == [1, -1, 0]
    assert all(math.isnan(r) for r in f["r"])
    assert not c.any_collides_sphere(Sphere((1, 2, 3), 10))
    c.push(Sphere((7, 7, 7), 1))
    assert lanes(c)["x"][:2] == [7, -1] and len(lanes(c)["x"]) == 16


@pytest.mark.parametrize("n", [0, 1, 15, 16, 17, 40])
def test_from_slice_pads_to_a_multiple_of_sixteen(n):
    items = [Sphere((i, -i, 2 * i), i / 8) for i in range(n)]
    for form in (items, tuple(items), [Duck((i, -i, 2 * i), i / 8) for i in range(n)]):
        c = SphereCollection.from_slice(form)
        f = lanes(c)
        cap = (n + 15) // 16 * 16
        assert f["len"] == n == len(c) and len(f["x"]) == len(f["r"]) == cap
        assert f["x"][:n] == list(range(n)) and f["r"][:n] == [i / 8 for i in range(n)]
        assert f["x"][n:] == [0.0] * (cap - n) and all(math.isnan(r) for r in f["r"][n:])


def test_from_slice_errors():
    with pytest.raises(TypeError, match="^Can't extract `str` to `Vec`") as info:
        SphereCollection.from_slice("abc")
    assert info.value.__notes__ == ["while processing 'spheres'"]
    with pytest.raises(AttributeError) as info:
        SphereCollection.from_slice([Sphere((0, 0, 0), 1), object()])
    assert info.value.__notes__ == ["while processing 'spheres'"]
    with pytest.raises(TypeError) as info:
        SphereCollection.from_slice(5)
    assert info.value.__notes__ == ["while processing 'spheres'"]


# ---- the sphere test ---------------------------------------------------------------------------------

def brute(spheres, q):
    """Touching counts, in single precision: (r_i + r)^2 >= |c - c_i|^2."""
    c = np.array([(*s.center, s.radius) for s in spheres], dtype=np.float32).reshape(-1, 4)
    qc = np.array(q.center, dtype=np.float32)
    d = qc - c[:, :3]
    d2 = (d[:, 0] * d[:, 0] + d[:, 1] * d[:, 1]) + d[:, 2] * d[:, 2]
    s = np.float32(q.radius) + c[:, 3]
    return bool(np.any(s * s >= d2))


def test_any_collides_sphere_equals_brute_force():
    rng = random.Random(5)
    for n in (1, 7, 8, 9, 16, 33, 200):
        spheres = [Sphere((rng.uniform(-10, 10), rng.uniform(-10, 10), rng.uniform(-10, 10)),
                          rng.uniform(0, 1)) for _ in range(n)]
        c = SphereCollection.from_slice(spheres)
        hits = 0
        for _ in range(300):
            q = Sphere((rng.uniform(-12, 12), rng.uniform(-12, 12), rng.uniform(-12, 12)), rng.uniform(0, 3))
            want = brute(spheres, q)
            hits += want
            assert c.any_collides_sphere(q) == want
            assert c.any_collides_sphere(sphere=q) == want
        assert 0 < hits < 300 or n == 1


def test_touching_counts_and_nan_never_hits():
    c = SphereCollection.from_slice([Sphere((0, 0, 0), 1)])
    assert c.any_collides_sphere(Sphere((3, 0, 0), 2))
    assert not c.any_collides_sphere(Sphere((3, 0, 0), 1.99))
    assert not c.any_collides_sphere(Sphere((0, 0, 0), NAN))
    assert not c.any_collides_sphere(Sphere((NAN, 0, 0), 1))
    # The spare slots sit at the origin with a NaN radius: a query there meets only real spheres.
    far = SphereCollection.from_slice([Sphere((100, 0, 0), 1)])
    assert not far.any_collides_sphere(Sphere((0, 0, 0), 1))


def test_any_collides_sphere_takes_only_spheres():
    c = SphereCollection.from_slice(SPHERES)
    for bad in (Duck((1, 2, 3), 1), (1, 2, 3, 1), None):
        with pytest.raises(TypeError, match="is not an instance of 'Sphere'") as info:
            c.any_collides_sphere(bad)
        assert info.value.__notes__ == ["while processing 'sphere'"]


# ---- comparison and state ------------------------------------------------------------------------

def test_abs_diff_eq():
    a = SphereCollection.from_slice(SPHERES)
    longer = SphereCollection.from_slice(SPHERES + [Sphere((0, 0, 0), 1)])
    assert not a.abs_diff_eq(longer, 1e9)
    # A larger capacity plays no part.
    roomy = SphereCollection.from_slice(SPHERES * 10)
    roomy.clear()
    for s in SPHERES:
        roomy.push(s)
    assert len(lanes(roomy)["x"]) == 32 and a.abs_diff_eq(roomy, 0)
    c = SphereCollection.from_slice([Sphere((1, 2, 3.001), 0.5)] + SPHERES[1:])
    assert a.abs_diff_eq(c, 0.01) and not a.abs_diff_eq(c, 0.0001)
    assert a.abs_diff_eq(a, 0) and a.abs_diff_eq(rhs=a, max_abs_diff=0)
    assert not a.abs_diff_eq(a, -1)
    assert SphereCollection().abs_diff_eq(SphereCollection.with_capacity(10), 0)
    cleared = SphereCollection.from_slice(SPHERES)
    cleared.clear()
    assert cleared.abs_diff_eq(SphereCollection(), 0)  # spare slots are never compared
    with pytest.raises(TypeError, match="^'list' object is not an instance of 'SphereCollection'") as info:
        a.abs_diff_eq(SPHERES, 0)
    assert info.value.__notes__ == ["while processing 'rhs'"]
    with pytest.raises(TypeError) as info:
        a.abs_diff_eq(a, "x")
    assert info.value.__notes__ == ["while processing 'max_abs_diff'"]


def test_state_round_trips_with_the_capacity():
    c = SphereCollection.from_slice(SPHERES * 7)
    c.push(Sphere((5, 5, 5), NAN))
    c.clear()
    c.push(Sphere((9, 8, 7), 6))
    s = state(c)
    assert s[:2] == b"\x80\x03" and s[-1:] == b"."
    assert list(pickle.loads(s)) == ["x", "y", "z", "r", "len"]
    for other in copies(c):
        assert type(other) is SphereCollection and other is not c
        assert state(other) == s and len(other) == 1
    # A copy is independent of its source.
    d = copy.copy(c)
    d.push(Sphere((0, 0, 0), 1))
    assert len(c) == 1 and len(d) == 2


def edited(c, edit):
    f = lanes(c)
    edit(f)
    return pickle.dumps(f, protocol=3)


@pytest.mark.parametrize("bad", [
    b"", b"\x80\x03", state(SphereCollection()) + b"x", "abc",
    pickle.dumps([1, 2], protocol=3),
    edited(SphereCollection.from_slice(SPHERES), lambda f: f.update(y=f["y"][:3])),
    edited(SphereCollection.from_slice(SPHERES), lambda f: f.update(len=17)),
    edited(SphereCollection.from_slice(SPHERES), lambda f: f.update(len=-1)),
    edited(SphereCollection.from_slice(SPHERES), lambda f: f.pop("r")),
])
def test_damaged_states_are_refused(bad):
    with pytest.raises((ValueError, TypeError)) as info:
        SphereCollection(__pickle_state__=bad)
    if isinstance(info.value, ValueError):
        assert str(info.value).startswith("pickle decode failed: ")
    else:
        assert info.value.__notes__ == ["while processing '__pickle_state__'"]


def test_a_state_with_unpadded_lanes_is_padded_and_scans_safely():
    f = {"x": [1.0, 2.0, 3.0], "y": [0.0] * 3, "z": [0.0] * 3, "r": [0.5, 0.5, 0.5], "len": 2}
    c = SphereCollection(__pickle_state__=pickle.dumps(f, protocol=3))
    assert len(c) == 2 and sphere_tuple(c[1]) == (2, 0, 0, 0.5)
    assert c.any_collides_sphere(Sphere((2, 0, 0), 0)) and not c.any_collides_sphere(Sphere((3, 0, 0), 0.1))
    assert len(lanes(c)["x"]) % 16 == 0


def test_fuzzed_states_give_a_collection_or_a_value_error():
    sources = [SphereCollection(), SphereCollection.from_slice(SPHERES), SphereCollection.from_slice(SPHERES * 9)]

    def use(c):
        n = len(c)
        c.any_collides_sphere(Sphere((0, 0, 0), 1))
        if n:
            c[n - 1], c[0]
        c.push(Sphere((1, 1, 1), 1))
        assert len(c) == n + 1 and SphereCollection(__pickle_state__=state(c)).abs_diff_eq(c, 0) in (True, False)

    assert fuzz_state_reader(sources, 12, use, count=20000) > 0


# ---- borrows ------------------------------------------------------------------------------------------

class Reentrant:
    """A duck-typed sphere whose centre is read by running `action` first."""

    def __init__(self, action):
        self.action = action
        self.radius = 1.0

    @property
    def center(self):
        self.action()
        return (0.0, 0.0, 0.0)


@pytest.mark.parametrize("action,text", [
    (lambda c: len(c), "Already mutably borrowed"),
    (lambda c: c.len(), "Already mutably borrowed"),
    (lambda c: c[0], "Already mutably borrowed"),
    (lambda c: repr(c), "Already mutably borrowed"),
    (lambda c: c.any_collides_sphere(Sphere((0, 0, 0), 1)), "Already mutably borrowed"),
    (lambda c: c.abs_diff_eq(c, 0), "Already mutably borrowed"),
    (lambda c: c.__getnewargs_ex__(), "Already mutably borrowed"),
    (lambda c: c.push(Sphere((0, 0, 0), 1)), "Already borrowed"),
    (lambda c: c.clear(), "Already borrowed"),
])
def test_a_reentrant_conversion_meets_the_exclusive_borrow(action, text):
    c = SphereCollection.from_slice(SPHERES)
    with pytest.raises(RuntimeError, match=f"^{text}") as info:
        c.push(Reentrant(lambda: action(c)))
    assert info.value.__notes__ == ["while processing 'sphere'"]
    # Nothing changed, and every borrow was given back.
    assert len(c) == 3 and lanes(c)["len"] == 3
    c.push(Sphere((0, 0, 0), 1))
    assert len(c) == 4


def test_a_conversion_under_a_shared_borrow_may_read_but_not_change():
    c = SphereCollection.from_slice(SPHERES)
    other = SphereCollection.from_slice(SPHERES)
    # abs_diff_eq converts rhs while holding the receiver's shared borrow: reading is fine.
    assert c.abs_diff_eq(c, 0)
    seen = []

    class Eps:
        def __float__(self):
            seen.append(len(c))
            c.push(Sphere((0, 0, 0), 1))
            return 0.0
    with pytest.raises(RuntimeError, match="^Already borrowed") as info:
        c.abs_diff_eq(other, Eps())
    assert seen == [3] and info.value.__notes__ == ["while processing 'max_abs_diff'"]
    assert len(c) == 3


def test_a_reader_in_another_thread_while_push_runs():
    c = SphereCollection.from_slice(SPHERES)
    inside, release = threading.Event(), threading.Event()
    errors = []

    def wait_inside():
        inside.set()
        assert release.wait(10)

    pusher = threading.Thread(target=lambda: c.push(Reentrant(wait_inside)))
    pusher.start()
    assert inside.wait(10)
    for read in (len, lambda c: c.get(0), lambda c: c.any_collides_sphere(Sphere((0, 0, 0), 1))):
        try:
            read(c)
        except RuntimeError as e:
            errors.append(str(e))
    try:
        c.push(Sphere((0, 0, 0), 1))
    except RuntimeError as e:
        errors.append(str(e))
    release.set()
    pusher.join(10)
    assert not pusher.is_alive()
    assert errors == ["Already mutably borrowed"] * 3 + ["Already borrowed"]
    assert len(c) == 4 and sphere_tuple(c[3]) == (0, 0, 0, 1)


def retry(f):
    """Calls f until no borrow conflict stops it; conflicts fail at once and never wait."""
    while True:
        try:
            return f()
        except RuntimeError as e:
            assert str(e) in ("Already borrowed", "Already mutably borrowed")


def test_many_threads_pushing_and_reading_lose_nothing():
    c = SphereCollection()
    writers, per_writer, readers = 8, 400, 4
    done = threading.Event()
    start = threading.Barrier(writers + readers)
    failures = []

    def write(w):
        start.wait()
        for i in range(per_writer):
            retry(lambda: c.push(Sphere((w, i, 0), 1 + (i % 3))))

    def read():
        start.wait()
        while not done.is_set():
            n = retry(lambda: len(c))
            if n:
                s = retry(lambda: c[n - 1])
                if s.radius not in (1, 2, 3):
                    failures.append(sphere_tuple(s))
            retry(lambda: c.any_collides_sphere(Sphere((3, 100, 0), 0.5)))
            retry(lambda: c.__getnewargs_ex__())

    threads = [threading.Thread(target=write, args=(w,)) for w in range(writers)]
    threads += [threading.Thread(target=read) for _ in range(readers)]
    for t in threads:
        t.start()
    for t in threads[:writers]:
        t.join(60)
    done.set()
    for t in threads[writers:]:
        t.join(60)
    assert not any(t.is_alive() for t in threads) and failures == []
    got = sorted(sphere_tuple(s) for s in c)
    assert got == sorted((w, i, 0, 1 + (i % 3)) for w in range(writers) for i in range(per_writer))
    assert len(lanes(c)["x"]) == writers * per_writer

"""Helpers of the tests of the classes whose state is a library value's serialized form, and the fuzz
pass of their state readers."""
import copy
import pickle
import random


def state(obj):
    """The state bytes that __getnewargs_ex__ hands to the constructor."""
    args, kwargs = obj.__getnewargs_ex__()
    assert args == () and list(kwargs) == ["__pickle_state__"]
    return kwargs["__pickle_state__"]


def fields(obj):
    """The state as Python's pickle reads it."""
    return pickle.loads(state(obj))


def copies(obj):
    """Every road from obj to another object through its state: the constructor given the state as
    bytes, as a bytearray and as a list of ints; copy.copy and copy.deepcopy; pickle protocols 2 to 5."""
    s = state(obj)
    cls = type(obj)
    return [cls(__pickle_state__=s), cls(__pickle_state__=bytearray(s)), cls(__pickle_state__=list(s)),
            copy.copy(obj), copy.deepcopy(obj), *(pickle.loads(pickle.dumps(obj, p)) for p in range(2, 6))]


def copies_keep_state(obj):
    """The state of obj, one whole protocol-3 pickle, after checking that every copy of obj (copies)
    is a new object of its class with that same state."""
    s = state(obj)
    assert type(s) is bytes and s[:2] == b"\x80\x03" and s[-1:] == b"."
    for other in copies(obj):
        assert type(other) is type(obj) and other is not obj and state(other) == s
    return s


def damaged_states(seed, states, count):
    """Every truncation of each state, then `count` damaged ones (deterministic): one to four bytes
    changed, dropped or inserted, a run of up to eight random bytes inserted, or random bytes alone."""
    rng = random.Random(seed)
    for s in states:
        for n in range(len(s)):
            yield s[:n]
    for _ in range(count):
        b = bytearray(rng.choice(states))
        kind = rng.randrange(3)
        if kind == 0:
            for _ in range(rng.randint(1, 4)):
                i = rng.randrange(len(b) + 1)
                op = rng.random()
                if op < 0.5 and i < len(b):
                    b[i] = rng.randrange(256)
                elif op < 0.75 and i < len(b):
                    del b[i]
                else:
                    b.insert(i, rng.randrange(256))
        elif kind == 1:
            at = rng.randrange(len(b) + 1)
            b[at:at] = bytes(rng.randrange(256) for _ in range(rng.randint(1, 8)))
        else:
            b = bytes(rng.randrange(256) for _ in range(rng.randrange(80)))
        yield bytes(b)


def fuzz_state_reader(sources, seed, use=repr, count=450):
    """Feeds damaged states of the sources' states to their class. Each must give an object that
    works (use(object) does not fail) and whose own state reads back the same, or the decoding
    error; never worse. Returns how many objects were built."""
    cls = type(sources[0])
    built = 0
    for s in damaged_states(seed, [state(obj) for obj in sources], count):
        try:
            got = cls(__pickle_state__=s)
        except ValueError as e:
            assert str(e).startswith("pickle decode failed: ")
            continue
        built += 1
        repr(got)
        use(got)
        again = state(got)
        assert state(cls(__pickle_state__=again)) == again
    return built

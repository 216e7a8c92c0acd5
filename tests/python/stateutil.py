"""Helpers of the tests of the classes whose state is a library value's serialized form."""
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


def mutations(seed, states, count):
    """Random, truncated and byte-edited versions of valid states (deterministic)."""
    rng = random.Random(seed)
    for _ in range(count):
        s = bytearray(rng.choice(states))
        kind = rng.randrange(4)
        if kind == 0:
            s = s[:rng.randrange(len(s))]
        elif kind == 1:
            for _ in range(rng.randrange(1, 4)):
                s[rng.randrange(len(s))] = rng.randrange(256)
        elif kind == 2:
            at = rng.randrange(len(s))
            s[at:at] = bytes(rng.randrange(256) for _ in range(rng.randrange(1, 9)))
        else:
            s = bytes(rng.randrange(256) for _ in range(rng.randrange(64)))
        yield bytes(s)

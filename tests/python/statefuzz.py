"""The fuzz pass of a class's state reader from Python bytes: every truncation of a good state,
random mutations of it (bytes changed, dropped, inserted) and random bytes. Each must give an object
that works, whose own state reads back the same, or the decoding error; never worse."""
import random


def state_of(obj):
    args, kwargs = obj.__getnewargs_ex__()
    assert args == () and list(kwargs) == ["__pickle_state__"]
    return kwargs["__pickle_state__"]


def damaged_states(state, seed, mutated=300, random_count=150):
    rng = random.Random(seed)
    out = [state[:n] for n in range(len(state))]
    for _ in range(mutated):
        b = bytearray(state)
        for _ in range(rng.randint(1, 4)):
            i = rng.randrange(len(b))
            op = rng.random()
            if op < 0.5:
                b[i] = rng.randrange(256)
            elif op < 0.75:
                del b[i]
            else:
                b.insert(i, rng.randrange(256))
        out.append(bytes(b))
    out += [bytes(rng.randrange(256) for _ in range(rng.randrange(1, 80))) for _ in range(random_count)]
    return out


def fuzz_state_reader(obj, seed, use=repr):
    """Feeds damaged states of obj's state to its class; use(new object) must not fail."""
    cls = type(obj)
    for state in damaged_states(state_of(obj), seed):
        try:
            got = cls(__pickle_state__=state)
        except ValueError as e:
            assert str(e).startswith("pickle decode failed: ")
            continue
        repr(got)
        use(got)
        again = state_of(got)
        assert state_of(cls(__pickle_state__=again)) == again

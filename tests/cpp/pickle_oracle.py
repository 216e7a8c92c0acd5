"""Python's own pickle as the oracle of the pickle machine's C++ tests.

Modes (the C++ tests run this script with the toolchain's python3.14):
  cases          print one line per stream of the corpus below at protocols 0 to 5:
                 name, protocol, stream in hex, canonical form of pickle.loads(stream)
  dumps          read lines "protocol<TAB>python expression", print pickle.dumps of each in hex
  load           read lines of hex streams, print the canonical form of pickle.loads of each
  corpus DIR     write the fuzz seed corpus into DIR

Canonical form: N None, T/F booleans, i<decimal> ints, f<16 hex digits> the bits of a float,
u<hex of UTF-8> str, b<hex> bytes and bytearray, (..) tuple, [..] list, S[..] set and Z[..]
frozenset with items sorted, {k:v,..} dict in order; items separated by commas.
"""

import math
import os
import pickle
import struct
import sys
import warnings


def canon(v):
    if v is None:
        return "N"
    if v is True:
        return "T"
    if v is False:
        return "F"
    t = type(v)
    if t is int:
        return "i%d" % v
    if t is float:
        return "f%016x" % struct.unpack(">Q", struct.pack(">d", v))[0]
    if t is str:
        return "u" + v.encode("utf-8").hex()
    if t in (bytes, bytearray):
        return "b" + bytes(v).hex()
    if t is tuple:
        return "(" + ",".join(map(canon, v)) + ")"
    if t is list:
        return "[" + ",".join(map(canon, v)) + "]"
    if t is set:
        return "S[" + ",".join(sorted(map(canon, v))) + "]"
    if t is frozenset:
        return "Z[" + ",".join(sorted(map(canon, v))) + "]"
    if t is dict:
        return "{" + ",".join(canon(k) + ":" + canon(x) for k, x in v.items()) + "}"
    raise TypeError("no canonical form for %r" % (t,))


def corpus():
    shared = [1.5, "s"]
    shared_tuple = (1.0, 2.0, 3.0)
    cases = {
        "none": None,
        "true": True,
        "false": False,
        "ints": [0, 1, -1, 127, 128, 255, 256, 65535, 65536, -65536, 2**31 - 1, -(2**31),
                 2**31, -(2**31) - 1, 2**32, 2**63 - 1, -(2**63)],
        "big_ints": [2**63, -(2**63) - 1, 2**64, -(2**100), 10**50, 2**2100],
        # Decimal text at the edges of 19-digit groups and 64-bit limbs, up to the 4,300 digits
        # Python reads.
        "decimal_ints": [10**19 - 1, 10**19, -(10**19) - 1, 2**64 - 1, 2**128 - 1, -(2**128),
                         10**38 + 10**19 + 1, 7**5000, -(3**9000) + 1, 10**4299, -(10**4300 - 1)],
        "floats": [0.0, -0.0, 1.0, 1.5, -2.25, 0.1, 1e300, -1e-300, 5e-324, 1e20, 1e-7,
                   math.inf, -math.inf, math.nan, 3.4028234663852886e38],
        "strings": ["", "a", "héllo", "\u20ac", "\U0001f600", "with\nnewline\\ and \\u0041",
                    "\x00\r\x1a", "x" * 300, 'quote"\''],
        "bytes": [b"", b"\x00\xff", b"a" * 300, b"\\u0041"],
        "bytearray": bytearray(b"ab\x00\xff"),
        "empty_bytearray": bytearray(),
        "tuples": [(), (1,), (1, 2), (1, 2, 3), (1, 2, 3, 4), ((),)],
        "lists": [[], [1], [[], [[]]], list(range(1001))],
        "dicts": [{}, {"a": 1}, {(1, 2): "t", 3: None, b"k": 1.5}, {i: -i for i in range(1001)}],
        "sets": [set(), {1, 2, 3}, {(1, "a")}, frozenset(), frozenset({"x", 2})],
        "shared": [shared, shared, shared_tuple, shared_tuple, {"k": shared}],
        "sphere": {"center": (1.0, 2.0, 3.0), "radius": 0.5},
        "plane": {"normal": (0.0, 0.0, 1.0), "d": 2.0},
        "capsule": {"p1": (0.0, 0.0, 0.0), "dir": (0.0, 0.0, 2.0), "radius": 1.0, "rdv": 0.25,
                    "z_aligned": True},
        "polytope": {"planes": [((1.0, 0.0, 0.0), 1.0), ((-1.0, 0.0, 0.0), 1.0)],
                     "vertices": [(1.0, 0.0, 0.0), (-1.0, 0.0, 0.0)],
                     "obb": {"center": (0.0, 0.0, 0.0),
                             "axes": ((1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0)),
                             "half_extents": (1.0, 0.0, 0.0), "axis_aligned": True}},
        "vec3": (1.0, 2.0, 3.0),
        "vec3_ints": [1, 2, 3],
    }
    for name, value in cases.items():
        for proto in range(6):
            yield name, proto, pickle.dumps(value, protocol=proto)


def extra_seeds():
    """The layouts of the module's own writers, and streams that exercise the reader's refusals."""
    def floats(values):
        return b"".join(b"G" + struct.pack(">d", v) for v in values)

    def key(name):
        return b"X" + struct.pack("<I", len(name)) + name.encode()

    vec3 = b"\x80\x03(" + floats([1.0, 2.0, 3.0]) + b"t."
    sphere = (b"\x80\x03}(" + key("center") + b"(" + floats([1.0, 2.0, 3.0]) + b"t"
              + key("radius") + floats([0.5]) + b"u.")
    polytope = (b"\x80\x03}(" + key("planes") + b"](" + b"((" + floats([1, 0, 0]) + b"t"
                + floats([1]) + b"te" + key("vertices") + b"]" + key("obb") + b"N" + b"u.")
    return [
        ("writer-vec3", vec3),
        ("writer-mat4", b"\x80\x03(" + floats([0.5] * 16) + b"t."),
        ("writer-sphere", sphere),
        ("writer-polytope", polytope),
        ("cycle", b"]q\x00h\x00a."),
        ("global", b"cos\nsystem\n."),
        ("set-reduce", b"c__builtin__\nset\n(]K\x01atR."),
        ("newobj", b"cbuiltins\nset\n)\x81}b."),
    ]


def main():
    warnings.simplefilter("ignore")
    mode = sys.argv[1]
    out = sys.stdout
    if mode == "cases":
        for name, proto, data in corpus():
            out.write("%s\t%d\t%s\t%s\n" % (name, proto, data.hex(), canon(pickle.loads(data))))
    elif mode == "dumps":
        for line in sys.stdin:
            proto, expr = line.rstrip("\n").split("\t", 1)
            value = eval(expr, {"math": math, "nan": math.nan, "inf": math.inf})
            out.write(pickle.dumps(value, protocol=int(proto)).hex() + "\n")
    elif mode == "load":
        for line in sys.stdin:
            try:
                out.write(canon(pickle.loads(bytes.fromhex(line.strip()))) + "\n")
            except Exception as e:  # the C++ side compares texts; an error is one too
                out.write("error: %s: %r\n" % (type(e).__name__, str(e)))
    elif mode == "corpus":
        os.makedirs(sys.argv[2], exist_ok=True)
        seeds = [("%s-p%d" % (name, proto), data) for name, proto, data in corpus()
                 if len(data) <= 512 and proto in (0, 2, 3, 5)]
        seeds += extra_seeds()
        for name, data in seeds:
            with open(os.path.join(sys.argv[2], name), "wb") as f:
                f.write(data)
    else:
        raise SystemExit("unknown mode " + mode)


if __name__ == "__main__":
    main()

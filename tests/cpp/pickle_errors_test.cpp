// One row per message of the pickle machine: the stream (hand-made bytes, or written by Python's
// own pickler at protocol 3), what it is read as, and the whole message the reader gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pickle_oracle.hpp"
#include "pickle_test_records.hpp"

namespace {

// S builds a string from a literal's whole array, with N - 1 dropping only the terminator, so
// embedded zero bytes stay. S("\x00") gives a one-byte string, where the const char* constructor
// would give an empty one.
template <std::size_t N>
std::string S(const char (&a)[N]) {
    return std::string(a, N - 1);
}

// As selects the reader a row is checked with; read_as maps each value to exactly one call.
enum class As { parse, math3, mat3, sphere, plane, capsule, cuboid, polytope, counts, single, rows };

// When py is non-empty the stream comes from the Python pickler and raw is ignored. With both
// empty the stream is empty, which the offset-0 EOF row relies on.
struct Row {
    As as;
    std::string raw;      // the stream, unless `py` is given
    std::string py;       // a Python expression pickled with protocol 3
    std::string message;  // "{budget}" stands for the decoder's budget on this stream
    std::string after{};  // bytes appended to the stream
};

// message_of turns a result into its message, or "ok" on success. Every row expects an error, so
// an unexpected success shows up as a mismatch against "ok".
template <class T>
std::string message_of(const std::expected<T, pickle::Error> &r) {
    return r ? std::string("ok") : r.error().message();
}

// read_as runs the stream through the reader the row names and returns the message or "ok". parse
// rows only build the document, so they can only produce eval errors.
std::string read_as(As as, pickle::ByteView s) {
    using namespace testrec;
    switch (as) {
    case As::parse: return message_of(pickle::parse(s));
    case As::math3: {
        // The fixed-size arrays set how many values must be read: three here, nine below.
        double out[3];
        auto r = pickle::read_f64_tuple(s, out);
        return r ? "ok" : r.error().message();
    }
    case As::mat3: {  // a class that words its expectation its own way
        double out[9];
        // The custom text is echoed verbatim in every message, missing space included, as the mat3
        // rows expect.
        auto r = pickle::read_f64_tuple(s, out, "a sequence of 9 f64values");
        return r ? "ok" : r.error().message();
    }
    // Each record case is one pickle::decode call with a reader from pickle_test_records.hpp.
    case As::sphere: return message_of(pickle::decode(s, read_sphere));
    case As::plane: return message_of(pickle::decode(s, read_plane));
    case As::capsule: return message_of(pickle::decode(s, read_capsule));
    case As::cuboid: return message_of(pickle::decode(s, read_cuboid));
    case As::polytope: return message_of(pickle::decode(s, read_polytope));
    case As::counts: return message_of(pickle::decode(s, read_counts));
    case As::single: return message_of(pickle::decode(s, read_single));
    case As::rows: return message_of(pickle::decode(s, read_rows));
    }
    // This is reached only for a value outside the enumerators, since the switch covers all
    // eleven.
    return "?";
}

// vec3_state is a complete hand-made protocol-3 stream of three values. Read as three it converts,
// so a byte added after it is reported as trailing; read as nine it fails with length 3.
const std::string vec3_state =
    S("\x80\x03(G?\xf0\x00\x00\x00\x00\x00\x00G@\x00\x00\x00\x00\x00\x00\x00G@\x08\x00\x00\x00\x00\x00\x00t.");
const std::string sphere_dict = "{'center': (1.0, 2.0, 3.0), 'radius': 0.5}";

std::vector<Row> rows() {
    // sphere_state comes from the library's own writer, so dup is cut from the writer's layout,
    // not Python's.
    testrec::Sphere sphere{{1, 2, 3}, 0.5f};
    pickle::Bytes sphere_state = testrec::state(sphere);
    // The cut state gets a second radius entry and its closing bytes appended, so the map holds
    // radius twice. No Python dict can be pickled that way.
    std::string dup(sphere_state.begin(), sphere_state.end() - 2);  // before SETITEMS, STOP
    dup += S("X\x06\x00\x00\x00radiusG@\x00\x00\x00\x00\x00\x00\x00u.");
    const double two[] = {1, 2};
    // two_floats is a valid two-value state from write_f64_tuple, kept as raw bytes so that a
    // suffix can follow it.
    pickle::Bytes two_state = pickle::write_f64_tuple(two);
    std::string two_floats(two_state.begin(), two_state.end());
    return {
        // The reader's own texts, met while parsing.
        {As::parse, S("\x80\x03P0\n."), "", "eval error at offset 3: unsupported opcode 'P'"},
        {As::parse, S("\x80\x03NQ."), "", "eval error at offset 4: unsupported opcode 'Q'"},
        {As::parse, S("\x80\x02\x82\x01."), "", "eval error at offset 3: unsupported opcode '\\u{82}'"},
        {As::parse, S("\x80\x02\x83\x01\x00."), "", "eval error at offset 3: unsupported opcode '\\u{83}'"},
        {As::parse, S("\x80\x02\x84\x01\x00\x00\x00."), "", "eval error at offset 3: unsupported opcode '\\u{84}'"},
        {As::parse, S("\x80\x05\x97."), "", "eval error at offset 3: unsupported opcode '\\u{97}'"},
        {As::parse, S("\x80\x05N\x98."), "", "eval error at offset 4: unsupported opcode '\\u{98}'"},
        {As::parse, S("\xff"), "", "eval error at offset 1: unsupported opcode '\xc3\xbf'"},
        {As::parse, S("\x00"), "", "eval error at offset 1: unsupported opcode '\\0'"},
        {As::parse, S("'"), "", "eval error at offset 1: unsupported opcode '\\''"},
        {As::parse, S("\x80\x03N\xa0."), "", "eval error at offset 4: unsupported opcode '\\u{a0}'"},
        {As::parse, "", "", "eval error at offset 0: EOF while parsing"},
        {As::parse, S("\x80\x03"), "", "eval error at offset 2: EOF while parsing"},
        {As::parse, S("\x80\x03G?\xf0"), "", "eval error at offset 3: EOF while parsing"},
        {As::parse,
         S("\x80\x03X\x05\x00\x00\x00"
           "ab"),
         "", "eval error at offset 7: EOF while parsing"},
        {As::parse, S("\x80\x03X\x05\x00"), "", "eval error at offset 3: EOF while parsing"},
        {As::parse, "I12", "", "eval error at offset 1: EOF while parsing"},
        {As::parse, S("\x80\x03."), "", "eval error at offset 3: pickle stack underflow"},
        {As::parse, "N(.", "", "eval error at offset 3: pickle stack underflow"},
        {As::parse, "a", "", "eval error at offset 1: pickle stack underflow"},
        {As::parse,
         S("](K\x01"
           "a."),
         "", "eval error at offset 5: pickle stack underflow"},
        {As::parse, S("}(K\x01u."), "", "eval error at offset 5: pickle stack underflow"},
        {As::parse,
         S("(K\x01"
           "d."),
         "", "eval error at offset 4: pickle stack underflow"},
        {As::parse, "]e", "", "eval error at offset 2: pickle stack underflow"},
        {As::parse, S("K\x01\x86."), "", "eval error at offset 3: pickle stack underflow"},
        {As::parse, S("\x80\x02\x8b\xff\xff\xff\xff"), "", "eval error at offset 7: negative length prefix"},
        {As::parse, S("T\xfe\xff\xff\xff"), "", "eval error at offset 5: negative length prefix"},
        {As::parse, S("X\x01\x00\x00\x00\xff."), "", "eval error at offset 6: string is not UTF-8 encoded"},
        {As::parse, S("X\x03\x00\x00\x00\xed\xa0\x80."), "", "eval error at offset 8: string is not UTF-8 encoded"},
        {As::parse, S("\x8c\x02\xc0\x80."), "", "eval error at offset 4: string is not UTF-8 encoded"},
        {As::parse,
         S("K\x01K\x02"
           "a."),
         "", "eval error at offset 5: invalid stack top, expected list, got integer `1`"},
        {As::parse, S("]K\x01K\x02s."), "", "eval error at offset 6: invalid stack top, expected dict, got sequence"},
        {As::parse, S("}(K\x01\x90."), "", "eval error at offset 5: invalid stack top, expected set, got map"},
        {As::parse, "cbuiltins\nset\n]R.", "",
         "eval error at offset 16: invalid stack top, expected tuple, got sequence"},
        {As::parse, S("K\x01)R."), "",
         "eval error at offset 4: invalid stack top, expected global reference, got integer `1`"},
        {As::parse, S("K\x01K\x02\x93."), "",
         "eval error at offset 5: invalid stack top, expected string, got integer `1`"},
        {As::parse, S("cbuiltins\nset\nK\x05\x85R."), "",
         "eval error at offset 18: invalid stack top, expected list, got integer `5`"},
        {As::parse,
         S("S'x'\nK\x01"
           "a."),
         "", "eval error at offset 8: invalid stack top, expected list, got byte array"},
        {As::parse,
         S("X\x02\x00\x00\x00\"\nK\x01"
           "a."),
         "", "eval error at offset 10: invalid stack top, expected list, got string \"\\\"\\n\""},
        {As::parse,
         S("G?\xf0\x00\x00\x00\x00\x00\x00K\x01"
           "a."),
         "", "eval error at offset 12: invalid stack top, expected list, got floating point `1.0`"},
        {As::parse,
         S("NK\x01"
           "a."),
         "", "eval error at offset 4: invalid stack top, expected list, got unit value"},
        {As::parse,
         S("\x88K\x01"
           "a."),
         "", "eval error at offset 4: invalid stack top, expected list, got boolean `true`"},
        {As::parse,
         S("\x8a\x09\x00\x00\x00\x00\x00\x00\x00\x00\x01K\x01"
           "a."),
         "", "eval error at offset 14: invalid stack top, expected list, got integer `18446744073709551616`"},
        {As::parse, S("}]K\x01s."), "", "eval error at offset 5: dict key or set item not hashable"},
        {As::parse, S("\x8f(]\x90."), "", "eval error at offset 4: dict key or set item not hashable"},
        {As::parse, S("(}\x91."), "", "eval error at offset 3: dict key or set item not hashable"},
        {As::parse, S("}]\x85K\x01s."), "", "eval error at offset 6: dict key or set item not hashable"},
        {As::parse,
         S("(]K\x01"
           "d."),
         "", "eval error at offset 5: dict key or set item not hashable"},
        {As::parse, "h\x05.", "", "eval error at offset 2: missing memo with id 5"},
        {As::parse, "g12\n.", "", "eval error at offset 4: missing memo with id 12"},
        {As::parse, S("j\x00\x01\x00\x00."), "", "eval error at offset 5: missing memo with id 256"},
        {As::parse, "Iabc\n.", "", "eval error at offset 5: literal is invalid: abc"},
        {As::parse, "Fx\n.", "", "eval error at offset 3: literal is invalid: x"},
        {As::parse, "F1e400\n.", "", "eval error at offset 7: literal is invalid: 1e400"},
        {As::parse, "S'abc\n.", "", "eval error at offset 6: literal is invalid: 'abc"},
        {As::parse, "S'\\x4'\n.", "", "eval error at offset 7: literal is invalid: '\\x4'"},
        {As::parse, "Lx\n.", "", "eval error at offset 3: literal is invalid: x"},
        {As::parse, "V\\u12\n.", "", "eval error at offset 6: literal is invalid: \\u12"},
        {As::parse, "V\\ud800\n.", "", "eval error at offset 8: literal is invalid: \\ud800"},
        {As::parse, "Np-1\n.", "", "eval error at offset 5: literal is invalid: -1"},
        {As::parse, "cos\nsystem\n.", "", "eval error at offset 11: unsupported global: os.system"},
        {As::parse, S("\x8c\x02os\x8c\x06system\x93."), "", "eval error at offset 13: unsupported global: os.system"},
        {As::parse, "(ios\nsystem\n.", "", "eval error at offset 12: unsupported global: os.system"},
        {As::parse, "c\xff\nx\n.", "", "eval error at offset 5: unsupported global: \xef\xbf\xbd.x"},
        {As::math3, vec3_state + "x", "", "eval error at offset 32: trailing bytes found"},
        {As::parse, "N..", "", "eval error at offset 2: trailing bytes found"},
        // Conversion texts: the math classes' reading.
        {As::math3, "", "(1.0, 2.0)", "decoding error: invalid length 2, expected a sequence of 3 f64 values"},
        {As::math3, "", "[1, 2]", "decoding error: invalid length 2, expected a sequence of 3 f64 values"},
        {As::math3, "", "[1, 2, 'a']", "decoding error: invalid type: string \"a\", expected f64"},
        {As::math3, "", "{'x': 1}", "decoding error: invalid type: map, expected a sequence of 3 f64 values"},
        {As::math3, "", "(True, 1, 2)", "decoding error: invalid type: boolean `true`, expected f64"},
        {As::math3, "", "(1.0, 2.0, 2**64)", "decoding error: invalid value: integer too large"},
        {As::math3, "", "(1.0, 2.0, set)", "decoding error: unresolved global reference"},
        {As::mat3, vec3_state, "", "decoding error: invalid length 3, expected a sequence of 9 f64values"},
        // A value that does not convert is reported before bytes after its STOP.
        {As::math3, two_floats + "x", "", "decoding error: invalid length 2, expected a sequence of 3 f64 values"},
        {As::math3, "", "(1.0, 2.0)", "decoding error: invalid length 2, expected a sequence of 3 f64 values", "N."},
        {As::math3, "", "[1, 2, 'a']", "decoding error: invalid type: string \"a\", expected f64", "x"},
        {As::sphere, "", "{'center': (1.0, 2.0, 3.0)}", "decoding error: missing field `radius`", "N."},
        {As::mat3, "", "[1.0] * 8", "decoding error: invalid length 8, expected a sequence of 9 f64values"},
        {As::mat3, "", "{}", "decoding error: invalid type: map, expected a sequence of 9 f64values"},
        // Conversion texts: records.
        {As::sphere, "", "{'center': (1.0, 2.0, 3.0), 'radius': [1.0]}",
         "decoding error: invalid type: sequence, expected f32"},
        {As::sphere, "", "1.5", "decoding error: invalid type: floating point `1.5`, expected struct Sphere"},
        {As::sphere, "", "2.0", "decoding error: invalid type: floating point `2.0`, expected struct Sphere"},
        {As::sphere, "", "-0.0", "decoding error: invalid type: floating point `-0.0`, expected struct Sphere"},
        {As::sphere, "", "1e20",
         "decoding error: invalid type: floating point `100000000000000000000.0`, expected struct Sphere"},
        {As::sphere, "", "1e-7", "decoding error: invalid type: floating point `0.0000001`, expected struct Sphere"},
        {As::sphere, "", "nan", "decoding error: invalid type: floating point `NaN`, expected struct Sphere"},
        {As::sphere, "", "-inf", "decoding error: invalid type: floating point `-inf`, expected struct Sphere"},
        {As::sphere, "", "'a\"b\\n\\x01é'",
         "decoding error: invalid type: string \"a\\\"b\\n\\u{1}\xc3\xa9\", expected struct Sphere"},
        {As::sphere, "", "b'x'", "decoding error: invalid type: byte array, expected struct Sphere"},
        {As::sphere, "", "None", "decoding error: invalid type: unit value, expected struct Sphere"},
        {As::sphere, "", "True", "decoding error: invalid type: boolean `true`, expected struct Sphere"},
        {As::sphere, "", "-7", "decoding error: invalid type: integer `-7`, expected struct Sphere"},
        {As::sphere, "", "{'center': (1.0, 2.0, 3.0), 'radius': True}",
         "decoding error: invalid type: boolean `true`, expected f32"},
        {As::sphere, "", "{'center': (1.0, 2.0, 3.0), 'radius': 2**64}",
         "decoding error: invalid value: integer too large"},
        {As::sphere, "", "{'center': (1.0, 2.0, 3.0), 'radius': set}", "decoding error: unresolved global reference"},
        {As::capsule, "", "{'p1': (0, 0, 0), 'dir': (0, 0, 1), 'radius': 1, 'rdv': 1, 'z_aligned': 1}",
         "decoding error: invalid type: integer `1`, expected a boolean"},
        {As::sphere, "", "{'center': (1.0, 2.0), 'radius': 1.0}",
         "decoding error: invalid length 2, expected a sequence of 3 f32 values"},
        {As::sphere, "", "{'center': {}, 'radius': 1.0}",
         "decoding error: invalid type: map, expected a sequence of 3 f32 values"},
        {As::plane, "", "((0.0, 0.0, 1.0),)",
         "decoding error: invalid length 1, expected struct Plane with 2 elements"},
        {As::single, "", "[]", "decoding error: invalid length 0, expected struct Single with 1 element"},
        {As::polytope, "", "{'planes': [((1.0, 0.0, 0.0),)], 'vertices': [], 'obb': None}",
         "decoding error: invalid length 1, expected a tuple of size 2"},
        {As::polytope, "", "{'planes': 5, 'vertices': [], 'obb': None}",
         "decoding error: invalid type: integer `5`, expected a sequence"},
        {As::cuboid, "",
         "{'center': (0, 0, 0), 'axes': ((1, 0, 0), (0, 1, 0)), 'half_extents': (1, 1, 1), 'axis_aligned': True}",
         "decoding error: invalid length 2, expected an array of length 3"},
        {As::sphere, "", "{0: (1.0, 2.0, 3.0)}",
         "decoding error: invalid type: integer `0`, expected field identifier"},
        {As::sphere, "", "{1.5: 0}", "decoding error: invalid type: floating point `1.5`, expected field identifier"},
        {As::sphere, "", "{(1, 2): 0}", "decoding error: invalid type: sequence, expected field identifier"},
        {As::sphere, "", "{2**70: 0}", "decoding error: invalid value: integer too large"},
        {As::sphere, dup, "", "decoding error: duplicate field `radius`"},
        {As::sphere, "", "{'radius': 1.0}", "decoding error: missing field `center`"},
        {As::sphere, "", "{}", "decoding error: missing field `center`"},
        {As::sphere, "", "{'center': (1.0, 2.0, 3.0)}", "decoding error: missing field `radius`"},
        {As::counts, "", "{'n': -1, 'size': 0}", "decoding error: invalid value: integer `-1`, expected u32"},
        {As::counts, "", "{'n': 2**32, 'size': 0}",
         "decoding error: invalid value: integer `4294967296`, expected u32"},
        {As::counts, "", "{'n': 0, 'size': -5}", "decoding error: invalid value: integer `-5`, expected usize"},
        {As::counts, "", "{'n': 0, 'size': 2**63}", "decoding error: invalid value: integer too large"},
        {As::counts, "", "{'n': 1.0, 'size': 0}", "decoding error: invalid type: floating point `1.0`, expected u32"},
        {As::counts, "", "{'n': 0, 'size': False}", "decoding error: invalid type: boolean `false`, expected usize"},
        {As::polytope, "", "(lambda l: (l.append(l), {'planes': [], 'vertices': l, 'obb': None})[1])([])",
         "decoding error: recursive structure found"},
        {As::sphere, "", "(lambda d: (d.update(radius=d), d)[1])({'center': (0, 0, 0)})",
         "decoding error: recursive structure found"},
        {As::rows, "", "(lambda row: {'rows': [row] * 5000})([0.0] * 1000)",
         "decoding error: memo references expand beyond {budget} values"},
    };
}

// All py rows are pickled in one oracle call. A second walk over the table takes their streams in
// the same order, and raw rows use their own bytes.
TEST(PickleMessages, OneRowPerMessage) {
    auto table = rows();
    std::vector<std::pair<int, std::string>> exprs;
    // Only py rows are sent, in table order, all at protocol 3.
    for (const auto &r : table)
        if (!r.py.empty()) exprs.emplace_back(3, r.py);
    auto streams = oracle::dumps(exprs);
    // This guards streams[next++] below; a count mismatch would otherwise index past the end.
    ASSERT_EQ(streams.size(), exprs.size());
    // next advances only on py rows, which keeps it aligned with the order exprs was built in.
    std::size_t next = 0;
    for (const auto &r : table) {
        // bytes_of turns the raw text into stream bytes; Python rows take the next pickled stream.
        pickle::Bytes s = r.py.empty() ? oracle::bytes_of(r.raw) : streams[next++];
        // The suffix applies to both kinds of stream. For py rows it is what puts bytes after the
        // pickled value's end.
        s.insert(s.end(), r.after.begin(), r.after.end());
        std::string expected = r.message;
        // Only the first {budget} is replaced: its 8 characters become (1 << 22) + 16 * stream
        // size. A 10,000-byte stream gives 4,194,304 + 160,000 = 4,354,304. The one row using it
        // expands 5000 references to a 1000-element list into 5,000,000 floats.
        if (auto at = expected.find("{budget}"); at != std::string::npos)
            expected.replace(at, 8, std::to_string((std::size_t{1} << 22) + 16 * s.size()));
        // On failure the stream is shown as hex for raw rows and as the Python expression
        // otherwise.
        EXPECT_EQ(read_as(r.as, s), expected) << (r.py.empty() ? oracle::to_hex(s) : r.py);
    }
}

// The test checks the two message forms, then the decoder's error state: the first failure is kept
// and later reads do nothing.
TEST(PickleMessages, ErrorFormsAndFirstErrorWins) {
    // Eval errors name a byte offset, while decoding errors have only the prefix.
    EXPECT_EQ(pickle::Error::eval(7, "EOF while parsing").message(), "eval error at offset 7: EOF while parsing");
    EXPECT_EQ(pickle::Error::decoding("missing field `x`").message(), "decoding error: missing field `x`");
    // The root of this stream is a unit value, which f32 cannot take, as the message checked below
    // names.
    auto doc = pickle::parse(oracle::bytes_of("N."));
    ASSERT_TRUE(doc);
    pickle::Decoder d(*doc);
    // A failed conversion returns 0.0 and records the error in the decoder instead of ending the
    // read. Reader code can keep calling and check ok() once at the end.
    EXPECT_EQ(d.f32(doc->root()), 0.0f);
    EXPECT_FALSE(d.ok());
    // Neither later failure replaces the first, as the message checked next shows.
    d.fail("second");
    d.invalid_length(1, "x");
    // The type mismatch on f32 from the first call is still what error() reports.
    EXPECT_EQ(d.error().message(), "decoding error: invalid type: unit value, expected f32");
    bool called = false;
    // On this failed decoder, list calls no visitor, so callbacks after an error do not run.
    d.list(doc->root(), [&](pickle::Node) { called = true; });
    EXPECT_FALSE(called);
}

}  // namespace

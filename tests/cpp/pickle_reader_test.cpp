// The reader against Python's own pickle: every stream Python writes at protocols 0 to 5 for a
// corpus of plain data reads as the value Python reads back; truncated and corrupted streams fail
// in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <limits>
#include <string>
#include <vector>

#include "pickle_oracle.hpp"

namespace {

using pickle::Kind;

// A byte string from a literal, embedded zero bytes included.
template <std::size_t N>
std::string S(const char (&a)[N]) {
    return std::string(a, N - 1);
}

struct Case {
    std::string name;
    int protocol;
    pickle::Bytes stream;
    std::string expected;
};

const std::vector<Case> &corpus() {
    static const std::vector<Case> cases = [] {
        std::vector<Case> out;
        for (const auto &line : oracle::run("cases")) {
            std::vector<std::string> f;
            std::size_t at = 0;
            for (int i = 0; i < 3; ++i) {
                std::size_t tab = line.find('\t', at);
                f.push_back(line.substr(at, tab - at));
                at = tab + 1;
            }
            out.push_back({f[0], std::stoi(f[1]), oracle::from_hex(f[2]), line.substr(at)});
        }
        return out;
    }();
    return cases;
}

TEST(PickleReader, ReadsWhatPythonReads) {
    ASSERT_EQ(corpus().size(), 22u * 6);
    for (const auto &c : corpus()) {
        SCOPED_TRACE(std::format("{} at protocol {}", c.name, c.protocol));
        auto doc = pickle::parse(c.stream);
        ASSERT_TRUE(doc.has_value()) << doc.error().message();
        EXPECT_EQ(oracle::canon(doc->root()), c.expected);
    }
}

TEST(PickleReader, EveryProperPrefixIsEof) {
    // Parsing a prefix runs the same opcodes as the whole stream until the bytes run out.
    for (const auto &c : corpus()) {
        // Long streams: every length near the ends, a stride through the middle.
        std::size_t n = c.stream.size();
        for (std::size_t len = 0; len < n; len += (len < 256 || len + 256 > n) ? 1 : 13) {
            auto doc = pickle::parse(pickle::ByteView(c.stream.data(), len));
            ASSERT_FALSE(doc.has_value()) << c.name << " p" << c.protocol << " len " << len;
            ASSERT_EQ(doc.error().text(), "EOF while parsing") << c.name << " p" << c.protocol;
            ASSERT_EQ(doc.error().stage(), pickle::Error::Stage::eval);
            ASSERT_LE(doc.error().offset(), len);
        }
    }
}

TEST(PickleReader, CorruptedStreamsFailOrReadSafely) {
    // Every byte replaced by a few values, and every byte dropped: no crash, no stray read (the
    // sanitizer run checks), and a success is still one whole pickle.
    const std::uint8_t replacements[] = {0x00, 0x28, 0x2E, 0x7F, 0x80, 0xFF, 'h', 'a', 'u', 'R'};
    std::size_t failures = 0, runs = 0;
    for (const auto &c : corpus()) {
        if (c.stream.size() > 400) continue;
        for (std::size_t i = 0; i < c.stream.size(); ++i) {
            for (auto r : replacements) {
                pickle::Bytes s = c.stream;
                s[i] = r;
                auto doc = pickle::parse(s);
                ++runs;
                if (!doc) {
                    ++failures;
                    EXPECT_LE(doc.error().offset(), s.size());
                }
            }
            pickle::Bytes s = c.stream;
            s.erase(s.begin() + static_cast<std::ptrdiff_t>(i));
            auto doc = pickle::parse(s);
            if (!doc) {
                EXPECT_LE(doc.error().offset(), s.size());
            }
        }
    }
    EXPECT_GT(failures, runs / 4);
}

TEST(PickleReader, MemoSharesValuesAsPythonDoes) {
    // [x, x, t, t, {"k": x}] with x a list and t a tuple: the memo hands out the same node.
    for (const auto &c : corpus()) {
        if (c.name != "shared" || c.protocol == 0) continue;
        auto doc = pickle::parse(c.stream);
        ASSERT_TRUE(doc);
        auto root = doc->root();
        ASSERT_EQ(root.kind(), Kind::list);
        EXPECT_EQ(root[0], root[1]) << c.protocol;
        EXPECT_EQ(root[2], root[3]) << c.protocol;
        EXPECT_EQ(root[4].value(0), root[0]) << c.protocol;
    }
}

TEST(PickleReader, StreamsTheCorpusDoesNotCover) {
    using oracle::bytes_of;
    struct Row {
        const char *what;
        std::string stream;
        std::string expected;
    };
    const Row rows[] = {
        {"INT 00 and 01 are the booleans", "(I00\nI01\nI0\nI1\nI-7\nI+7\nt.", "(F,T,i0,i1,i-7,i7)"},
        {"LONG with and without L", "(L5L\nL-18446744073709551616\nt.", "(i5,i-18446744073709551616)"},
        {"INT beyond 64 bits, signs and leading zeros",
         "(I18446744073709551616\nI-99999999999999999999999999999999999999\nI+000000000000000000000000000012\n"
         "I0000000000000000000018446744073709551615\nt.",
         "(i18446744073709551616,i-99999999999999999999999999999999999999,i12,i18446744073709551615)"},
        {"FLOAT text forms", "(F1e300\nF-1e-400\nF+2.5\nFinf\nF-nan\nt.",
         "(f7e37e43c8800759c,f8000000000000000,f4004000000000000,f7ff0000000000000,ffff8000000000000)"},
        {"STRING escapes give bytes", "S'a\\x41\\n\\101\\q\"'\n.", "b61410a415c7122"},
        {"SHORT_BINSTRING and BINSTRING give bytes", S("(U\x02hiT\x01\x00\x00\x00!t."), "(b6869,b21)"},
        {"UNICODE raw escapes", "V\\u00e9\\\\u0041\\U0001F600\xe9\n.", "uc3a95c5c7530303431f09f9880c3a9"},
        {"LONG1 of zero length is 0", S("\x80\x02\x8a\x00."), "i0"},
        {"LONG1 sign extension", S("(\x8a\x01\xff\x8a\x02\x00\x80\x8a\x09\x00\x00\x00\x00\x00\x00\x00\x80\xfft."),
         "(i-1,i-32768,i-9223372036854775808)"},
        {"BININT is signed, BININT1 and BININT2 are not", "(J\xff\xff\xff\xffK\xffM\xff\xfft.", "(i-1,i255,i65535)"},
        {"DICT and SETITEM",
         "(K\x01K\x02"
         "dK\x03K\x04s.",
         "{i1:i2,i3:i4}"},
        {"duplicate keys stay as two pairs", "}(K\x01K\x02K\x01K\x03u.", "{i1:i2,i1:i3}"},
        {"POP, POP_MARK, DUP",
         "K\x01K\x02"
         "0(K\x03K\x04"
         "12\x86.",
         "(i1,i1)"},
        {"POP on an empty frame drops the mark", "K\x01(0.", "i1"},
        {"FRAME and PROTO are skipped", S("\x80\x05\x95\x02\x00\x00\x00\x00\x00\x00\x00N."), "N"},
        {"EMPTY_SET, ADDITEMS, FROZENSET", "(\x8f(K\x01K\x02\x90(K\x03\x91t.", "(S[i1,i2],Z[i3])"},
        {"set() and frozenset() reduce a list",
         "(c__builtin__\nset\n(]K\x01"
         "atRcbuiltins\nfrozenset\n)Rt.",
         "(S[i1],Z[])"},
        {"_codecs.encode and bytearray reduce to bytes",
         "(c_codecs\nencode\n(V\xff\nVlatin1\ntRc__builtin__\nbytearray\n(V\xe9\nS'latin-1'\ntRt.", "(bff,be9)"},
        {"a global left uncalled stays opaque", "c__builtin__\nset\n.", "<global>"},
        {"NEWOBJ makes an opaque object", "cbuiltins\nset\n)\x81}b.", "<global>"},
    };
    for (const auto &r : rows) {
        auto doc = pickle::parse(bytes_of(r.stream));
        ASSERT_TRUE(doc) << r.what << ": " << doc.error().message();
        EXPECT_EQ(oracle::canon(doc->root()), r.expected) << r.what;
    }
    // The same streams read the same in Python (where Python can read them at all).
    std::vector<std::string> hex;
    for (const auto &r : rows) hex.push_back(oracle::to_hex(bytes_of(r.stream)));
    auto py = oracle::run("load", hex);
    ASSERT_EQ(py.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        std::string_view what = rows[i].what;
        // Python collapses duplicate keys, turns STRING into str, bytearray into bytearray, and
        // really calls the globals: compare only where the value model agrees.
        if (what.starts_with("duplicate") || what.starts_with("STRING") || what.starts_with("SHORT_BINSTRING") ||
            what.starts_with("a global") || what.starts_with("NEWOBJ"))
            continue;
        EXPECT_EQ(py[i], rows[i].expected) << what;
    }
}

// A BINFLOAT of a double given by its bits, and a BININT.
std::string binfloat(std::uint64_t bits) {
    std::string b = "G";
    for (int k = 7; k >= 0; --k) b += static_cast<char>(bits >> (8 * k));
    return b;
}
std::string binfloat(double v) { return binfloat(std::bit_cast<std::uint64_t>(v)); }
std::string binint(std::int32_t v) {
    std::string b = "J";
    for (int k = 0; k < 4; ++k) b += static_cast<char>(static_cast<std::uint32_t>(v) >> (8 * k));
    return b;
}

TEST(PickleReader, ListsOfNumbersReadAsPythonReadsThem) {
    // The reader keeps the numbers appended to a list packed; every way a stream mixes, shares or
    // names them again reads as Python reads it, bits of every float included.
    const std::string singles = binfloat(1.5) + binfloat(-0.0) + binfloat(static_cast<double>(0.1f)) +
                                binfloat(std::numeric_limits<double>::infinity()) +
                                binfloat(std::uint64_t{0x7ff8000020000000});  // a float NaN, payload 1
    const std::string doubles = binfloat(0.1) + binfloat(1e300) + binfloat(std::uint64_t{0x7ff8000000000001});
    const std::string ints = binint(1) + binint(-2) + S("K\x03M\x00\x01");
    const std::string big = S("\x8a\x09\x00\x00\x00\x00\x00\x00\x00\x00\x01");  // 2^64
    const std::string rows[] = {
        "](" + singles + "e(" + singles + "e.",                   // two batches of floats
        "](" + singles + "e(" + doubles + "e(" + singles + "e.",  // doubles join floats
        "](" + doubles + "e(" + singles + "e.",
        "](" + ints + "e(" + ints + "e.",
        "](" + ints + "e(" + singles + "e.",  // integers, then floats
        "](" + ints + "e(" + big + "e.",      // then an integer beyond 64 bits
        "](" + singles +
            S("e(X\x01\x00\x00\x00"
              "ae(") +
            singles + "e.",  // a text between batches
        "](" + singles +
            S("X\x01\x00\x00\x00"
              "ae."),                              // and inside one
        "](" + singles + "e](" + singles + "ea.",  // a list appended to a list of floats
        "(lp0\nF1.5\naF0.1\naI7\naF2\na.",         // protocol 0: one APPEND each
        "(" + singles + "l.",                      // LIST
        "(" + singles + ints + "l.",
        "](" + binfloat(1.5) + S("q\x00") + binfloat(2.5) + S("eh\x00\x86."),  // a float in the memo
        "](" + binfloat(1.5) + "2e.",                                          // a float twice by DUP
        "]2(" + singles +
            "e\x86"
            ".",                                                  // the list twice
        S("]q\x00(") + singles + S("eh\x00(") + doubles + "e0.",  // the list named again, then filled
        // Two lists filled in turns: the first one's run no longer ends its block.
        S("]q\x00(") + singles + "e]q\x01(" + singles + S("eh\x00(") + singles + "eh\x01(" + singles +
            "e\x86"
            ".",
        "c__builtin__\nset\n(](" + singles + "etR.",  // set() of a list of floats
        "(](" + binfloat(1.5) +
            "\x85"
            "e.",  // a float inside a tuple
    };
    std::vector<std::string> hex, ours;
    for (const auto &r : rows) {
        auto doc = pickle::parse(oracle::bytes_of(r));
        ASSERT_TRUE(doc) << oracle::to_hex(oracle::bytes_of(r)) << ": " << doc.error().message();
        ours.push_back(oracle::canon(doc->root()));
        hex.push_back(oracle::to_hex(oracle::bytes_of(r)));
    }
    auto py = oracle::run("load", hex);
    ASSERT_EQ(py.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(ours[i], py[i]) << "row " << i;
}

TEST(PickleReader, ALaneOfFloatsIsOneBlock) {
    // The writer's lanes (floats widened from single precision, in batches of 1000) are held as
    // one block of floats; a double or another kind of value makes the list ordinary again.
    std::string lane = "](";
    std::vector<float> values;
    for (int i = 0; i < 2500; ++i) {
        values.push_back(static_cast<float>(i) * 0.37f - 100.0f);
        lane += binfloat(static_cast<double>(values.back()));
        if (i % 1000 == 999) lane += "e(";
    }
    lane += "e";
    auto doc = pickle::parse(oracle::bytes_of(lane + "."));
    ASSERT_TRUE(doc);
    const auto block = doc->root().f32_block();
    EXPECT_TRUE(std::ranges::equal(block, values));
    EXPECT_EQ(doc->root().size(), values.size());
    for (const std::string &tail : {"(" + binfloat(0.1) + "e.", std::string("(Ne."),
                                    S("(J\x01\x00\x00\x00"
                                      "e.")}) {
        auto mixed = pickle::parse(oracle::bytes_of(lane + tail));
        ASSERT_TRUE(mixed);
        EXPECT_TRUE(mixed->root().f32_block().empty());
        ASSERT_EQ(mixed->root().size(), values.size() + 1) << tail;
        EXPECT_EQ(mixed->root()[1234].real(), static_cast<double>(values[1234]));
    }
}

TEST(PickleReader, CyclesParseAndDeepNestingIsIterative) {
    // A list appended to itself (Python: l = []; l.append(l)).
    auto doc = pickle::parse(oracle::bytes_of(S("]q\x00h\x00"
                                                "a.")));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->root()[0], doc->root());
    // A million nested lists: no recursion while parsing or destroying.
    std::string deep(1000000, ']');
    for (int i = 0; i < 999999; ++i) deep += 'a';
    deep += '.';
    auto nested = pickle::parse(oracle::bytes_of(deep));
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->root().size(), 1u);
}

TEST(PickleReader, LyingLengthsAllocateNothing) {
    // Lengths far beyond the stream end the parse before any buffer is sized by them.
    const std::string rows[] = {
        S("\x80\x04\x8e\xff\xff\xff\xff\xff\xff\xff\x7f"),  // BINBYTES8
        S("\x80\x04\x8d\x00\x00\x00\x00\x00\x00\x00\x80"),  // BINUNICODE8
        S("\x80\x05\x96\xff\xff\xff\xff\xff\xff\xff\xff"),  // BYTEARRAY8
        S("X\xff\xff\xff\xff"),
        S("B\xff\xff\xff\xff"),
        S("\x8b\xff\xff\xff\x7f"),  // LONG4
        S("r\xff\xff\xff\xff."),    // LONG_BINPUT far away
    };
    for (const auto &r : rows) {
        auto doc = pickle::parse(oracle::bytes_of(r));
        ASSERT_FALSE(doc);
        EXPECT_TRUE(doc.error().text() == "EOF while parsing" || doc.error().text() == "pickle stack underflow")
            << doc.error().message();
    }
    // A memo slot far away works like a near one.
    auto doc = pickle::parse(oracle::bytes_of(S("K\x07r\xfe\xff\xff\xff"
                                                "0j\xfe\xff\xff\xff.")));
    ASSERT_TRUE(doc) << doc.error().message();
    EXPECT_EQ(doc->root().integer(), 7);
}

TEST(PickleReader, ManyFarMemoKeys) {
    // Keys far beyond the stream's length, all multiples of one prime (the pattern that would pile
    // into one bucket of a hash table keyed by them), each set and read back; one key is set twice.
    const std::uint64_t prime = 20753;
    const std::size_t keys = 20000;
    auto binint = [](std::size_t v) {
        std::string b = "J";
        for (int k = 0; k < 4; ++k) b += static_cast<char>(v >> (8 * k));
        return b;
    };
    std::string s;
    for (std::size_t i = 0; i < keys; ++i) s += binint(i) + std::format("p{}\n0", prime * (i + 1));
    s += binint(7) + std::format("p{}\n0", prime * 5);
    s += "(";
    for (std::size_t i = keys; i-- > 0;) s += std::format("g{}\n", prime * (i + 1));
    s += "l.";
    auto doc = pickle::parse(oracle::bytes_of(s));
    ASSERT_TRUE(doc) << doc.error().message();
    ASSERT_EQ(doc->root().size(), keys);
    for (std::size_t i = 0; i < keys; ++i)
        ASSERT_EQ(doc->root()[keys - 1 - i].integer(), i == 4 ? 7 : static_cast<std::int64_t>(i)) << i;
}

TEST(PickleReader, CopiesMadeByReduceAreBounded) {
    // set(l), frozenset(l), _codecs.encode(s, "latin1") and bytearray(s, "latin-1") copy their
    // argument. With the callee and the argument tuple in the memo, each further copy costs six
    // bytes of stream, so without a bound a short stream would allocate without bound.
    struct Row {
        const char *what;
        std::string callee;  // pushes the global
        std::string arg;     // pushes the one argument tuple
        std::size_t copied;  // items or bytes each call copies
    };
    const std::size_t n = 1000;
    std::string items = "](K\x01" + std::string(n - 1, '2') + "e";
    std::string text = S("X\xe8\x03\x00\x00") + std::string(n, 'a');
    const Row rows[] = {
        {"set", "cbuiltins\nset\n", items + "\x85", n},
        {"frozenset", "cbuiltins\nfrozenset\n", items + "\x85", n},
        {"encode", "c_codecs\nencode\n", text + S("\x8c\x06latin1\x86"), n},
        {"bytearray", "cbuiltins\nbytearray\n", text + S("\x8c\x07latin-1\x86"), n},
    };
    for (const auto &r : rows) {
        std::string head = S("\x80\x04") + r.callee +
                           S("q\x00"
                             "0") +
                           r.arg +
                           S("q\x01"
                             "0");
        auto stream = [&](std::size_t calls) {
            std::string s = head;
            for (std::size_t i = 0; i < calls; ++i) s += S("h\x00h\x01R0");
            return oracle::bytes_of(s + "N.");
        };
        auto few = pickle::parse(stream(100));
        ASSERT_TRUE(few) << r.what << ": " << few.error().message();
        EXPECT_EQ(few->root().kind(), Kind::none);
        // Enough calls to pass the budget of (1 << 22) + 16 per byte: the first call whose copy
        // does not fit fails, just past its REDUCE.
        pickle::Bytes s = stream(6000);
        std::size_t budget = (std::size_t{1} << 22) + 16 * s.size();
        std::size_t failing = budget / r.copied;
        auto many = pickle::parse(s);
        ASSERT_FALSE(many) << r.what;
        EXPECT_EQ(many.error().message(),
                  std::format("eval error at offset {}: memo references expand beyond {} values",
                              head.size() + 6 * failing + 5, budget))
            << r.what;
    }
}

}  // namespace

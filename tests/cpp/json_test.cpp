/*
 * Tests the JSON number writer, array writer and fixed-length array reader in verodavi::json
 * against exact expected text. Numbers are checked one by one through a parameter table, arrays
 * through the writer, and the two sides together by writing random finite doubles and reading them
 * back bit for bit. The reader is then driven with accepted inputs and a large table of rejected
 * ones, each compared with its full error message. The description passed to read_array, such as
 * "a sequence of 3 f64 values", reappears verbatim after "expected" in the length and top-level
 * type errors.
 */
#include "../../src/glam_wrappers/json.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace {

// append_number appends, so starting from an empty string isolates one number's text for
// comparison.
std::string number(double v) {
    std::string s;
    verodavi::json::append_number(s, v);
    return s;
}

// One layout case: the double to write and the exact text append_number must produce.
struct NumberRow {
    double value;
    const char *text;
};

class JsonNumber : public ::testing::TestWithParam<NumberRow> {};

// Compares std::string to a C string by content, so the whole output must match with no extra
// characters.
TEST_P(JsonNumber, Layout) { EXPECT_EQ(number(GetParam().value), GetParam().text); }

// The rows fix the layout. Integral values keep a ".0" suffix and stay in fixed notation up to
// 1e15. From 1e16 the output uses an exponent written as "e+16" with no padding. Small values down
// to 0.00001 stay fixed, but 1e-6 and smaller use "e-". Digits are the shortest that read back
// exactly, so 0.1 + 0.2 shows its full tail. Negative zero keeps its sign. NaN and both infinities
// become null.
INSTANTIATE_TEST_SUITE_P(Table, JsonNumber,
                         ::testing::Values(NumberRow{1.0, "1.0"}, NumberRow{100.0, "100.0"}, NumberRow{-2.0, "-2.0"},
                                           NumberRow{1e15, "1000000000000000.0"},
                                           NumberRow{123456789012345.6, "123456789012345.6"}, NumberRow{0.5, "0.5"},
                                           NumberRow{0.00001, "0.00001"}, NumberRow{0.000012, "0.000012"},
                                           NumberRow{123.456, "123.456"}, NumberRow{0.1 + 0.2, "0.30000000000000004"},
                                           NumberRow{1e16, "1e+16"}, NumberRow{1.5e16, "1.5e+16"},
                                           NumberRow{1e20, "1e+20"}, NumberRow{1.5e-7, "1.5e-7"},
                                           NumberRow{1e-6, "1e-6"}, NumberRow{-9.99e-6, "-9.99e-6"},
                                           NumberRow{0.0, "0.0"}, NumberRow{-0.0, "-0.0"}, NumberRow{5e-324, "5e-324"},
                                           NumberRow{1.7976931348623157e308, "1.7976931348623157e+308"},
                                           NumberRow{std::numeric_limits<double>::quiet_NaN(), "null"},
                                           NumberRow{std::numeric_limits<double>::infinity(), "null"},
                                           NumberRow{-std::numeric_limits<double>::infinity(), "null"}));

// Elements are joined by bare commas with the same per-number layout, so null and exponent forms
// appear unchanged inside the brackets.
TEST(JsonWriter, ArraysWithoutBlanks) {
    const double a[] = {1, 0.5, -2};
    EXPECT_EQ(verodavi::json::write_array(a), "[1.0,0.5,-2.0]");
    const double b[] = {0.1, -0.0, 1e16};
    EXPECT_EQ(verodavi::json::write_array(b), "[0.1,-0.0,1e+16]");
    const double c[] = {1e20, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
    EXPECT_EQ(verodavi::json::write_array(c), "[1e+20,null,null]");
}

// Redrawing non-finite patterns keeps every input writable as a number rather than null. Comparing
// bit patterns also tells -0.0 from 0.0, which == would not.
TEST(JsonRoundTrip, EveryFiniteDoubleReadsBackBitExactly) {
    std::mt19937_64 rng(29);
    std::array<double, 4> in{}, out{};
    for (int i = 0; i < 20000; ++i) {
        for (auto &v : in) {
            do v = std::bit_cast<double>(rng());
            while (!std::isfinite(v));
        }
        // The 53 random bits times 2^-1074 stay below 2^-1021. This covers the subnormal range
        // plus the lowest normal binade, where shortest-digit output is hardest.
        if (i % 4 == 1) in[0] = std::ldexp(double(rng() >> 11), -1074);    // subnormals
        // After the shift at most 56 bits remain, so the int64 is never negative. Scaling by 0.001
        // gives values up to about 7e13 with three decimal places.
        if (i % 4 == 2) in[1] = double(std::int64_t(rng() >> 8)) * 0.001;  // ordinary magnitudes
        std::string text = verodavi::json::write_array(in);
        // On failure the error string names the text that could not be read, and the assertion
        // prints it with the input.
        auto r = verodavi::json::read_array(text, out, "a sequence of 4 f64 values");
        ASSERT_TRUE(r.has_value()) << text << ": " << r.error();
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(std::bit_cast<std::uint64_t>(out[k]), std::bit_cast<std::uint64_t>(in[k])) << text;
    }
}

// One accepted input and the three doubles it must yield, compared by bit pattern.
struct ReadOk {
    const char *text;
    std::array<double, 3> want;
};

class JsonReadOk : public ::testing::TestWithParam<ReadOk> {};

// Bit comparison makes the "-0" and "-1e-400" rows check that the sign of zero survives parsing.
TEST_P(JsonReadOk, Values) {
    std::array<double, 3> out{};
    auto r = verodavi::json::read_array(GetParam().text, out, "a sequence of 3 f64 values");
    ASSERT_TRUE(r.has_value()) << r.error();
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(out[k]), std::bit_cast<std::uint64_t>(GetParam().want[k])) << k;
}

// Whitespace of any of the four JSON kinds is allowed around tokens, and exponents take e or E
// with either sign. Underflow rounds to a signed zero instead of failing, and 0e999 is zero rather
// than out of range. Integers wider than 64 bits read as the nearest double, e.g.
// 18446744073709551617 becomes exactly 2^64.
INSTANTIATE_TEST_SUITE_P(
    Table, JsonReadOk,
    ::testing::Values(ReadOk{"[1,2,3]", {1, 2, 3}}, ReadOk{"[ 1 , 2 , 3 ]", {1, 2, 3}},
                      ReadOk{"\n\t[1,\r\n2,3]  \n", {1, 2, 3}}, ReadOk{"[-0,1e2,2E-1]", {-0.0, 100, 0.2}},
                      ReadOk{"[0.0,-0.0,1E+2]", {0, -0.0, 100}}, ReadOk{"[1e-400,-1e-400,0e999]", {0, -0.0, 0}},
                      ReadOk{"[123456789012345678901234567890,18446744073709551617,-9223372036854775809]",
                             {1.2345678901234568e29, 18446744073709551616.0, -9223372036854775808.0}},
                      ReadOk{"[2.2250738585072011e-308,4.9e-324,1.7976931348623157e308]",
                             {2.2250738585072011e-308, 4.9e-324, 1.7976931348623157e308}}));

struct ReadErr {
    const char *text;
    const char *message;
};

class JsonReadErr : public ::testing::TestWithParam<ReadErr> {};

// The message includes the position, so both the wording and the reported line and column must
// match.
TEST_P(JsonReadErr, Message) {
    std::array<double, 3> out{};
    auto r = verodavi::json::read_array(GetParam().text, out, "a sequence of 3 f64 values");
    ASSERT_FALSE(r.has_value()) << GetParam().text;
    EXPECT_EQ(r.error(), GetParam().message) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, JsonReadErr,
    ::testing::Values(
        ReadErr{"[1,2]", "invalid length 2, expected a sequence of 3 f64 values at line 1 column 5"},
        ReadErr{"[ ]", "invalid length 0, expected a sequence of 3 f64 values at line 1 column 3"},
        ReadErr{"\n\n  [1,2]", "invalid length 2, expected a sequence of 3 f64 values at line 3 column 7"},
        ReadErr{"[1,2,3,4]", "trailing characters at line 1 column 8"},
        ReadErr{"[1,2,3] x", "trailing characters at line 1 column 9"},
        ReadErr{"[1,2,3]\n\nx", "trailing characters at line 3 column 1"},
        ReadErr{"[1,2,3],", "trailing characters at line 1 column 8"},
        ReadErr{"[1,2,3", "EOF while parsing a list at line 1 column 6"},
        ReadErr{"[1,2,3,", "trailing characters at line 1 column 7"},
        ReadErr{"[1,2,", "EOF while parsing a value at line 1 column 5"},
        ReadErr{"[", "EOF while parsing a list at line 1 column 1"},
        ReadErr{"", "EOF while parsing a value at line 1 column 0"},
        ReadErr{"   ", "EOF while parsing a value at line 1 column 3"},
        ReadErr{"{}", "invalid type: map, expected a sequence of 3 f64 values at line 1 column 0"},
        ReadErr{"null", "invalid type: null, expected a sequence of 3 f64 values at line 1 column 4"},
        ReadErr{"true", "invalid type: boolean `true`, expected a sequence of 3 f64 values at line 1 column 4"},
        ReadErr{"false", "invalid type: boolean `false`, expected a sequence of 3 f64 values at line 1 column 5"},
        ReadErr{"5", "invalid type: integer `5`, expected a sequence of 3 f64 values at line 1 column 1"},
        ReadErr{"-5", "invalid type: integer `-5`, expected a sequence of 3 f64 values at line 1 column 2"},
        ReadErr{"-5.5", "invalid type: floating point `-5.5`, expected a sequence of 3 f64 values at line 1 column 4"},
        ReadErr{"1e16", "invalid type: floating point `1e16`, expected a sequence of 3 f64 values at line 1 column 4"},
        ReadErr{"\"ab\"", "invalid type: string \"ab\", expected a sequence of 3 f64 values at line 1 column 4"},
        ReadErr{"x", "expected value at line 1 column 1"},
        ReadErr{"[null,2,3]", "invalid type: null, expected f64 at line 1 column 5"},
        ReadErr{"[1,\"a\",3]", "invalid type: string \"a\", expected f64 at line 1 column 6"},
        ReadErr{"[1,true,3]", "invalid type: boolean `true`, expected f64 at line 1 column 7"},
        ReadErr{"[[1],2,3]", "invalid type: sequence, expected f64 at line 1 column 1"},
        ReadErr{"[{},2,3]", "invalid type: map, expected f64 at line 1 column 1"},
        ReadErr{"[1 2 3]", "expected `,` or `]` at line 1 column 4"},
        ReadErr{"[,1,2]", "expected value at line 1 column 2"}, ReadErr{"[1,,3]", "expected value at line 1 column 4"},
        ReadErr{"[1,2,]", "trailing comma at line 1 column 6"},
        ReadErr{"[1,2,3,]", "trailing comma at line 1 column 8"},
        ReadErr{"[01,2,3]", "invalid number at line 1 column 3"},
        ReadErr{"[1.,2,3]", "invalid number at line 1 column 4"},
        ReadErr{"[1.", "EOF while parsing a value at line 1 column 3"},
        ReadErr{"[1e,2,3]", "invalid number at line 1 column 4"},
        ReadErr{"[1e", "EOF while parsing a value at line 1 column 3"},
        ReadErr{"[-,2,3]", "invalid number at line 1 column 3"},
        ReadErr{"[+1,2,3]", "expected value at line 1 column 2"},
        ReadErr{"[.5,2,3]", "expected value at line 1 column 2"},
        ReadErr{"[1e400,2,3]", "number out of range at line 1 column 6"},
        ReadErr{"[-1e99999999999999999999,2,3]", "number out of range at line 1 column 24"},
        ReadErr{"[NaN,2,3]", "expected value at line 1 column 2"},
        ReadErr{"[nul", "EOF while parsing a value at line 1 column 4"},
        ReadErr{"[nulx]", "expected ident at line 1 column 5"},
        ReadErr{"[\"a\\qb\"]", "invalid escape at line 1 column 5"},
        ReadErr{"[\"a\\u00e9\\n\\u0001\\ud83d\\ude00\",1,2]",
                "invalid type: string \"a\xc3\xa9\\n\\u{1}\xf0\x9f\x98\x80\", expected f64 at line 1 column 30"},
        ReadErr{"[\"\\ud800\"]", "unexpected end of hex escape at line 1 column 9"},
        ReadErr{"[\"\\udc00\"]", "lone leading surrogate in hex escape at line 1 column 8"},
        ReadErr{"[\"\\u12x4\"]", "invalid escape at line 1 column 8"},
        ReadErr{"[\"\\u12", "EOF while parsing a string at line 1 column 6"},
        ReadErr{"[\"\x01\"]", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        ReadErr{"[\"abc", "EOF while parsing a string at line 1 column 5"}));

// With four values wanted and three given, the length error is raised at column 7, just past the
// closing bracket, and quotes the caller's description.
TEST(JsonReader, ExpectingNamesTheWholeValue) {
    std::array<double, 4> out{};
    auto r = verodavi::json::read_array("[0,0,0]", out, "a sequence of 4 f64 values");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "invalid length 3, expected a sequence of 4 f64 values at line 1 column 7");
}

}  // namespace

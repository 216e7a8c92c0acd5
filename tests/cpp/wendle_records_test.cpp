// What the curve records give besides evaluation: their serialized forms, the motions, box and
// comparison of a curve's stored points, the polyline's segments and the interval's operations.
#include <wendle/bezier.hpp>
#include <wendle/control_points.hpp>
#include <wendle/curve.hpp>
#include <wendle/polyline.hpp>
#include <wendle/serde.hpp>
#include <wendle/spline.hpp>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "wendle_oracle.hpp"

namespace {

using namespace curve_oracle;
using linal::Affine3;
using linal::Mat3;
using linal::Quat;
using wendle::Interval;
using wendle::Nearest;

// Tests compare floats by their bit patterns, so -0 and +0 differ and a NaN equals a NaN with the
// same bits, which value comparison cannot show.
std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// Both comparisons are false for NaN, so a NaN input comes back unchanged.
float clamp01(float x) { return x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : x; }

::testing::AssertionResult same_bits(const std::vector<Vec3> &got, const std::vector<Vec3> &want) {
    // The size check comes first so the loop may index both vectors; on a mismatch the message
    // names the first differing point and coordinate, and EXPECT_TRUE prints it.
    if (got.size() != want.size()) return ::testing::AssertionFailure() << got.size() << " points, not " << want.size();
    for (std::size_t i = 0; i < got.size(); ++i)
        for (std::size_t k = 0; k < 3; ++k)
            if (bits(got[i][k]) != bits(want[i][k]))
                return ::testing::AssertionFailure()
                       << "point " << i << " coordinate " << k << ": " << got[i][k] << " != " << want[i][k];
    return ::testing::AssertionSuccess();
}

template <class C>
std::vector<Vec3> points_of(const C &c) {
    // Copies through iterators, so the same helper serves a Bezier's fixed array and the vectors
    // of Spline and Polyline.
    return {c.points.begin(), c.points.end()};
}

// ---- serialized forms ----------------------------------------------------------------------------

// PROTO 3, EMPTY_DICT, MARK, BINUNICODE "points", EMPTY_LIST.
const std::vector<std::uint8_t> points_head = {0x80, 0x03, 0x7D, 0x28, 0x58, 0x06, 0x00, 0x00,
                                               0x00, 'p',  'o',  'i',  'n',  't',  's',  0x5D};

template <class T>
void expect_round_trip(const T &value) {
    // The check compares the rewritten bytes with the first bytes rather than the values, so
    // records holding NaN still pass.
    const pickle::Bytes state = wendle::to_state(value);
    const auto back = wendle::from_state<T>(state);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(wendle::to_state(*back), state);
}

TEST(CurveState, SizesAndLayoutOfEveryRecord) {
    // Each size pins the exact encoding of one record; a change of layout in the writer shows up
    // here first.
    EXPECT_EQ(wendle::to_state(Interval{0, 1}).size(), 40u);
    EXPECT_EQ(wendle::to_state(Nearest{0.5f, {1, 2, 3}, 4}).size(), 81u);
    EXPECT_EQ(wendle::to_state(Bezier<3>{}).size(), 107u);
    const pickle::Bytes cubic = wendle::to_state(Bezier<4>{{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}}});
    EXPECT_EQ(cubic.size(), 136u);
    // The cubic's bytes must start with the fixed prefix, so the points field is written first in
    // a dict.
    EXPECT_TRUE(std::equal(points_head.begin(), points_head.end(), cubic.begin()));
    // Polyline and Spline have the same empty size, which is what lets the reader accept one's
    // state as the other.
    EXPECT_EQ(wendle::to_state(Polyline{}).size(), 18u);
    EXPECT_EQ(wendle::to_state(Spline{}).size(), 18u);
    // A MARK opens the list, an APPENDS and a new MARK follow every 1000 points, an APPENDS ends it.
    for (std::size_t n : {1u, 2u, 999u, 1000u, 1001u, 2000u, 2500u}) {
        // Each of the n points is the same value, so the size depends on n alone.
        const Polyline p{std::vector<Vec3>(n, Vec3{1, 2, 3})};
        const std::size_t batches = n / 1000 + 1;
        // For n = 999 this is 18 + 28971 + 2; for n = 1000 batches is 2, giving 18 + 29000 + 4. At
        // n = 0 the formula would give 20 while the empty polyline is 18 bytes, so 0 is checked
        // only above.
        EXPECT_EQ(wendle::to_state(p).size(), 18 + 29 * n + 2 * batches) << n;
        expect_round_trip(p);
    }
}

TEST(CurveState, KeepsEveryBit) {
    // A fixed bit pattern built from an integer, so the test can demand these exact bits after a
    // round trip.
    const float payload = std::bit_cast<float>(0xFFC12345u);
    // Signed zero, infinities, the smallest subnormal and the largest finite float must all keep
    // their bits through the writer and the reader.
    const std::vector<Vec3> odd = {{-0.0f, INF, -INF}, {payload, 1e-45f, 3.4028235e38f}, {0.1f, -0.0f, NaN}};
    const auto spline = wendle::from_state<Spline>(wendle::to_state(Spline{odd}));
    ASSERT_TRUE(spline);
    EXPECT_TRUE(same_bits(spline->points, odd));
    const auto bezier = wendle::from_state<Bezier<3>>(wendle::to_state(Bezier<3>{{odd[0], odd[1], odd[2]}}));
    ASSERT_TRUE(bezier);
    EXPECT_TRUE(same_bits(points_of(*bezier), odd));
    // Interval and Nearest are compared by their rewritten bytes, because NaN fields make value
    // equality useless.
    expect_round_trip(Interval{-INF, payload});
    expect_round_trip(Nearest{NaN, {-0.0f, 1, 2}, INF});
}

// The readers take a dict by field name or a sequence of the fields, and say what they wanted.
TEST(CurveState, ReadingAcrossKindsAndItsErrors) {
    const pickle::Bytes cubic = wendle::to_state(Bezier<4>{{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}}});
    // A cubic's state read as a quadratic succeeds and keeps the first three points; the fourth is
    // dropped.
    const auto quadratic = wendle::from_state<Bezier<3>>(cubic);
    ASSERT_TRUE(quadratic);
    EXPECT_TRUE(same_bits(points_of(*quadratic), {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}));
    // The other way fails: three stored points cannot fill four, and the message gives both
    // lengths.
    const auto short_cubic = wendle::from_state<Bezier<4>>(wendle::to_state(*quadratic));
    ASSERT_FALSE(short_cubic);
    EXPECT_EQ(short_cubic.error().message(), "decoding error: invalid length 3, expected an array of length 4");

    const Polyline line{{{1, 2, 3}, {4, 5, 6}}};
    // A polyline's state reads as a spline and back with every bit kept, since both store only a
    // points list.
    const auto spline = wendle::from_state<Spline>(wendle::to_state(line));
    ASSERT_TRUE(spline);
    EXPECT_TRUE(same_bits(spline->points, line.points));
    const auto back = wendle::from_state<Polyline>(wendle::to_state(*spline));
    ASSERT_TRUE(back);
    EXPECT_TRUE(same_bits(back->points, line.points));
}

// Hand-made protocol-3 streams: each is one value, the reader's answer or message.
struct Stream {
    const char *what;
    std::vector<std::uint8_t> bytes;
};

// The left operand is taken by value, so chained + builds a fresh vector left to right without
// changing the named fragments.
std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a, const std::vector<std::uint8_t> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
std::vector<std::uint8_t> key(const std::string &name) {
    // Only the low byte of the name's length is written, followed by three zero bytes, so names
    // must be shorter than 256 bytes.
    std::vector<std::uint8_t> out = {0x58, static_cast<std::uint8_t>(name.size()), 0, 0, 0};
    out.insert(out.end(), name.begin(), name.end());
    return out;
}
std::vector<std::uint8_t> binfloat(double v) {
    // The opcode byte is followed by the double's eight bytes, most significant first, as the loop
    // from i = 7 down to 0 emits them.
    std::vector<std::uint8_t> out = {0x47};
    const auto b = std::bit_cast<std::uint64_t>(v);
    for (int i = 7; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(b >> (8 * i)));
    return out;
}
// Every stream below starts with head and ends with setitems_stop (for dicts) or its own closer;
// the pieces are joined with operator+.
const std::vector<std::uint8_t> head = {0x80, 0x03}, dict = {0x7D, 0x28}, setitems_stop = {0x75, 0x2E};
// Three numbers 1, 2, 3 in a framed group; used as a point value, and as a wrong type where a list
// is wanted.
const std::vector<std::uint8_t> vec3 =
    std::vector<std::uint8_t>{0x28} + binfloat(1) + binfloat(2) + binfloat(3) + std::vector<std::uint8_t>{0x74};

template <class T>
std::string message_of(const std::vector<std::uint8_t> &bytes) {
    // Success maps to "ok", so each case compares a single string whether it passes or fails.
    const auto r = wendle::from_state<T>(bytes);
    return r ? "ok" : r.error().message();
}

TEST(CurveState, DecodingErrors) {
    const std::vector<std::uint8_t> empty_list = {0x5D};
    // {"points": []} with `points` twice, without it, with an extra key.
    EXPECT_EQ(
        message_of<Polyline>(head + dict + key("points") + empty_list + key("points") + empty_list + setitems_stop),
        "decoding error: duplicate field `points`");
    EXPECT_EQ(message_of<Spline>(head + dict + key("pts") + empty_list + setitems_stop),
              "decoding error: missing field `points`");
    // An unknown key is skipped even when it comes before points, so the record still reads.
    EXPECT_EQ(message_of<Spline>(head + dict + key("extra") + binfloat(1) + key("points") + empty_list + setitems_stop),
              "ok");
    // A Nearest without t and dist_sq names the first missing field in declared order.
    EXPECT_EQ(message_of<Nearest>(head + dict + key("point") + vec3 + setitems_stop),
              "decoding error: missing field `t`");
    // Sequence forms: [0.0, 1.0] is an Interval, [0.0] is too short.
    const auto interval = wendle::from_state<Interval>(head + std::vector<std::uint8_t>{0x5D, 0x28} + binfloat(0) +
                                                       binfloat(1) + std::vector<std::uint8_t>{0x65, 0x2E});
    // The interval is written as a list, not a dict: the reader takes the fields by position.
    ASSERT_TRUE(interval);
    EXPECT_EQ(interval->min, 0.0f);
    EXPECT_EQ(interval->max, 1.0f);
    EXPECT_EQ(message_of<Interval>(head + std::vector<std::uint8_t>{0x5D, 0x28} + binfloat(0) +
                                   std::vector<std::uint8_t>{0x65, 0x2E}),
              "decoding error: invalid length 1, expected struct Interval with 2 elements");
    // An empty sequence fails for Bezier, whose record counts as one element, the points field.
    EXPECT_EQ(message_of<Bezier<4>>(head + std::vector<std::uint8_t>{0x5D, 0x2E}),
              "decoding error: invalid length 0, expected struct Bezier with 1 element");
    // Anything else is the wrong type for the record.
    EXPECT_EQ(message_of<Spline>(head + binfloat(1) + std::vector<std::uint8_t>{0x2E}),
              "decoding error: invalid type: floating point `1.0`, expected struct Spline");
    // Only the first 29 characters are compared: "decoding error: " is 16 and "invalid type:" is
    // 13. Text after them is left free.
    EXPECT_EQ(message_of<Polyline>(head + dict + key("points") + vec3 + setitems_stop).substr(0, 29),
              "decoding error: invalid type:");
    // A point that is not three numbers.
    EXPECT_EQ(message_of<Spline>(head + dict + key("points") + std::vector<std::uint8_t>{0x5D, 0x28, 0x28} +
                                 binfloat(1) + std::vector<std::uint8_t>{0x74, 0x65} + setitems_stop),
              "decoding error: invalid length 1, expected a sequence of 3 f32 values");
}

// ---- the Bezier scheme, lane by lane ----------------------------------------------------------------

// The scheme written out per coordinate, in scalars: each level's point k is s*p(k) + t*p(k+1).
template <std::size_t M>
std::vector<std::array<float, M>> scalar_levels(const std::array<float, M> &p, float t) {
    // Example with M = 3, p = {0, 1, 2} and t = 0.5: level 1 is {0.5, 1.5, 2}, level 2 is {1, 1.5,
    // 2}, so the point is 1.
    const float s = 1.0f - t;
    std::vector<std::array<float, M>> levels{p};
    for (std::size_t level = 1; level < M; ++level) {
        // Each level starts as a copy of the previous one; only its first M − level entries are
        // rewritten, and the rest stay as copied.
        std::array<float, M> next = levels.back();
        for (std::size_t k = 0; k + level < M; ++k) next[k] = s * levels.back()[k] + t * levels.back()[k + 1];
        levels.push_back(next);
    }
    return levels;
}

template <std::size_t N>
void expect_scheme_bits(const Bezier<N> &b, float t) {
    // d is the degree, one less than the count of points.
    constexpr std::size_t d = N - 1;
    Vec3 point, velocity, acceleration;
    std::vector<Vec3> left(N), right(N);
    for (std::size_t c = 0; c < 3; ++c) {
        std::array<float, N> p;
        std::array<float, N - 1> h;
        std::array<float, N - 2> a;
        for (std::size_t k = 0; k < N; ++k) p[k] = b.points[k][c];
        // The velocity's control points are the differences scaled by d, in this order of
        // operations, because the comparison is bitwise.
        for (std::size_t k = 0; k + 1 < N; ++k) h[k] = (p[k + 1] - p[k]) * float(d);
        // The grouping (p0 − 2p1) + p2 fixes the rounding; for N = 3 there is one such point, so
        // the acceleration is constant.
        for (std::size_t k = 0; k + 2 < N; ++k) a[k] = ((p[k] - 2.0f * p[k + 1]) + p[k + 2]) * float(d * (d - 1));
        const auto levels = scalar_levels(p, t);
        point[c] = levels.back()[0];
        velocity[c] = scalar_levels(h, t).back()[0];
        acceleration[c] = scalar_levels(a, t).back()[0];
        // The left half takes the first entry of each level; the right half takes each level's
        // last meaningful entry in reverse. For N = 3, right[2] is p[2] and right[0] is the curve
        // point.
        for (std::size_t l = 0; l < N; ++l) left[l][c] = levels[l][0], right[N - 1 - l][c] = levels[l][N - 1 - l];
    }
    // Bit equality holds only if the library does the same operations in the same order as the
    // scalar scheme.
    EXPECT_TRUE(same_bits({b.point(t), b.velocity(t), b.acceleration(t)}, {point, velocity, acceleration})) << t;
    const auto [l, r] = b.split(t);
    EXPECT_TRUE(same_bits(points_of(l), left)) << t;
    EXPECT_TRUE(same_bits(points_of(r), right)) << t;
}

// The evaluation works on x, y and z at once; every coordinate must come out as the scalar scheme
// gives it, non-finite values and extrapolated parameters included.
TEST(BezierScheme, EveryCoordinateAsTheScalarScheme) {
    // A fixed seed makes every failing case reproducible.
    Rng r(21);
    const float odd[] = {NaN, INF, -INF, -0.0f, 1e-45f, 3.4028235e38f, -1e30f};
    for (int i = 0; i < 2000; ++i) {
        Bezier<3> q = r.bezier<3>(5.0f);
        Bezier<4> c = r.bezier<4>(5.0f);
        // One iteration in ten plants a non-finite or extreme value in the cubic, and the next one
        // does the same in the quadratic.
        if (i % 10 == 0) c.points[r.eng() % 4][r.eng() % 3] = odd[r.eng() % std::size(odd)];
        if (i % 10 == 1) q.points[r.eng() % 3][r.eng() % 3] = odd[r.eng() % std::size(odd)];
        // One iteration in seven takes t from [-3, 3], outside the curve's range.
        const float t = i % 7 == 0 ? r.uniform(-3, 3) : r.uniform(0, 1);
        expect_scheme_bits(q, t);
        expect_scheme_bits(c, t);
        // A piece is the left half at u of the right half at lo.
        const float lo = r.uniform(0, 0.9f), hi = r.uniform(lo, 1);
        const Bezier<4> tail = c.split(lo).second;
        // u maps hi into the tail's own parameter: lo = 0.5 and hi = 0.75 give u = 0.5. clamp01
        // stops rounding from pushing u past 1.
        const float u = clamp01((hi - lo) / (1.0f - lo));
        EXPECT_TRUE(same_bits(points_of(c.subcurve(lo, hi)), points_of(tail.split(u).first)));
    }
    // Non-finite and huge parameters must still follow the scalar scheme bit for bit.
    for (float t : {NaN, INF, -INF, 1e30f})
        expect_scheme_bits(Bezier<4>{{{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {1, 0, 1}}}}, t);
}

// ---- motions ---------------------------------------------------------------------------------------

// The motions against the double-precision map of each point: within a few single-precision
// roundings of it (each product and sum is rounded on its own).
template <class C>
class Motion : public ::testing::Test {};
// Every test in this suite runs once for each type in CurveTypes.
TYPED_TEST_SUITE(Motion, CurveTypes);

TYPED_TEST(Motion, EveryStoredPointIsMapped) {
    Rng r(7);
    for (int i = 0; i < 200; ++i) {
        const TypeParam c = r.curve<TypeParam>(0);
        const float factor = r.uniform(-3, 3);
        const Vec3 offset = r.point(5);
        // The four components are drawn independently, so the quaternion is generally not of unit
        // length.
        const Quat q{r.uniform(-1, 1), r.uniform(-1, 1), r.uniform(-1, 1), r.uniform(-1, 1)};
        const Mat3 m = Mat3::from_quat(q);
        const Affine3 a{m, offset};
        const TypeParam s = wendle::scaled(c, factor), t = wendle::translated(c, offset),
                        rq = wendle::rotated_quat(c, q), rm = wendle::rotated_mat(c, m), tr = wendle::transformed(c, a);
        // A motion keeps the count of stored points, which the index loop below relies on.
        ASSERT_EQ(s.points.size(), c.points.size());
        // The quaternion's own matrix, in double precision and without normalising.
        const double x = q.x, y = q.y, z = q.z, w = q.w;
        // cx, cy and cz are the images of the x, y and z axes; without normalising they also scale
        // by the squared length.
        const D3 cx{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)};
        const D3 cy{2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)};
        const D3 cz{2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)};
        for (std::size_t k = 0; k < c.points.size(); ++k) {
            const D3 p = widen(c.points[k]);
            const D3 turned = cx * p.x + cy * p.y + cz * p.z;
            // The tolerance grows with the point's size, since rounding error scales with the
            // magnitudes involved.
            const double scale = 1 + curve_oracle::norm(p) * 4;
            // Scaling and translating are one float operation per coordinate, so they are checked
            // exactly, one coordinate each.
            EXPECT_EQ(bits(s.points[k].y), bits(c.points[k].y * factor));
            EXPECT_EQ(bits(t.points[k].z), bits(c.points[k].z + offset.z));
            EXPECT_LE(curve_oracle::norm(widen(rq.points[k]) - turned), 1e-5 * scale);
            // The matrix built from the quaternion gives the same bits as rotating by the
            // quaternion directly.
            EXPECT_TRUE(same_bits({rm.points[k]}, {rq.points[k]}));
            // The added offset contributes its own rounding, hence the extra slack in the bound.
            EXPECT_LE(curve_oracle::norm(widen(tr.points[k]) - (turned + widen(offset))), 1e-5 * (scale + 5));
        }
    }
}

TEST(Motions, QuaternionsAreNotNormalised) {
    const Polyline p{{{1, -2, 3}, {-0.0f, -0.0f, -0.0f}}};
    // (0, 0, 0, w) is the identity matrix for every w, 0 included; -0 coordinates become +0.
    for (float w : {2.0f, 0.0f, 1.0f}) {
        const Polyline q = wendle::rotated_quat(p, Quat{0, 0, 0, w});
        EXPECT_TRUE(same_bits(q.points, {{1, -2, 3}, {0, 0, 0}}));
    }
    // A quarter turn about z, and twice that length: the unnormalised matrix also scales.
    const float h = std::sqrt(0.5f);
    const Polyline x{{{1, 0, 0}}};
    // With z = w = h, 1 − 2h² is about 0 and 2h² about 1, so x turns onto y.
    const Vec3 turned = wendle::rotated_quat(x, Quat{0, 0, h, h}).points[0];
    EXPECT_NEAR(turned.x, 0, 1e-7);
    EXPECT_NEAR(turned.y, 1, 1e-7);
    // Doubling z and w makes each square 2, so x′ = 1 − 2·2 = −3 and y′ = 2·2 = 4.
    const Vec3 long_turn = wendle::rotated_quat(x, Quat{0, 0, 2 * h, 2 * h}).points[0];
    EXPECT_NEAR(long_turn.x, -3, 1e-6);  // 1 - (yy + zz) with zz = 4
    EXPECT_NEAR(long_turn.y, 4, 1e-6);   // xy + wz
    // A matrix is applied as given, so it may scale.
    const Bezier<3> b{{{{1, 2, 3}, {4, 5, 6}, {-7, 8, -9}}}};
    const Bezier<3> doubled = wendle::rotated_mat(b, Mat3{{2, 0, 0}, {0, 2, 0}, {0, 0, 2}});
    EXPECT_TRUE(same_bits(points_of(doubled), points_of(wendle::scaled(b, 2.0f))));
    // scaled(0) keeps the sign of each coordinate's zero.
    EXPECT_TRUE(same_bits(points_of(wendle::scaled(b, 0.0f)), {{0, 0, 0}, {0, 0, 0}, {-0.0f, 0, -0.0f}}));
}

// ---- bounds ----------------------------------------------------------------------------------------

TEST(Bounds, OfTheStoredPoints) {
    const Bezier<4> c{{{{0, 0, 0}, {1, 2, 0}, {2, -1, 0}, {3, 0, 0}}}};
    const wendle::Box b = wendle::bounds(c);
    // The box is that of the control points, so it reaches y = 2 and y = −1 even though the curve
    // itself stays inside.
    EXPECT_TRUE(same_bits({b.lo, b.hi}, {{0, -1, 0}, {3, 2, 0}}));
    // No points: an inside-out box.
    const wendle::Box none = wendle::bounds(Spline{});
    // With no points, lo is +INF and hi is −INF in every coordinate.
    EXPECT_TRUE(same_bits({none.lo, none.hi}, {{INF, INF, INF}, {-INF, -INF, -INF}}));
    // A NaN coordinate takes the running value's place until the next point replaces it.
    const wendle::Box nan_mid = wendle::bounds(Polyline{{{5, 0, 0}, {NaN, 0, 0}, {7, 0, 0}}});
    // Trace: after 5 both bounds are 5, after NaN both are NaN, and after 7 both become 7; the
    // earlier 5 is lost.
    EXPECT_EQ(nan_mid.lo.x, 7);
    EXPECT_EQ(nan_mid.hi.x, 7);
    const wendle::Box nan_first = wendle::bounds(Bezier<3>{{{{NaN, 1, 1}, {2, 3, 4}, {1, 5, 0}}}});
    // The NaN start is replaced by 2 at the second point; the third point's 1 then lowers lo to 1.
    EXPECT_EQ(nan_first.lo.x, 1);
    EXPECT_EQ(nan_first.hi.x, 2);
    EXPECT_TRUE(same_bits({nan_first.lo, nan_first.hi}, {{1, 1, 0}, {2, 5, 4}}));
}

// A Bezier curve and a polyline lie in the box of their points; the box is the least such.
TYPED_TEST(Motion, TheBoxHoldsTheStoredPoints) {
    Rng r(11);
    for (int i = 0; i < 100; ++i) {
        const TypeParam c = r.curve<TypeParam>(0);
        const wendle::Box b = wendle::bounds(c);
        for (const Vec3 &p : c.points)
            for (std::size_t k = 0; k < 3; ++k) {
                // Every stored coordinate lies within the box, inclusive at both ends.
                EXPECT_LE(b.lo[k], p[k]);
                EXPECT_GE(b.hi[k], p[k]);
            }
        for (std::size_t k = 0; k < 3 && !c.points.empty(); ++k) {
            bool lo_taken = false, hi_taken = false;
            // Least box: each bound must equal some point's coordinate. Empty curves are skipped,
            // since their bounds are infinite.
            for (const Vec3 &p : c.points) lo_taken |= p[k] == b.lo[k], hi_taken |= p[k] == b.hi[k];
            EXPECT_TRUE(lo_taken && hi_taken);
        }
        // Splines are left out of the sampled check; only the stored-point checks above apply to
        // them.
        if constexpr (!std::is_same_v<TypeParam, Spline>)
            for (int j = 0; j <= 50; ++j) {
                // 51 samples at steps of 1/50, with 1e-5 slack for rounding in the evaluation.
                const Vec3 p = c.point(j / 50.0f);
                for (std::size_t k = 0; k < 3 && !c.points.empty(); ++k) {
                    EXPECT_LE(b.lo[k], p[k] + 1e-5f);
                    EXPECT_GE(b.hi[k], p[k] - 1e-5f);
                }
            }
    }
}

// ---- comparison, segments, intervals ----------------------------------------------------------------

TEST(Compare, PointByPoint) {
    const std::vector<Vec3> a = {{0, 0, 0}, {1, 2, 3}}, b = {{0, 0, 0.5f}, {1, 2, 3}};
    EXPECT_TRUE(wendle::abs_diff_eq(a, a, 0.0f));
    // The tolerance is inclusive: a difference of exactly 0.5 passes at 0.5 but not at 0.49.
    EXPECT_TRUE(wendle::abs_diff_eq(a, b, 0.5f));
    EXPECT_FALSE(wendle::abs_diff_eq(a, b, 0.49f));
    // Lists of different lengths never match, whatever the tolerance.
    EXPECT_FALSE(wendle::abs_diff_eq(a, std::vector<Vec3>{a[0]}, 10.0f));
    const std::vector<Vec3> none;
    // Empty lists match under any tolerance, even negative or NaN, since no coordinate is
    // compared.
    EXPECT_TRUE(wendle::abs_diff_eq(none, none, -1.0f));
    EXPECT_TRUE(wendle::abs_diff_eq(none, none, NaN));
    EXPECT_FALSE(wendle::abs_diff_eq(a, a, -1.0f));
    EXPECT_FALSE(wendle::abs_diff_eq(a, a, NaN));
    const std::vector<Vec3> nan = {{NaN, 0, 0}};
    // A NaN coordinate fails even against an infinite tolerance.
    EXPECT_FALSE(wendle::abs_diff_eq(nan, nan, INF));
}

TEST(Segments, OfAPolyline) {
    const Polyline p{{{0, 0, 0}, {1, 0, 0}, {1, 10, 0}}};
    // n points give n − 1 segments over consecutive pairs, so each inner point ends one segment
    // and starts the next.
    const std::vector<wendle::LineSegment> s = p.segments();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_TRUE(same_bits({s[0].start, s[0].end, s[1].start, s[1].end}, {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 10, 0}}));
    // One point or none gives no segments.
    EXPECT_TRUE((Polyline{{{1, 2, 3}}}.segments().empty()));
    EXPECT_TRUE(Polyline{}.segments().empty());
}

TEST(IntervalOps, Table) {
    const Interval unit = Interval::unit(), all = Interval::all(), reversed{2, 1};
    EXPECT_EQ(wendle::span(unit), 1);
    // span is max − min, so a reversed interval gives a negative span, and the unbounded one gives
    // INF − (−INF) = INF.
    EXPECT_EQ(wendle::span(reversed), -1);
    EXPECT_EQ(wendle::span(all), INF);
    EXPECT_EQ(wendle::lerp(reversed, 0.5f), 1.5f);
    EXPECT_EQ(wendle::lerp(Interval{1, 3}, 2.0f), 5);  // not clamped
    EXPECT_TRUE(std::isnan(wendle::lerp(all, 0.5f)));
    EXPECT_EQ(wendle::clamp(unit, 2.0f), 1);
    EXPECT_EQ(wendle::clamp(unit, -1.0f), 0);
    EXPECT_EQ(bits(wendle::clamp(unit, -0.0f)), bits(-0.0f));
    EXPECT_TRUE(std::isnan(wendle::clamp(unit, NaN)));
    // The plain rule on bounds it was not made for: below min first.
    EXPECT_EQ(wendle::clamp(reversed, 0.0f), 2);
    EXPECT_EQ(wendle::clamp(reversed, 1.5f), 2);
    EXPECT_EQ(wendle::clamp(reversed, 3.0f), 1);
    // Comparisons with a NaN bound are false, so that side never clamps: 0.5 passes through, and 5
    // is still caught by max = 1.
    EXPECT_EQ(wendle::clamp(Interval{NaN, 1}, 0.5f), 0.5f);
    EXPECT_EQ(wendle::clamp(Interval{NaN, 1}, 5.0f), 1);
    EXPECT_EQ(wendle::clamp(Interval{0, NaN}, 5.0f), 5);
    EXPECT_TRUE(wendle::contains(unit, 1.0f) && wendle::contains(unit, 0.0f));
    // contains is inclusive at both ends, false for NaN, and false for every value of a reversed
    // interval.
    EXPECT_FALSE(wendle::contains(unit, NaN) || wendle::contains(reversed, 1.5f));
    EXPECT_TRUE(wendle::contains(all, 1e38f));
    EXPECT_TRUE(wendle::is_finite(unit));
    // is_finite is false when either bound is infinite or NaN.
    EXPECT_FALSE(wendle::is_finite(all) || wendle::is_finite(Interval{0, NaN}));
    EXPECT_TRUE(wendle::abs_diff_eq(unit, Interval{0.25f, 1}, 0.25f));
    EXPECT_FALSE(wendle::abs_diff_eq(unit, Interval{0.25f, 1}, 0.2f));
    EXPECT_FALSE(wendle::abs_diff_eq(all, all, INF));  // inf - inf is NaN
    const Nearest n{0.5f, {1, 2, 3}, 4};
    // Nearest is compared field by field under one tolerance, and a NaN field fails even at INF.
    EXPECT_TRUE(wendle::abs_diff_eq(n, Nearest{0.5f, {1, 2, 3.5f}, 4}, 0.5f));
    EXPECT_FALSE(wendle::abs_diff_eq(n, Nearest{0.5f, {1, 2, 3.5f}, 4}, 0.25f));
    EXPECT_FALSE(wendle::abs_diff_eq(n, Nearest{0.5f, {1, 2, 3}, NaN}, INF));
}

}  // namespace

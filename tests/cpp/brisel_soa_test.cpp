// Sphere sets: growth, spare slots, the 8-wide test against brute force, rotation, comparison.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "brisel/soa.hpp"

using brisel::SpheresSoA;

namespace {

// Tests for SpheresSoA, a set of spheres kept as four float lanes with a len and a cap that stays
// a multiple of 16. They cover growth, spare slots, the 8-wide collision query, append, clear,
// loading from raw lanes, quaternion rotation and approximate comparison. The 8-wide query is
// checked against a double-precision brute force and against a scalar formula for each kernel.
// WrittenRule models the growth rule in one flat buffer, and random sequences of operations
// compare its lanes with the real set's bit for bit. Comparisons go through bit patterns so that
// NaNs and signed zeros must match exactly.
constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();

// Comparing bit patterns makes NaN equal to a NaN with the same bits and tells 0.0f from -0.0f,
// which == on floats cannot do.
std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// The four lanes one after the other, as bit patterns: everything the serialized form shows but len.
std::vector<std::uint32_t> lane_bits(const SpheresSoA &s) {
    std::vector<std::uint32_t> out;
    for (std::size_t k = 0; k < 4; ++k)
        for (float f : s.lane(k)) out.push_back(bits(f));
    return out;
}

// Every slot past len is spare: centre untouched (0 unless cleared), radius the quiet NaN.
void expect_spares(const SpheresSoA &s) {
    // Spares are checked through the whole padded range, so cap must be a multiple of 16 before
    // the loop means anything.
    ASSERT_EQ(s.cap() % 16, 0u);
    // The exact bit pattern is required, so a NaN with another sign or payload in a spare radius
    // fails here.
    for (std::size_t i = s.len(); i < s.cap(); ++i) EXPECT_EQ(bits(s.r()[i]), 0x7FC00000u) << i;
}

// Held in double so the brute-force distance in gap rounds far less than the float kernel does.
struct Ball {
    double x, y, z, r;
};

// In double precision, away from the boundary (cases within a relative 1e-4 of contact are skipped
// by the caller).
double gap(const Ball &a, const Ball &b) {
    const double d = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
    // fabs makes a negative radius sum count by its magnitude, as the set does; a result at or
    // below zero means touching or overlapping.
    return d - std::fabs(a.r + b.r);
}

TEST(SpheresSoA, FreshAndReservedSetsAreEmpty) {
    // A reservation gives storage but no slots: cap reports only the slots in the lanes, so both
    // sets show cap 0, and even a radius of 1e30 finds nothing.
    for (const SpheresSoA &s : {SpheresSoA{}, SpheresSoA::with_capacity(100)}) {
        EXPECT_EQ(s.cap(), 0u);
        EXPECT_EQ(s.len(), 0u);
        EXPECT_TRUE(lane_bits(s).empty());
        EXPECT_FALSE(s.any_collides_sphere_f32x8(0, 0, 0, 1e30f));
    }
}

TEST(SpheresSoA, PushGrowsBySixteen) {
    SpheresSoA s = SpheresSoA::with_capacity(100);
    // The first push opens a block of 16 slots despite the reservation of 100; slots 1 to 15 get
    // zero centres.
    s.push(1, 2, 3, 4);
    EXPECT_EQ(s.cap(), 16u);
    EXPECT_EQ(s.len(), 1u);
    for (std::size_t i = 1; i < 16; ++i) {
        EXPECT_EQ(s.x()[i], 0.0f);
        EXPECT_EQ(s.y()[i], 0.0f);
        EXPECT_EQ(s.z()[i], 0.0f);
    }
    expect_spares(s);
    // These 16 pushes bring len to 17, one past the first block, so a second block makes cap 32.
    for (int i = 1; i < 17; ++i) s.push(float(i), float(-i), float(2 * i), 0.5f);
    EXPECT_EQ(s.cap(), 32u);
    EXPECT_EQ(s.len(), 17u);
    EXPECT_EQ(s.x()[0], 1.0f);
    EXPECT_EQ(s.r()[0], 4.0f);
    // y[15] comes from the push with i = 15, and z[16] = 2 * 16 from the last push.
    EXPECT_EQ(s.y()[15], -15.0f);
    EXPECT_EQ(s.z()[16], 32.0f);
    expect_spares(s);
}

TEST(SpheresSoA, FromSpheresEqualsPushing) {
    const std::vector<brisel::Sphere> in{{{1, 4, 7}, 0.1f}, {{2, 5, 8}, 0.2f}, {{3, 6, 9}, 0.3f}};
    const SpheresSoA a = SpheresSoA::from_spheres(in);
    SpheresSoA b;
    for (const auto &s : in) b.push(s);
    // Lanes match bit for bit, padding included, so from_spheres lays out slots exactly as
    // repeated push does.
    EXPECT_EQ(lane_bits(a), lane_bits(b));
    EXPECT_EQ(SpheresSoA::from_spheres({}).cap(), 0u);
    EXPECT_EQ(a.sphere(2).center.y, 6.0f);
    EXPECT_EQ(a.sphere(2).radius, 0.3f);
}

TEST(SpheresSoA, TouchingSpheresHitAndNaNQueriesDoNot) {
    SpheresSoA s;
    s.push(0, 0, 0, 1);
    // The centres are 3 apart and the radii sum to 3, so contact counts as a hit; one float
    // further out misses.
    EXPECT_TRUE(s.any_collides_sphere_f32x8(3, 0, 0, 2));
    EXPECT_FALSE(s.any_collides_sphere_f32x8(std::nextafter(3.0f, 4.0f), 0, 0, 2));
    // A NaN radius or coordinate makes the comparison false, so the query never hits.
    EXPECT_FALSE(s.any_collides_sphere_f32x8(0, 0, 0, nan_f));
    EXPECT_FALSE(s.any_collides_sphere_f32x8(nan_f, 0, 0, 1));
    // A negative sum of radii counts by its magnitude.
    EXPECT_TRUE(s.any_collides_sphere_f32x8(3, 0, 0, -4));
    // The padding slots sit at the origin with NaN radius: a query there only finds real spheres.
    SpheresSoA far;
    far.push(100, 0, 0, 1);
    // At the origin, radius 5 would reach the padding slots if their radii were numbers; only the
    // sphere at 100 is real, and it is too far.
    EXPECT_FALSE(far.any_collides_sphere_f32x8(0, 0, 0, 5));
}

TEST(SpheresSoA, EightWideTestEqualsBruteForce) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-10, 10), ur(0, 1.5f);
    for (int round = 0; round < 40; ++round) {
        SpheresSoA s;
        std::vector<Ball> balls;
        // n runs through 0 to 69, so sets end both inside and exactly at a block of eight.
        const int n = round * 3 % 70;
        for (int i = 0; i < n; ++i) {
            Ball b{u(rng), u(rng), u(rng), ur(rng)};
            s.push(float(b.x), float(b.y), float(b.z), float(b.r));
            // The balls store the float-rounded values so the brute force sees exactly what the
            // set holds.
            balls.push_back({float(b.x), float(b.y), float(b.z), float(b.r)});
        }
        for (int q = 0; q < 200; ++q) {
            // Query radii span 0 to 3.
            const Ball qb{u(rng), u(rng), u(rng), ur(rng) * 2};
            const Ball qf{float(qb.x), float(qb.y), float(qb.z), float(qb.r)};
            bool want = false, near = false;
            for (const Ball &b : balls) {
                const double g = gap(qf, b);
                near = near || std::fabs(g) < 1e-4;
                want = want || g <= 0;
            }
            // Cases within 1e-4 of contact may round either way in float, so they are skipped
            // rather than asserted.
            if (near) continue;
            ASSERT_EQ(s.any_collides_sphere_f32x8(float(qf.x), float(qf.y), float(qf.z), float(qf.r)), want);
        }
    }
}

TEST(SpheresSoA, AppendMovesAndEmptiesTheSource) {
    SpheresSoA a, b, empty;
    for (int i = 0; i < 15; ++i) a.push(float(i), 0, 0, 1);
    for (int i = 0; i < 3; ++i) b.push(0, float(i), 0, 2);
    const auto before = lane_bits(a);
    // Appending an empty set changes nothing on either side, and the empty source keeps cap 0.
    a.append(empty);
    EXPECT_EQ(lane_bits(a), before);
    EXPECT_EQ(a.len(), 15u);
    EXPECT_EQ(empty.cap(), 0u);
    a.append(b);
    EXPECT_EQ(a.len(), 18u);
    // 15 + 3 = 18 spheres round up to a cap of 32.
    EXPECT_EQ(a.cap(), 32u);
    EXPECT_EQ(a.x()[14], 14.0f);
    EXPECT_EQ(a.y()[17], 2.0f);
    EXPECT_EQ(a.r()[16], 2.0f);
    expect_spares(a);
    EXPECT_EQ(b.len(), 0u);
    // The drained source keeps its block of 16 and its centres (y[2] is still 2), but its radii
    // become NaN.
    EXPECT_EQ(b.cap(), 16u);
    EXPECT_EQ(b.y()[2], 2.0f);
    EXPECT_TRUE(std::isnan(b.r()[0]));
    // A radius of 5 from (0, 1, 0) would reach every former sphere of b, so the miss shows they
    // are all gone.
    EXPECT_FALSE(b.any_collides_sphere_f32x8(0, 1, 0, 5));
    // The emptied source takes pushes into its existing slots.
    b.push(9, 9, 9, 1);
    EXPECT_EQ(b.cap(), 16u);
    EXPECT_EQ(b.x()[0], 9.0f);
}

// The growth rule as written, in one plain buffer of 4 * cap floats: a full set is replaced by a
// zeroed one of cap + 16 slots per lane; append makes one of roundup16(len + other.len).
struct WrittenRule {
    // Lane-major layout: lane k occupies data[k * cap, (k + 1) * cap), so any change of cap means
    // rebuilding the buffer.
    std::vector<float> data;
    std::size_t cap = 0, len = 0;

    float &at(std::size_t lane, std::size_t i) { return data[lane * cap + i]; }
    void push(const float v[4]) {
        if (len == cap) {
            // Growth happens only when full, so len == cap, and the 16 new slots are exactly len
            // to len + 15; they start with zero centres.
            WrittenRule grown{std::vector<float>(4 * (cap + 16), 0.0f), cap + 16, len};
            for (std::size_t k = 0; k < 4; ++k)
                for (std::size_t i = 0; i < len; ++i) grown.at(k, i) = at(k, i);
            // Lane 3 holds the radii; new slots get the quiet NaN so they read as spares.
            for (std::size_t i = len; i < len + 16; ++i) grown.at(3, i) = nan_f;
            *this = std::move(grown);
        }
        for (std::size_t k = 0; k < 4; ++k) at(k, len) = v[k];
        ++len;
    }
    void clear() {
        // Clearing marks the used radii NaN but keeps centres and cap, so later pushes overwrite
        // slots in place.
        for (std::size_t i = 0; i < len; ++i) at(3, i) = nan_f;
        len = 0;
    }
    void append(WrittenRule &o) {
        // An empty source leaves both sides untouched, so a set with cap 0 keeps cap 0.
        if (o.len == 0) return;
        // The merged cap depends only on the total count, so it can be smaller than this set's
        // cap: cap 48 with len 5 plus 3 more gives 16.
        const std::size_t n = len + o.len, c = brisel::roundup16(n);
        WrittenRule merged{std::vector<float>(4 * c, 0.0f), c, n};
        for (std::size_t k = 0; k < 4; ++k) {
            for (std::size_t i = 0; i < len; ++i) merged.at(k, i) = at(k, i);
            for (std::size_t i = 0; i < o.len; ++i) merged.at(k, len + i) = o.at(k, i);
        }
        for (std::size_t i = n; i < c; ++i) merged.at(3, i) = nan_f;
        *this = std::move(merged);
        // The source is cleared, not freed, so it keeps its cap and its centres.
        o.clear();
    }
    std::vector<std::uint32_t> lane_bits() const {
        std::vector<std::uint32_t> out;
        for (float f : data) out.push_back(bits(f));
        return out;
    }
};

// step appears in failure messages; -1 marks the state before any operation.
void expect_same(const SpheresSoA &s, const WrittenRule &m, int step) {
    ASSERT_EQ(s.cap(), m.cap) << step;
    ASSERT_EQ(s.len(), m.len) << step;
    ASSERT_EQ(lane_bits(s), m.lane_bits()) << step;
}

// Whatever storage lies behind the lanes, every sequence of operations leaves the lanes, cap and
// len exactly as the written rule does: slots that cap grows over are spare even where the storage
// held spheres before (a loaded set with a long lane, shrunk by append, then grown by push).
TEST(SpheresSoA, LanesFollowTheWrittenGrowthRule) {
    std::mt19937 rng(25);
    std::uniform_real_distribution<float> u(-5.0f, 5.0f);
    std::uniform_int_distribution<int> op(0, 99);
    // In about 5 in 100 calls, one of the four values becomes NaN, so NaN data must not disturb
    // the layout.
    const auto sphere = [&](float v[4]) {
        for (int k = 0; k < 4; ++k) v[k] = u(rng);
        if (op(rng) < 5) v[op(rng) % 4] = nan_f;
    };
    for (int round = 0; round < 40; ++round) {
        // Odd rounds start from a reservation of up to 99 times 1 to 4 slots, which must not
        // change cap or lanes.
        SpheresSoA s = round % 2 ? SpheresSoA::with_capacity(std::size_t(op(rng)) * (round % 4 + 1)) : SpheresSoA{};
        WrittenRule m;
        expect_same(s, m, -1);
        for (int step = 0; step < 400; ++step) {
            const int o = op(rng);
            float v[4];
            // The weights are 80 pushes, 4 clears, 8 appends, 4 copies and 4 loads in each 100.
            if (o < 80) {
                sphere(v);
                s.push(v[0], v[1], v[2], v[3]);
                m.push(v);
            } else if (o < 84) {
                s.clear();
                m.clear();
            } else if (o < 92) {
                SpheresSoA other = o % 2 ? SpheresSoA::with_capacity(40) : SpheresSoA{};
                WrittenRule mo;
                for (int i = op(rng) % 40; i > 0; --i) {
                    sphere(v);
                    other.push(v[0], v[1], v[2], v[3]);
                    mo.push(v);
                }
                s.append(other);
                m.append(mo);
                // The drained source must match the model too: len 0 with its cap and centres
                // kept.
                expect_same(other, mo, step);
            } else if (o < 96) {
                // A copy, then the copy carries on.
                SpheresSoA copy = s;
                // Copying and then moving the copy back must leave lanes, cap and len as they
                // were.
                s = std::move(copy);
            } else {
                // A loaded set whose lanes are longer than its spheres need.
                const std::size_t extra = 16 * std::size_t(1 + op(rng) % 4);
                std::vector<float> lanes[4];
                for (std::size_t k = 0; k < 4; ++k) {
                    lanes[k].assign(s.lane(k).begin(), s.lane(k).end());
                    for (std::size_t i = 0; i < extra; ++i) lanes[k].push_back(u(rng));
                }
                auto loaded = SpheresSoA::load(lanes[0], lanes[1], lanes[2], lanes[3], s.len());
                ASSERT_TRUE(loaded.has_value());
                s = std::move(*loaded);
                // m.len stays, since load was given s.len(); the model takes the loaded cap and
                // lanes as its new state.
                m.data.clear();
                m.cap = s.cap();
                for (std::size_t k = 0; k < 4; ++k) m.data.insert(m.data.end(), s.lane(k).begin(), s.lane(k).end());
                // Spare radii must come back NaN even where the longer lanes held random numbers.
                for (std::size_t i = m.len; i < m.cap; ++i) EXPECT_TRUE(std::isnan(m.at(3, i)));
            }
            expect_same(s, m, step);
        }
    }
}

// The storage under the lanes: a reservation holds until it is used up, and without one the lanes
// move once per doubling, not once per 16 pushes.
TEST(SpheresSoA, StorageGrowsGeometricallyAndKeepsAReservation) {
    SpheresSoA reserved = SpheresSoA::with_capacity(1000);
    const float *at = reserved.x();
    for (int i = 0; i < 1000; ++i) reserved.push(float(i), 0, 0, 1);
    // 1000 pushes stay within the reservation of 1000, so the x lane never moves.
    EXPECT_EQ(reserved.x(), at);
    // 1000 / 16 = 62.5, which rounds up to 63 blocks of 16, or 1008 slots.
    EXPECT_EQ(reserved.cap(), 1008u);

    SpheresSoA grown;
    const float *last = nullptr;
    int moves = 0;
    for (int i = 0; i < 100000; ++i) {
        grown.push(float(i), float(-i), 0, 1);
        if (grown.x() != last) ++moves, last = grown.x();
    }
    // 100000 = 6250 * 16, so cap lands exactly on the count.
    EXPECT_EQ(grown.cap(), 100000u);
    EXPECT_LE(moves, 14);  // 16 slots doubled to 131072
    EXPECT_EQ(grown.y()[99999], -99999.0f);
}

TEST(SpheresSoA, ClearKeepsCapAndCoordinates) {
    SpheresSoA s;
    for (int i = 0; i < 3; ++i) s.push(float(i + 1), 2, 3, 1);
    s.clear();
    EXPECT_EQ(s.cap(), 16u);
    EXPECT_EQ(s.len(), 0u);
    // Slot 2 still holds the centre from the push with i = 2.
    EXPECT_EQ(s.x()[2], 3.0f);
    expect_spares(s);
    // The old centre (1, 2, 3) lies inside the radius, yet the query misses because the cleared
    // radii are NaN.
    EXPECT_FALSE(s.any_collides_sphere_f32x8(1, 2, 3, 10));
    s.push(5, 5, 5, 5);
    EXPECT_EQ(s.cap(), 16u);
    EXPECT_EQ(s.x()[0], 5.0f);
}

TEST(SpheresSoA, RotateQuat) {
    SpheresSoA s;
    s.push(1, 0, 0, 0.5f);
    // The quaternion is (x, y, z, w) = (0, 0, sin 45°, cos 45°), a quarter turn about z that takes
    // (1, 0, 0) to (0, 1, 0).
    s.rotate_quat(0, 0, 0.70710677f, 0.70710677f);
    EXPECT_NEAR(s.x()[0], 0.0f, 1e-6f);
    EXPECT_NEAR(s.y()[0], 1.0f, 1e-6f);
    // The z row of this rotation is exactly (0, 0, 1), so z stays exactly 0 and radii are
    // untouched.
    EXPECT_EQ(s.z()[0], 0.0f);
    EXPECT_EQ(s.r()[0], 0.5f);
    EXPECT_EQ(s.x()[5], 0.0f);  // padding stays at the origin
    expect_spares(s);
    SpheresSoA empty;
    // Rotating an empty set must not allocate any slots.
    empty.rotate_quat(0, 0, 1, 0);
    EXPECT_EQ(empty.cap(), 0u);
}

TEST(SpheresSoA, RotateQuatMatchesTheMatrixInDouble) {
    // A non-unit quaternion scales by its squared norm: compare with the same matrix in double.
    const double q[4] = {0.3, -0.2, 0.5, 0.9};
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    // The matrix is built from q without normalizing, which is the form the set must match.
    const double m[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                            {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                            {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    SpheresSoA s;
    s.push(1.5f, -2.0f, 0.25f, 1);
    s.rotate_quat(0.3f, -0.2f, 0.5f, 0.9f);
    const double p[3] = {1.5, -2.0, 0.25};
    const float *lanes[3] = {s.x(), s.y(), s.z()};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(lanes[i][0], m[i][0] * p[0] + m[i][1] * p[1] + m[i][2] * p[2], 1e-5);
}

TEST(SpheresSoA, AbsDiffEq) {
    SpheresSoA a, b;
    for (int i = 0; i < 5; ++i) a.push(float(i), 1, 2, 3);
    for (int i = 0; i < 5; ++i) b.push(float(i) + 0.001f, 1, 2, 3);
    for (int i = 0; i < 20; ++i) b.push(0, 0, 0, 0);
    b.clear();
    for (int i = 0; i < 5; ++i) b.push(float(i) + 0.001f, 1, 2, 3);
    EXPECT_EQ(a.cap(), 16u);
    // 25 pushes left b at cap 32; the clear and 5 new pushes keep it there, so the comparison must
    // ignore cap and spare slots.
    EXPECT_EQ(b.cap(), 32u);
    // The x values differ by about 0.001, inside 0.01 and outside 0.0001.
    EXPECT_TRUE(a.abs_diff_eq(b, 0.01f));
    EXPECT_FALSE(a.abs_diff_eq(b, 0.0001f));
    SpheresSoA c = a;
    c.push(0, 0, 0, 0);
    // Sets with different len are unequal whatever the tolerance.
    EXPECT_FALSE(a.abs_diff_eq(c, 1e30f));
    SpheresSoA n;
    n.push(nan_f, 0, 0, 1);
    // NaN differences never pass, so a set holding NaN is not equal to itself.
    EXPECT_FALSE(n.abs_diff_eq(n, 1e30f));
}

// ---- Loading ------------------------------------------------------------------------------

TEST(SpheresSoALoad, WrittenLanesReadBackUnchanged) {
    SpheresSoA s;
    // 19 pushes give cap 32; after the clear and one push, slots 1 to 18 keep old centres with NaN
    // radii.
    for (int i = 0; i < 19; ++i) s.push(float(i), float(i) * 2, 3, 0.5f);
    s.clear();
    s.push(7, 7, 7, 7);
    auto back = SpheresSoA::load(s.lane(0), s.lane(1), s.lane(2), s.lane(3), s.len());
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(back->cap(), s.cap());
    EXPECT_EQ(back->len(), s.len());
    // Cleared centres and NaN radii all come back bit for bit.
    EXPECT_EQ(lane_bits(*back), lane_bits(s));
}

TEST(SpheresSoALoad, OddCapacityIsPaddedSoEverySphereIsScanned) {
    // Nine spheres in lanes of nine: the ninth would sit past the last whole block of eight.
    std::vector<float> x(9, 50), y(9, 0), z(9, 0), r(9, 1);
    // Only the ninth sphere is at the origin; the others are 50 away.
    x[8] = 0;
    auto s = SpheresSoA::load(x, y, z, r, 9);
    ASSERT_TRUE(s.has_value());
    // Lanes of 9 floats are padded to a cap of 16.
    EXPECT_EQ(s->cap(), 16u);
    EXPECT_EQ(s->len(), 9u);
    expect_spares(*s);
    // 0.5 + 1 reaches the ninth sphere, so the hit proves the padded tail is scanned.
    EXPECT_TRUE(s->any_collides_sphere_f32x8(0, 0, 0, 0.5f));
}

TEST(SpheresSoALoad, SlotsPastLenNeverHit) {
    std::vector<float> x(16, 0), y(16, 0), z(16, 0), r(16, 1);
    x[5] = 30;
    // With len 1, slots 1 to 15 become spares even though the given radii were 1.
    auto s = SpheresSoA::load(x, y, z, r, 1);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->len(), 1u);
    expect_spares(*s);
    // Slot 5 at x = 30 lies past len, so a query on top of it misses.
    EXPECT_FALSE(s->any_collides_sphere_f32x8(30, 0, 0, 0.5f));
    EXPECT_TRUE(s->any_collides_sphere_f32x8(0, 0, 0, 0.5f));
}

TEST(SpheresSoALoad, InconsistentLanesAndOverlongLenAreRefused) {
    // a has 16 floats, b has 15 and c none; any lane differing from x, or a len above the lane
    // length, is refused.
    std::vector<float> a(16, 0), b(15, 0), c(0);
    EXPECT_FALSE(SpheresSoA::load(a, b, a, a, 0).has_value());
    EXPECT_FALSE(SpheresSoA::load(a, a, a, c, 0).has_value());
    EXPECT_FALSE(SpheresSoA::load(a, a, a, a, 17).has_value());
    EXPECT_FALSE(SpheresSoA::load(c, c, c, c, 1).has_value());
    // The largest 64-bit len must be refused rather than wrap around.
    EXPECT_FALSE(SpheresSoA::load(a, a, a, a, ~std::uint64_t{0}).has_value());
    auto e = SpheresSoA::load(a, b, a, a, 0);
    EXPECT_EQ(e.error(), "invalid length 15, expected lane y as long as lane x (16 floats)");
    EXPECT_EQ(SpheresSoA::load(a, a, a, a, 17).error(),
              "invalid value: integer `17`, expected len at most the lane length 16");
    // All-empty lanes with len 0 load as an empty set.
    EXPECT_TRUE(SpheresSoA::load(c, c, c, c, 0).has_value());
}

// The set's own hit formula, sphere by sphere, over the first len slots.
bool scalar_hit(const SpheresSoA &s, float cx, float cy, float cz, float cr) {
    for (std::size_t i = 0; i < s.len(); ++i) {
        const float dx = cx - s.x()[i], dy = cy - s.y()[i], dz = cz - s.z()[i];
        // Any NaN term makes the >= false, so NaN spheres and queries never hit; the loop stops at
        // len, so spare NaN radii are never read.
        const float sum = cr + s.r()[i];
        if (sum * sum >= (dx * dx + dy * dy) + dz * dz) return true;
    }
    return false;
}

TEST(SpheresSoA, EveryKernelAnswersAsTheScalarFormula) {
    using brisel::Isa;
    // Signed zeros, NaN, both infinities, the smallest denormal, the largest finite float and a
    // negative radius probe overflow, such as FLT_MAX squared becoming infinity, and inf - inf
    // giving NaN.
    const float edges[] = {0.0f,
                           -0.0f,
                           nan_f,
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::denorm_min(),
                           3.4028235e38f,
                           -1.0f};
    std::mt19937 rng(41);
    std::uniform_real_distribution<float> u(-4.0f, 4.0f), ur(0.0f, 1.5f);
    // 41 equally likely outcomes, 8 of them edges, so about one value in five is an edge case.
    std::uniform_int_distribution<std::size_t> kind(0, 5 * std::size(edges));
    const auto value = [&](float plain) {
        const std::size_t k = kind(rng);
        return k < std::size(edges) ? edges[k] : plain;
    };
    int hits = 0, total = 0;
    for (int round = 0; round < 60; ++round) {
        SpheresSoA s;
        const int n = round * 7 % 90;
        for (int i = 0; i < n; ++i) s.push(value(u(rng)), value(u(rng)), value(u(rng)), value(ur(rng)));
        // Every tenth round is cleared.
        if (round % 10 == 9) s.clear();  // cleared slots keep their centres but never hit
        for (int q = 0; q < 300; ++q) {
            const float cx = value(u(rng)), cy = value(u(rng)), cz = value(u(rng));
            const float cr = value(ur(rng));
            const bool want = scalar_hit(s, cx, cy, cz, cr);
            // Each kernel must give exactly the scalar answer, edge cases included, not just
            // nearly the same.
            for (Isa isa : {Isa::baseline, Isa::avx2}) {
                ASSERT_EQ(s.any_collides_sphere_f32x8(cx, cy, cz, cr, isa), want) << round << ' ' << q;
            }
            hits += want;
            ++total;
        }
    }
    // Hits must fall between 10% and 90% of all queries, so the agreement is not just always true
    // or always false.
    EXPECT_GT(hits, total / 10);
    EXPECT_LT(hits, total * 9 / 10);
}

}  // namespace

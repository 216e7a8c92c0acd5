// The polytope's oriented box: hand-worked cases, and random inputs checked against oracles in
// double precision (the box holds every vertex, the axes are orthonormal eigenvectors of the
// covariance, a rotated box is recovered).
#include <brisel/bound.hpp>
#include <brisel/convex_polytope.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

using brisel::Vec3;

// Compares the axes exactly rather than with a tolerance, so it passes only when no rotation was
// applied. The degenerate inputs below rely on that.
void expect_identity_axes(const brisel::Cuboid &b) {
    EXPECT_EQ(b.axes[0], (Vec3{1, 0, 0}));
    EXPECT_EQ(b.axes[1], (Vec3{0, 1, 0}));
    EXPECT_EQ(b.axes[2], (Vec3{0, 0, 1}));
}

// With no vertices, the box is the zero box at the origin. The planes come back exactly as given:
// the normal (0, 0, -3) is not rescaled to unit length, and its offset stays 1.
TEST(ConvexPolytope, NoVertices) {
    const std::vector<brisel::HalfSpace> planes{{{0, 0, 1}, 2}, {{0, 0, -3}, 1}};
    const auto p = brisel::ConvexPolytope::make(planes, {});
    ASSERT_EQ(p.planes.size(), 2u);
    EXPECT_EQ(p.planes[1].normal, (Vec3{0, 0, -3}));
    EXPECT_EQ(p.planes[1].offset, 1.0f);
    EXPECT_EQ(p.obb.center, (Vec3{0, 0, 0}));
    expect_identity_axes(p.obb);
    EXPECT_EQ(p.obb.half_extents, (std::array<float, 3>{0, 0, 0}));
    EXPECT_TRUE(p.obb.axis_aligned);
}

// One vertex and four copies of it both give a covariance of zero, so nothing turns the axes. The
// box collapses onto the point with zero half extents.
TEST(ConvexPolytope, OneVertexAndRepeatedVertices) {
    for (std::size_t n : {1u, 4u}) {
        const auto p = brisel::ConvexPolytope::make({}, std::vector<Vec3>(n, Vec3{1.5f, -2, 7}));
        EXPECT_EQ(p.obb.center, (Vec3{1.5f, -2, 7}));
        expect_identity_axes(p.obb);
        EXPECT_EQ(p.obb.half_extents, (std::array<float, 3>{0, 0, 0}));
        EXPECT_TRUE(p.obb.axis_aligned);
    }
}

// The eight corners of a box with half extents 1, 2 and 3 give a diagonal covariance (1, 4, 9)
// with no off-diagonal term. The axes stay the identity, and the half extents are read straight
// off the corners.
TEST(ConvexPolytope, BoxCornersNeedNoRotation) {
    std::vector<Vec3> corners;
    for (float x : {-1.0f, 1.0f})
        for (float y : {-2.0f, 2.0f})
            for (float z : {-3.0f, 3.0f}) corners.push_back({x, y, z});
    const auto p = brisel::ConvexPolytope::make({}, corners);
    EXPECT_EQ(p.obb.center, (Vec3{0, 0, 0}));
    expect_identity_axes(p.obb);
    EXPECT_EQ(p.obb.half_extents, (std::array<float, 3>{1, 2, 3}));
    EXPECT_TRUE(p.obb.axis_aligned);
    EXPECT_EQ(p.vertices.size(), 8u);
    // The broadphase sphere reaches a corner from the centre: sqrt(1 + 4 + 9) = sqrt(14).
    EXPECT_EQ(brisel::broadphase(p).radius, std::sqrt(14.0f));
}

// The points lie on (1, 1, 0) with mean (1.5, 1.5, 0). The covariance has a00 = a11 = a01 = 1.25,
// so atan2(2.5, 0) / 2 gives one 45 degree turn in the xy plane. The first axis becomes (h, h, 0),
// and the second becomes (-h, h, 0).
TEST(ConvexPolytope, DiagonalPointsTurnOnce) {
    const auto p = brisel::ConvexPolytope::make({}, {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}});
    const float h = 0.70710677f;
    EXPECT_NEAR(p.obb.axes[0].x, h, 1e-7f);
    EXPECT_NEAR(p.obb.axes[0].y, h, 1e-7f);
    EXPECT_EQ(p.obb.axes[0].z, 0.0f);
    EXPECT_NEAR(p.obb.axes[1].x, -h, 1e-7f);
    EXPECT_NEAR(p.obb.axes[1].y, h, 1e-7f);
    // The only turn was in the xy plane, so the z axis is untouched bit for bit.
    EXPECT_EQ(p.obb.axes[2], (Vec3{0, 0, 1}));
    // The farthest point (3, 3, 0) lies 1.5 * sqrt(2) = 2.1213203 from the centre along the
    // diagonal.
    EXPECT_NEAR(p.obb.half_extents[0], 2.1213203f, 1e-6f);
    EXPECT_NEAR(p.obb.half_extents[1], 0.0f, 1e-6f);
    EXPECT_EQ(p.obb.half_extents[2], 0.0f);
    EXPECT_NEAR(p.obb.center.x, 1.5f, 1e-6f);
    EXPECT_NEAR(p.obb.center.y, 1.5f, 1e-6f);
    EXPECT_EQ(p.obb.center.z, 0.0f);
    EXPECT_FALSE(p.obb.axis_aligned);
}

// The only requirements are that make returns and keeps all four vertices; nothing is asked of the
// box here.
TEST(ConvexPolytope, NonFiniteVerticesDoNotHang) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (Vec3 bad : {Vec3{nan, 0, 0}, Vec3{inf, 1, 2}, Vec3{0, -inf, nan}}) {
        const auto p = brisel::ConvexPolytope::make({}, {{0, 0, 0}, {1, 2, 3}, bad, {-1, 0, 2}});
        EXPECT_EQ(p.vertices.size(), 4u);
    }
}

// ---- random inputs against double-precision oracles ---------------------------------------------

using D3 = std::array<double, 3>;

// Widens the float vector to double, so the oracles below add no float rounding of their own.
D3 widen(Vec3 v) { return {v.x, v.y, v.z}; }
double dot(const D3 &a, const D3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Rotation matrix (columns) of a random unit quaternion, in double.
std::array<D3, 3> random_rotation(std::mt19937 &rng) {
    // Normalising four independent Gaussian components gives a unit quaternion that is uniform
    // over rotations.
    std::normal_distribution<double> g;
    double q[4] = {g(rng), g(rng), g(rng), g(rng)};
    const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (double &c : q) c /= n;
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    // Each returned array is a column, the image of one unit axis. A local point l maps to sum
    // over j of r[j][i] * l[j], which is how the tests below place their points.
    return {D3{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)},
            D3{2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)},
            D3{2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)}};
}

// Each vertex's offset from the centre is projected onto each box axis in double. Every absolute
// projection must stay within that axis's half extent.
void expect_holds_every_vertex(const brisel::Cuboid &b, const std::vector<Vec3> &vs) {
    for (const Vec3 &v : vs) {
        const D3 d{double(v.x) - b.center.x, double(v.y) - b.center.y, double(v.z) - b.center.z};
        for (int k = 0; k < 3; ++k) {
            const double proj = std::fabs(dot(d, widen(b.axes[k])));
            // float rounding of the projections and of the centre
            const double tol = 1e-5 * (1 + std::fabs(dot(widen(v), widen(b.axes[k]))));
            EXPECT_LE(proj, double(b.half_extents[k]) + tol) << "axis " << k;
        }
    }
}

// The Gram matrix of the three axes must be the identity, within 2e-6 per entry.
void expect_orthonormal(const brisel::Cuboid &b) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(dot(widen(b.axes[i]), widen(b.axes[j])), i == j ? 1.0 : 0.0, 2e-6) << i << "," << j;
}

TEST(ConvexPolytopeOracle, RandomCloudsAreHeldByOrthonormalEigenBoxes) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-10.0f, 10.0f);
    std::uniform_int_distribution<int> count(2, 40);
    for (int trial = 0; trial < 300; ++trial) {
        // Stretched along a random frame so that the covariance has distinct eigenvalues.
        const auto r = random_rotation(rng);
        // A uniform spread on [-10, 10] has variance 100/3. Scaling it gives eigenvalues near
        // 33.3, 3.0 and 0.083, far enough apart that each eigenvector is well defined.
        const std::array<double, 3> scale{1.0, 0.3, 0.05};
        // count gives 2 to 40, so each cloud has between 6 and 44 vertices.
        std::vector<Vec3> vs(count(rng) + 4);
        for (Vec3 &v : vs) {
            const D3 l{u(rng) * scale[0], u(rng) * scale[1], u(rng) * scale[2]};
            v = {float(r[0][0] * l[0] + r[1][0] * l[1] + r[2][0] * l[2] + 3),
                 float(r[0][1] * l[0] + r[1][1] * l[1] + r[2][1] * l[2] - 1),
                 float(r[0][2] * l[0] + r[1][2] * l[1] + r[2][2] * l[2])};
        }
        const auto p = brisel::ConvexPolytope::make({}, vs);
        expect_holds_every_vertex(p.obb, vs);
        expect_orthonormal(p.obb);
        // The stored flag must agree with the library's own test of the fitted axes.
        EXPECT_EQ(p.obb.axis_aligned, brisel::axes_aligned(p.obb.axes));

        // Each axis is an eigenvector of the population covariance (computed here in double).
        D3 m{0, 0, 0};
        for (const Vec3 &v : vs)
            for (int i = 0; i < 3; ++i) m[i] += v[i];
        for (double &c : m) c /= double(vs.size());
        double cov[3][3] = {};
        for (const Vec3 &v : vs)
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) cov[i][j] += (v[i] - m[i]) * (v[j] - m[j]) / double(vs.size());
        // The trace of the covariance sets the tolerance, so clouds of any size are judged
        // relative to their own spread.
        const double scale_cov = std::fabs(cov[0][0]) + std::fabs(cov[1][1]) + std::fabs(cov[2][2]);
        for (int k = 0; k < 3; ++k) {
            const D3 a = widen(p.obb.axes[k]);
            D3 ca{};
            for (int i = 0; i < 3; ++i) ca[i] = cov[i][0] * a[0] + cov[i][1] * a[1] + cov[i][2] * a[2];
            // The Rayleigh quotient a^T C a is the only eigenvalue a unit eigenvector a can have.
            // The next line then demands that C a = lambda a.
            const double lambda = dot(a, ca);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(ca[i], lambda * a[i], 1e-4 * scale_cov) << "trial " << trial;
        }
    }
}

TEST(ConvexPolytopeOracle, RotatedBoxCornersAreRecovered) {
    std::mt19937 rng(11);
    for (int trial = 0; trial < 200; ++trial) {
        const auto r = random_rotation(rng);
        // The covariance of the corners is diagonal in the rotated frame with eigenvalues 9, 4 and
        // 0.25. These are distinct, so each axis is fixed up to sign.
        const std::array<double, 3> he{3.0, 2.0, 0.5};
        const D3 c{1.0, -4.0, 2.5};
        std::vector<Vec3> vs;
        for (int sx : {-1, 1})
            for (int sy : {-1, 1})
                for (int sz : {-1, 1}) {
                    const D3 l{sx * he[0], sy * he[1], sz * he[2]};
                    vs.push_back({float(c[0] + r[0][0] * l[0] + r[1][0] * l[1] + r[2][0] * l[2]),
                                  float(c[1] + r[0][1] * l[0] + r[1][1] * l[1] + r[2][1] * l[2]),
                                  float(c[2] + r[0][2] * l[0] + r[1][2] * l[1] + r[2][2] * l[2])});
                }
        const auto b = brisel::ConvexPolytope::make({}, vs).obb;
        expect_holds_every_vertex(b, vs);
        expect_orthonormal(b);
        // The corners are symmetric about c, so the centre of the fitted box must land on c.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(b.center[i], c[i], 1e-4);
        // Each fitted axis matches one of the rotation's columns up to sign, with its half extent.
        for (int k = 0; k < 3; ++k) {
            int match = -1;
            for (int j = 0; j < 3; ++j)
                if (std::fabs(std::fabs(dot(widen(b.axes[k]), r[j])) - 1.0) < 1e-4) match = j;
            ASSERT_GE(match, 0) << "trial " << trial << " axis " << k;
            EXPECT_NEAR(b.half_extents[k], he[match], 1e-4);
        }
    }
}

// The principal axes in the order the rotations leave them: a double-precision run of the cyclic
// largest-pivot Jacobi method (pivot ties to the earlier of a01, a02, a12; axes as the columns of
// the accumulated rotations) decides which eigenvector lands in which column, and with which sign.
std::array<D3, 3> reference_axes(const std::vector<Vec3> &vs) {
    const double n = double(vs.size());
    D3 m{0, 0, 0};
    for (const Vec3 &v : vs)
        for (int i = 0; i < 3; ++i) m[i] += v[i];
    for (double &c : m) c /= n;
    double a[3][3] = {};
    for (const Vec3 &v : vs)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) a[i][j] += (v[i] - m[i]) * (v[j] - m[j]) / n;
    double V[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int it = 0; it < 50; ++it) {
        // The pivot is the largest off-diagonal magnitude, and a tie keeps the earlier pair. (0,
        // 2) needs to beat (0, 1) strictly, and (1, 2) needs to beat both strictly.
        int p = 0, q = 1;
        if (std::fabs(a[0][2]) > std::fabs(a[0][1])) q = 2;
        if (std::fabs(a[1][2]) > std::fabs(a[0][1]) && std::fabs(a[1][2]) > std::fabs(a[0][2])) p = 1, q = 2;
        // The stop is absolute, so the covariance is taken as diagonal once the largest
        // off-diagonal entry falls below 1e-14. At most 50 rotations run.
        if (std::fabs(a[p][q]) < 1e-14) break;
        // This angle zeroes a[p][q]. For a[p][p] == a[q][q] it is pi/4, as in the diagonal test
        // above.
        const double th = 0.5 * std::atan2(2 * a[p][q], a[p][p] - a[q][q]);
        const double c = std::cos(th), s = std::sin(th);
        // Columns p and q of A (then rows) and of V turn by the same plane rotation.
        for (int k = 0; k < 3; ++k) {
            const double akp = a[k][p], akq = a[k][q];
            a[k][p] = c * akp + s * akq;
            a[k][q] = c * akq - s * akp;
        }
        for (int k = 0; k < 3; ++k) {
            const double apk = a[p][k], aqk = a[q][k];
            a[p][k] = c * apk + s * aqk;
            a[q][k] = c * aqk - s * apk;
        }
        for (int k = 0; k < 3; ++k) {
            const double vkp = V[k][p], vkq = V[k][q];
            V[k][p] = c * vkp + s * vkq;
            V[k][q] = c * vkq - s * vkp;
        }
    }
    // Column j of V holds axis j, which is the same update that gave (-h, h, 0) as the second axis
    // of the diagonal points.
    return {D3{V[0][0], V[1][0], V[2][0]}, D3{V[0][1], V[1][1], V[2][1]}, D3{V[0][2], V[1][2], V[2][2]}};
}

TEST(ConvexPolytopeOracle, AxesComeInTheOrderAndSignOfTheRotations) {
    std::vector<std::vector<Vec3>> clouds;
    // |a01| == |a02| > |a12| exactly: the first rotation is in the xy plane (taking xz first
    // would flip the signs of the last two axes).
    clouds.push_back({{0, 0, -2}, {0, 0, 2}, {3, 2, 2}, {-3, -2, -2}, {0, -1, -1}, {0, 1, 1}});
    // |a02| > |a01|, and |a12| largest.
    clouds.push_back({{1, 0, 2}, {-1, 0, -2}, {0, 3, 0}, {0, -3, 0}, {0, 0, 0.5f}});
    clouds.push_back({{0, 1, 2}, {0, -1, -2}, {3, 0.2f, 0}, {-3, 0, 0}, {0.1f, 0, 0}});
    std::mt19937 rng(19);
    std::uniform_real_distribution<float> u(-5.0f, 5.0f);
    // Each random cloud has y correlated with x (0.3 x) and a narrow z, so the xy covariance is
    // what leads the rotations.
    for (int k = 0; k < 50; ++k) {
        std::vector<Vec3> vs(12);
        for (Vec3 &v : vs) {
            const float x = u(rng);
            v = {x, 0.5f * u(rng) + 0.3f * x, 0.2f * u(rng)};
        }
        clouds.push_back(vs);
    }
    for (std::size_t c = 0; c < clouds.size(); ++c) {
        const auto b = brisel::ConvexPolytope::make({}, clouds[c]).obb;
        const auto ref = reference_axes(clouds[c]);
        // The components are compared with their signs, so an axis returned flipped, or in another
        // column, fails even though it is still an eigenvector.
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(b.axes[k][i], ref[k][i], 1e-4) << "cloud " << c << " axis " << k;
    }
}

}  // namespace

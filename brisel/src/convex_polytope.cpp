/*
 * Fits an oriented bounding box to a point set and keeps it with a convex polytope's planes and
 * vertices as they move. fit_obb takes the points' population covariance, diagonalises it with
 * Jacobi rotations whose accumulated columns become the box axes, then projects every vertex onto
 * each axis to get the half extents and centre. make fits the box once from the given vertices,
 * and transform and rotate_quat then move planes, vertices and box together, so the box follows
 * without being refitted.
 */
#include <brisel/convex_polytope.hpp>

#include <cmath>
#include <limits>
#include <utility>

namespace brisel {

namespace {

// Row-major 3x3, m[row][col].
using M3 = std::array<std::array<float, 3>, 3>;

// Each entry summed over k in order: ((a_i0*b_0j + a_i1*b_1j) + a_i2*b_2j).
M3 mul(const M3 &a, const M3 &b) {
    M3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = (a[i][0] * b[0][j] + a[i][1] * b[1][j]) + a[i][2] * b[2][j];
    return r;
}

M3 transpose(const M3 &a) {
    M3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = a[j][i];
    return r;
}

}  // namespace

Cuboid fit_obb(std::span<const Vec3> vertices) {
    const std::size_t n = vertices.size();
    // No points gives a zero-size box at the origin with identity axes, flagged axis-aligned.
    if (n == 0)
        return {{0.0f, 0.0f, 0.0f},
                {{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}},
                {0.0f, 0.0f, 0.0f},
                true};
    const float count = static_cast<float>(n);

    float sx = 0.0f, sy = 0.0f, sz = 0.0f;
    for (const Vec3 &v : vertices) {
        sx = sx + v.x;
        sy = sy + v.y;
        sz = sz + v.z;
    }
    const Vec3 mean{sx / count, sy / count, sz / count};

    // Population covariance (divided by n, not n - 1).
    float xx = 0.0f, xy = 0.0f, xz = 0.0f, yy = 0.0f, yz = 0.0f, zz = 0.0f;
    for (const Vec3 &v : vertices) {
        const Vec3 d = v - mean;
        xx = xx + d.x * d.x;
        xy = xy + d.x * d.y;
        xz = xz + d.x * d.z;
        yy = yy + d.y * d.y;
        yz = yz + d.y * d.z;
        zz = zz + d.z * d.z;
    }
    xx = xx / count;
    xy = xy / count;
    xz = xz / count;
    yy = yy / count;
    yz = yz / count;
    zz = zz / count;
    M3 a{{{xx, xy, xz}, {xy, yy, yz}, {xz, yz, zz}}};

    // Jacobi rotations; the columns of v are the candidate axes.
    M3 v{{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
    // At most 50 sweeps; each zeroes the currently largest off-diagonal entry, which later
    // rotations may partly refill.
    for (int iter = 0; iter < 50; ++iter) {
        const float a01 = std::fabs(a[0][1]);
        const float a02 = std::fabs(a[0][2]);
        const float a12 = std::fabs(a[1][2]);
        int p = 0, q = 1;
        float largest = a01;
        if (a02 > a01) {
            p = 0;
            q = 2;
            largest = a02;
        }
        // On ties the earlier pair wins: (0,2) must strictly exceed (0,1), and (1,2) must strictly
        // exceed both.
        if (a12 > a01 && a12 > a02) {
            p = 1;
            q = 2;
            largest = a12;
        }
        // A NaN magnitude does not stop the loop.
        if (largest < 1e-10f) break;
        // The angle satisfies tan(2θ) = 2a_pq / (a_pp − a_qq), which makes the rotated (p,q) entry
        // zero; for a_pp = a_qq and a_pq = 1, θ = π/4.
        const float theta = 0.5f * std::atan2(2.0f * a[p][q], a[p][p] - a[q][q]);
        const float c = std::cos(theta);
        const float s = std::sin(theta);
        M3 g{{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
        g[p][p] = c;
        g[q][q] = c;
        g[p][q] = -s;
        g[q][p] = s;
        a = mul(mul(transpose(g), a), g);
        // Accumulating the same rotations keeps v's columns the eigenvectors of the original
        // covariance.
        v = mul(v, g);
    }

    std::array<Vec3, 3> axes;
    for (int k = 0; k < 3; ++k) {
        const Vec3 col{v[0][k], v[1][k], v[2][k]};
        // A zero column makes rcp infinite, which the test below rejects.
        const float rcp = 1.0f / std::sqrt(linal::dot(col, col));
        // A column that cannot be normalised (zero, NaN) becomes the zero vector.
        axes[k] = std::isfinite(rcp) && rcp > 0.0f ? col * rcp : Vec3{0.0f, 0.0f, 0.0f};
    }

    std::array<float, 3> half{};
    std::array<float, 3> mid{};
    for (int k = 0; k < 3; ++k) {
        float lo = std::numeric_limits<float>::infinity();
        float hi = -std::numeric_limits<float>::infinity();
        // fmin and fmax skip a NaN projection unless every projection is NaN. Projections 1 and 4
        // give half 1.5 and mid 2.5.
        for (const Vec3 &p : vertices) {
            const float t = linal::dot(axes[k], p);
            lo = std::fmin(lo, t);
            hi = std::fmax(hi, t);
        }
        half[k] = (hi - lo) * 0.5f;
        mid[k] = (hi + lo) * 0.5f;
    }
    // The centre is rebuilt from the per-axis midpoints; a zeroed axis contributes nothing.
    const Vec3 center = (axes[0] * mid[0] + axes[1] * mid[1]) + axes[2] * mid[2];
    return Cuboid::from_axes(center, axes, half);
}

ConvexPolytope ConvexPolytope::make(std::vector<HalfSpace> planes, std::vector<Vec3> vertices) {
    // Fitted before the vertices are moved into the polytope.
    Cuboid obb = fit_obb(vertices);
    return {std::move(planes), std::move(vertices), obb};
}

void transform(ConvexPolytope &p, const Mat3 &m, Vec3 t) {
    for (HalfSpace &h : p.planes) {
        const Vec3 n = linal::mul_vec3(m, h.normal);
        h.normal = n;
        h.offset = h.offset + linal::dot(t, n);
    }
    for (Vec3 &v : p.vertices) v = t + linal::mul_vec3(m, v);
    p.obb.center = t + linal::mul_vec3(m, p.obb.center);
    for (Vec3 &a : p.obb.axes) a = linal::mul_vec3(m, a);
    // The mapped axes may no longer lie along the world axes, so the flag is recomputed.
    p.obb.axis_aligned = axes_aligned(p.obb.axes);
}

void rotate_quat(ConvexPolytope &p, const Quat &q) {
    // Offsets stay as they are, since a rotation about the origin keeps each plane's distance from
    // it.
    for (HalfSpace &h : p.planes) h.normal = rotate_vec(q, h.normal);
    for (Vec3 &v : p.vertices) v = rotate_vec(q, v);
    rotate_quat(p.obb, q);
}

}  // namespace brisel

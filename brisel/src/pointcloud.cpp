#include "brisel/pointcloud.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <brisel/scene_limits.hpp>
#include <linal/narrow.hpp>

namespace brisel {

namespace {
constexpr float inf = std::numeric_limits<float>::infinity();
}

std::string construction_failure(NewCaptError) {
    return "index type I must be able to support all points in CAPT during construction";
}

namespace {

// Afforded entries a cloud's tree may take: 16 per point (two groups of eight a leaf on average),
// never less than 4096. Measured on fresh queries, a tree answers no faster than the index once its
// leaves afford more than about their own point, and from 10^5 points on not even then (the tree's
// arrays are larger and farther apart); its memory is 12 bytes an entry and 40 a leaf, against the
// index's 15 or so a point. A tree that needs more is not built: a narrower range would serve only
// part of the radii asked, cost a count per try, and answer them no faster.
std::size_t afford_budget(std::size_t n) { return std::max<std::size_t>(16 * n, 4096); }

struct Box {
    Vec3 lo, hi;
};

Box points_box(const SpheresSoA &s) {
    Box b{{inf, inf, inf}, {-inf, -inf, -inf}};
    for (std::size_t i = 0; i < s.len(); ++i) {
        const float p[3] = {s.x()[i], s.y()[i], s.z()[i]};
        float *lo[3] = {&b.lo.x, &b.lo.y, &b.lo.z};
        float *hi[3] = {&b.hi.x, &b.hi.y, &b.hi.z};
        for (int k = 0; k < 3; ++k) {
            if (p[k] < *lo[k]) *lo[k] = p[k];
            if (p[k] > *hi[k]) *hi[k] = p[k];
        }
    }
    return b;
}

// The centre of an unmoved cloud's sphere: the single-precision midpoint of its box.
Vec3 box_centre(const Box &b) { return {(b.lo.x + b.hi.x) * 0.5f, (b.lo.y + b.hi.y) * 0.5f, (b.lo.z + b.hi.z) * 0.5f}; }

Pointcloud::Extent extent_of(const SpheresSoA &points) {
    const Box b = points_box(points);
    const linal::DVec3 centre = linal::widen(box_centre(b));
    double farthest2 = 0.0;
    for (std::size_t i = 0; i < points.len(); ++i) {
        const double dx = static_cast<double>(points.x()[i]) - centre.x,
                     dy = static_cast<double>(points.y()[i]) - centre.y,
                     dz = static_cast<double>(points.z()[i]) - centre.z;
        farthest2 = std::max(farthest2, dx * dx + dy * dy + dz * dz);
    }
    return {b.lo, b.hi, farthest2};
}

}  // namespace

Pointcloud Pointcloud::assemble(Capt tree, SpheresSoA spheres, float point_radius, std::array<float, 2> r_range,
                                std::optional<Affine3> inverse_transform) {
    Pointcloud c;
    c.index_ = std::make_shared<const PointIndex>(spheres.x(), spheres.y(), spheres.z(), spheres.len());
    c.extent_ = extent_of(spheres);
    c.tree = std::move(tree);
    c.spheres = std::move(spheres);
    c.point_radius = point_radius;
    c.r_range = r_range;
    c.inverse_transform = inverse_transform;
    return c;
}

std::expected<Pointcloud, NewCaptError> Pointcloud::make(std::span<const Vec3> points, float r_min, float r_max,
                                                         float point_radius) {
    // The tree for the range asked, unless the range holds no radius or the tree does not fit the
    // budget: then the tree over no points, which still carries the point radius every query adds.
    std::optional<Capt> tree;
    if (std::fabs(r_min) <= r_max) {
        auto asked = Capt::try_with_point_radius(points, r_min, r_max, point_radius, afford_budget(points.size()));
        if (asked) tree = std::move(*asked);
        else if (asked.error() != NewCaptError::TooManyPoints) return std::unexpected(asked.error());
    } else {
        for (const Vec3 &p : points)
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
                return std::unexpected(NewCaptError::NonFinite);
    }
    if (!tree) tree = *Capt::try_with_point_radius(std::span<const Vec3>{}, r_min, r_max, point_radius);
    SpheresSoA spheres =
        SpheresSoA::generate(points.size(), [&](std::size_t i) { return Sphere{points[i], point_radius}; });
    // A range asked upside down is kept well-formed: it holds no radius either way.
    return assemble(std::move(*tree), std::move(spheres), point_radius, {r_min, r_max < r_min ? r_min : r_max},
                    std::nullopt);
}

std::expected<Pointcloud, NewCaptError> Pointcloud::make_for_spread(std::span<const Vec3> points, float point_radius) {
    float r_min = 3.4028235e38f, r_max = 0.0f;
    for (const Vec3 &p : points) {
        const float length = linal::length(p);
        if (length < r_min) r_min = length;
        if (length > r_max) r_max = length;
    }
    if (points.empty()) r_min = r_max = 0.0f;
    return make(points, r_min, r_max + point_radius, point_radius);
}

bool Pointcloud::index_hits(const Point3 &c, float R2) const { return index_ && index_->any_within(c, R2); }

bool Pointcloud::tree_serves(float R) const {
    if (tree.afforded(0).empty() && size() != 0) return false;
    return R >= std::fabs(r_range[0]) && R <= r_range[1];
}

bool Pointcloud::tree_collides(Vec3 c, float r) const {
    const float R = r + tree.r_point();
    if (tree_serves(R)) return tree.collides(c, r);
    return index_hits({c.x, c.y, c.z}, R * R);
}

bool Pointcloud::tree_collides_simd(const std::array<float, 8> &xs, const std::array<float, 8> &ys,
                                    const std::array<float, 8> &zs, const std::array<float, 8> &radii) const {
    std::array<float, 8> in_range = radii;
    unsigned outside = 0;
    for (std::size_t l = 0; l < 8; ++l) {
        const float R = radii[l] + tree.r_point();
        if (!tree_serves(R)) {
            outside |= 1u << l;
            // A NaN radius drops the lane from the tree's question.
            in_range[l] = std::numeric_limits<float>::quiet_NaN();
        }
    }
    if (outside != 0xFFu && tree.collides_simd(xs, ys, zs, in_range)) return true;
    for (std::size_t l = 0; l < 8; ++l) {
        if (!(outside >> l & 1u)) continue;
        const float R = radii[l] + tree.r_point();
        if (index_hits({xs[l], ys[l], zs[l]}, R * R)) return true;
    }
    return false;
}

// ---- Bounds -----------------------------------------------------------------------------------

namespace {

// The world placement of a cloud, in double: world = N (p - t) with N the inverse of the stored
// matrix. Computed once per bound; rounding is pushed outward when the results go back to float.
struct Placement {
    double m[3][3];  // m[row][col]: the stored matrix
    double n[3][3];  // n[row][col]: its inverse
    double t[3];
    bool invertible;
};

Placement placement(const Affine3 &a) {
    const linal::DVec3 x = linal::widen(a.matrix3.x_axis), y = linal::widen(a.matrix3.y_axis),
                       z = linal::widen(a.matrix3.z_axis);
    // Rows of M from its columns.
    const double M[3][3] = {{x.x, y.x, z.x}, {x.y, y.y, z.y}, {x.z, y.z, z.z}};
    const double c00 = M[1][1] * M[2][2] - M[1][2] * M[2][1];
    const double c01 = M[1][2] * M[2][0] - M[1][0] * M[2][2];
    const double c02 = M[1][0] * M[2][1] - M[1][1] * M[2][0];
    const double det = M[0][0] * c00 + M[0][1] * c01 + M[0][2] * c02;
    Placement p{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) p.m[i][j] = M[i][j];
    const linal::DVec3 t = linal::widen(a.translation);
    p.t[0] = t.x;
    p.t[1] = t.y;
    p.t[2] = t.z;
    p.invertible = std::isfinite(det) && det != 0.0;
    if (!p.invertible) return p;
    const double k = 1.0 / det;
    p.n[0][0] = c00 * k;
    p.n[1][0] = c01 * k;
    p.n[2][0] = c02 * k;
    p.n[0][1] = (M[0][2] * M[2][1] - M[0][1] * M[2][2]) * k;
    p.n[1][1] = (M[0][0] * M[2][2] - M[0][2] * M[2][0]) * k;
    p.n[2][1] = (M[0][1] * M[2][0] - M[0][0] * M[2][1]) * k;
    p.n[0][2] = (M[0][1] * M[1][2] - M[0][2] * M[1][1]) * k;
    p.n[1][2] = (M[0][2] * M[1][0] - M[0][0] * M[1][2]) * k;
    p.n[2][2] = (M[0][0] * M[1][1] - M[0][1] * M[1][0]) * k;
    for (auto &row : p.n)
        for (double v : row)
            if (!std::isfinite(v)) p.invertible = false;
    return p;
}

// Largest singular value of N: how far a ball of radius 1 in the cloud frame reaches in the world.
double largest_stretch(const Placement &p) {
    double s[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            s[i][j] = 0.0;
            for (int k = 0; k < 3; ++k) s[i][j] += p.n[k][i] * p.n[k][j];
        }
    const double off = s[0][1] * s[0][1] + s[0][2] * s[0][2] + s[1][2] * s[1][2];
    double top;
    if (off == 0.0) {
        top = std::max({s[0][0], s[1][1], s[2][2]});
    } else {
        const double q = (s[0][0] + s[1][1] + s[2][2]) / 3.0;
        const double a = s[0][0] - q, b = s[1][1] - q, c = s[2][2] - q;
        const double pp = std::sqrt((a * a + b * b + c * c + 2.0 * off) / 6.0);
        const double B[3][3] = {{a / pp, s[0][1] / pp, s[0][2] / pp},
                                {s[0][1] / pp, b / pp, s[1][2] / pp},
                                {s[0][2] / pp, s[1][2] / pp, c / pp}};
        const double det = B[0][0] * (B[1][1] * B[2][2] - B[1][2] * B[2][1]) -
                           B[0][1] * (B[1][0] * B[2][2] - B[1][2] * B[2][0]) +
                           B[0][2] * (B[1][0] * B[2][1] - B[1][1] * B[2][0]);
        const double r = std::clamp(det / 2.0, -1.0, 1.0);
        // Near r = -1 (the two largest eigenvalues equal) acos turns a rounding of r into an
        // error of about 2*sqrt(eps*q*pp) in top, up to a few 1e-8 of q: the margin covers it
        // many times over (q, a third of the trace, is at least a third of top).
        top = q + 2.0 * pp * std::cos(std::acos(r) / 3.0) + 1e-6 * q;
    }
    // A relative margin well above the rounding of the closed form keeps the bound one-sided.
    return std::sqrt(std::max(top, 0.0)) * (1.0 + 1e-9) + 1e-300;
}

// The points' box in double, in the cloud frame: its centre less the stored translation (what N
// maps to the world centre) and its half extents.
struct Local {
    double mid[3];
    double half[3];
};

Local local_box(const Box &b, const Placement &p) {
    const linal::DVec3 blo = linal::widen(b.lo), bhi = linal::widen(b.hi);
    const double lo[3] = {blo.x, blo.y, blo.z}, hi[3] = {bhi.x, bhi.y, bhi.z};
    Local l;
    for (int k = 0; k < 3; ++k) {
        l.mid[k] = (lo[k] + hi[k]) * 0.5 - p.t[k];
        l.half[k] = (hi[k] - lo[k]) * 0.5;
    }
    return l;
}

// The sphere of an unmoved cloud: the single-precision formula where it holds every ball, else
// the least float that does. The formula can round below the farthest point: its half diagonal is
// taken from the exact midpoint, not the rounded centre, and each step rounds to nearest.
Sphere unmoved_broadphase(const Pointcloud::Extent &e, float point_radius) {
    const Box b{e.lo, e.hi};
    const Vec3 d = b.hi - b.lo;
    const Sphere s{box_centre(b), 0.5f * std::sqrt((d.x * d.x + d.y * d.y) + d.z * d.z) + point_radius};
    // Differences of floats and their squares are all but exact in double, so the formula's radius
    // is kept exactly when it reaches the farthest point.
    const double kept = static_cast<double>(s.radius) - static_cast<double>(point_radius);
    if (kept >= 0.0 && kept * kept >= e.farthest2) return s;
    // A radius made here has a margin for the square root.
    return {s.center, linal::narrow_up(std::sqrt(e.farthest2) * (1.0 + 1e-15) + static_cast<double>(point_radius))};
}

// How far a shape's centre, taken into the cloud's frame by the tests' single-precision map
// (transform_point3), can land from where it belongs, seen in the world: for a centre within
// `reach` of `centre`, each frame coordinate rounds by at most 4u (sum_j |m_ij| |c_j| + |t_i|), and
// the inverse carries that at most `stretch` times as far. A shape reaching farther is taken in with
// a rounding its own radius covers (cloud_reach_slack).
double frame_rounding(const Placement &p, Vec3 centre, double reach, double stretch) {
    const linal::DVec3 c = linal::widen(centre);
    const double a[3] = {std::fabs(c.x) + reach, std::fabs(c.y) + reach, std::fabs(c.z) + reach};
    double sum = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double e =
            std::fabs(p.m[i][0]) * a[0] + std::fabs(p.m[i][1]) * a[1] + std::fabs(p.m[i][2]) * a[2] + std::fabs(p.t[i]);
        sum += e * e;
    }
    return 4.5 * 0x1p-24 * std::sqrt(sum) * stretch;
}

// Whether the placement keeps a shape's reach within cloud_reach_slack: its largest stretch and the
// map's rounding of a shape's centre within the limits of scene_limits.hpp.
bool keeps_reach(const Placement &p, double stretch) {
    double frobenius2 = 0.0;
    for (const auto &row : p.m)
        for (double v : row) frobenius2 += v * v;
    return stretch <= 1.0 + placement_stretch_limit &&
           4.5 * 0x1p-24 * std::sqrt(frobenius2) * stretch <= placement_rounding_limit;
}

}  // namespace

Sphere broadphase(const Pointcloud &c) {
    if (c.spheres.len() == 0) return {{0.0f, 0.0f, 0.0f}, 0.0f};
    const Box b{c.extent().lo, c.extent().hi};
    if (!c.inverse_transform) return unmoved_broadphase(c.extent(), c.point_radius);
    const Placement p = placement(*c.inverse_transform);
    if (!p.invertible) return {{0.0f, 0.0f, 0.0f}, inf};
    const auto [mid, half] = local_box(b, p);
    double world[3];
    for (int i = 0; i < 3; ++i) world[i] = p.n[i][0] * mid[0] + p.n[i][1] * mid[1] + p.n[i][2] * mid[2];
    const Vec3 centre{static_cast<float>(world[0]), static_cast<float>(world[1]), static_cast<float>(world[2])};
    const double shift[3] = {world[0] - static_cast<double>(centre.x), world[1] - static_cast<double>(centre.y),
                             world[2] - static_cast<double>(centre.z)};
    double reach = 0.0;
    for (int corner = 0; corner < 8; ++corner) {
        const double d[3] = {corner & 1 ? half[0] : -half[0], corner & 2 ? half[1] : -half[1],
                             corner & 4 ? half[2] : -half[2]};
        double len2 = 0.0;
        for (int i = 0; i < 3; ++i) {
            const double w = p.n[i][0] * d[0] + p.n[i][1] * d[1] + p.n[i][2] * d[2] + shift[i];
            len2 += w * w;
        }
        reach = std::max(reach, std::sqrt(len2) * (1.0 + 1e-12));
    }
    return {centre, linal::narrow_up(reach + static_cast<double>(c.point_radius) * largest_stretch(p))};
}

Sphere scene_bound(const Pointcloud &c) {
    Sphere s = broadphase(c);
    const double pr = static_cast<double>(c.point_radius);
    if (!c.inverse_transform || c.spheres.len() == 0 || !std::isfinite(s.radius)) {
        // broadphase adds the point radius to the farthest point's distance: a negative one is taken
        // off twice to add its magnitude instead.
        if (pr < 0.0 && c.spheres.len() != 0) s.radius = linal::narrow_up(static_cast<double>(s.radius) - 2.0 * pr);
        return s;
    }
    const Placement p = placement(*c.inverse_transform);
    const double stretch = largest_stretch(p);
    if (!keeps_reach(p, stretch)) return {s.center, inf};
    const double reach = static_cast<double>(s.radius) - (pr < 0.0 ? 2.0 * pr * stretch : 0.0);
    return {s.center, linal::narrow_up(reach + frame_rounding(p, s.center, reach, stretch))};
}

Cuboid aabb(const Pointcloud &c) {
    const std::array<Vec3, 3> identity{Vec3{1.0f, 0.0f, 0.0f}, Vec3{0.0f, 1.0f, 0.0f}, Vec3{0.0f, 0.0f, 1.0f}};
    if (c.spheres.len() == 0) return {{0.0f, 0.0f, 0.0f}, identity, {0.0f, 0.0f, 0.0f}, true};
    const Box b{c.extent().lo, c.extent().hi};
    const float pr = c.point_radius;
    if (!c.inverse_transform) {
        const Vec3 lo{b.lo.x - pr, b.lo.y - pr, b.lo.z - pr};
        const Vec3 hi{b.hi.x + pr, b.hi.y + pr, b.hi.z + pr};
        return {{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f},
                identity,
                {(hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f, (hi.z - lo.z) * 0.5f},
                true};
    }
    const Placement p = placement(*c.inverse_transform);
    if (!p.invertible) return {{0.0f, 0.0f, 0.0f}, identity, {inf, inf, inf}, true};
    const auto [mid, half] = local_box(b, p);
    float centre[3], out[3];
    for (int i = 0; i < 3; ++i) {
        const double *row = p.n[i];
        const double w = row[0] * mid[0] + row[1] * mid[1] + row[2] * mid[2];
        centre[i] = static_cast<float>(w);
        // The box of the points maps to a parallelepiped, each ball to an ellipsoid reaching
        // pr * |row| along this axis.
        const double extent = std::fabs(row[0]) * half[0] + std::fabs(row[1]) * half[1] + std::fabs(row[2]) * half[2] +
                              static_cast<double>(pr) * std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
        out[i] = linal::narrow_up((extent + std::fabs(w - static_cast<double>(centre[i]))) * (1.0 + 1e-12));
    }
    return {{centre[0], centre[1], centre[2]}, identity, {out[0], out[1], out[2]}, true};
}

bool abs_diff_eq(const Pointcloud &a, const Pointcloud &b, float max_abs_diff) {
    return std::fabs(a.point_radius - b.point_radius) <= max_abs_diff && a.spheres.abs_diff_eq(b.spheres, max_abs_diff);
}

// ---- motions ---------------------------------------------------------------------------------------

namespace {
// The cloud seen moved by a motion whose inverse is `undo`.
void place(Pointcloud &c, const Affine3 &undo) {
    c.inverse_transform = c.inverse_transform ? *c.inverse_transform * undo : undo;
}
}  // namespace

void translate(Pointcloud &c, Vec3 t) {
    // Undoing a translation leaves the stored matrix as it is: only the translation moves.
    const Affine3 stored = c.inverse_transform.value_or(Affine3::identity());
    c.inverse_transform = Affine3{stored.matrix3, linal::transform_point3(stored, -t)};
}

void rotate_mat(Pointcloud &c, const linal::Mat3 &m) { place(c, linal::inverse(Affine3::from_mat3(m))); }

void rotate_quat(Pointcloud &c, const linal::Quat &q) {
    place(c, linal::inverse(Affine3::from_mat3(linal::Mat3::from_quat(q))));
}

void transform(Pointcloud &c, const Affine3 &a) { place(c, linal::inverse(a)); }

std::expected<Pointcloud, NewCaptError> scaled(const Pointcloud &c, float factor) {
    const float point_radius = c.point_radius * factor;
    const std::optional<Affine3> to_world =
        c.inverse_transform ? std::optional(linal::inverse(*c.inverse_transform)) : std::nullopt;
    std::vector<Vec3> points(c.spheres.len());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Vec3 p{c.spheres.x()[i] * factor, c.spheres.y()[i] * factor, c.spheres.z()[i] * factor};
        points[i] = to_world ? linal::transform_point3(*to_world, p) : p;
    }
    return Pointcloud::make(points, c.r_range[0] * factor, c.r_range[1] * factor, point_radius);
}

}  // namespace brisel

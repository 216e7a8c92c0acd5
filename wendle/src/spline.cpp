#include <wendle/spline.hpp>

#include <wendle/point_list.hpp>
#include <wendle/util.hpp>

namespace wendle::spline {

namespace {

// The Catmull-Rom segment of t in power form, point = 0.5*(u^3*A + (2*P1 + u*C + u^2*B)), with
// its local parameter u and the factor m = n - 1 that turns d/du into d/dt.
//
// Every scalar-vector product multiplies the scalars first and the vector last (u*u^2*A is
// A*(u*u2), 3u^2*A is A*(3*u2), 2u*B is B*(2*u)): one rounding of the scalars, then one per
// component.
struct Piece {
    Vec3 p1, a, b, c;
    float u, m;
};

// Always inlined: returned through memory, its 12-byte vectors are stored and reloaded in pieces.
[[gnu::always_inline]] inline Piece piece_at(const std::vector<Vec3> &p, float t) {
    const std::size_t n = p.size();
    const auto [i, u] = util::segment_at(n, t);
    const Vec3 p0 = p[i == 0 ? 0 : i - 1];
    const Vec3 p1 = p[i];
    const Vec3 p2 = p[i + 1];
    const Vec3 p3 = p[i + 2 < n ? i + 2 : n - 1];
    return {
        p1, ((p1 * 3.0f - p0) - p2 * 3.0f) + p3, ((p0 * 2.0f - p1 * 5.0f) + p2 * 4.0f) - p3, p2 - p0,
        u,  static_cast<float>(n - 1),
    };
}

}  // namespace

Vec3 Spline::point(float t) const {
    if (points.empty()) return {};
    if (points.size() == 1) return points[0];
    const Piece s = piece_at(points, t);
    const float u2 = s.u * s.u;
    return (s.a * (s.u * u2) + ((s.p1 * 2.0f + s.c * s.u) + s.b * u2)) * 0.5f;
}

Vec3 Spline::velocity(float t) const {
    if (points.size() < 2) return {};
    const Piece s = piece_at(points, t);
    const float u2 = s.u * s.u;
    return ((s.a * (3.0f * u2) + (s.c + s.b * (2.0f * s.u))) * 0.5f) * s.m;
}

Vec3 Spline::acceleration(float t) const {
    if (points.size() < 2) return {};
    const Piece s = piece_at(points, t);
    return ((s.b * 2.0f + s.a * (6.0f * s.u)) * 0.5f) * (s.m * s.m);
}

Spline Spline::subcurve(float t0, float t1) const { return util::trim_point_list(*this, t0, t1); }

Spline Spline::reversed() const { return util::reversed_point_list(*this); }

std::size_t Spline::panels() const {
    const std::size_t segments = points.empty() ? 0 : points.size() - 1;
    return segments * 8 > 16 ? segments * 8 : 16;
}

float Spline::length() const { return util::integrate_speed(*this, 1.0f, panels()); }

float Spline::arc_length_to(float t) const { return util::integrate_speed(*this, clamp(t, 0.0f, 1.0f), panels()); }

Nearest Spline::nearest(Vec3 query) const {
    if (auto few = util::few_points_nearest(points, query)) return *few;
    return sample_and_refine(*this, query, 16 * (points.size() - 1));
}

}  // namespace wendle::spline

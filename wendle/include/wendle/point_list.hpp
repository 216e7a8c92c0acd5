// What the two curves through a list of points (spline, polyline) share: their trimming and their
// answers for fewer than two points.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include <wendle/curve.hpp>

namespace wendle {

// A curve whose field `points` is its owned list of points, given whole when the curve is made (a
// polyline keeps running sums made from it).
template <class C>
concept PointListCurve = Curve<C> && requires(const C &c) {
    { c.points } -> std::convertible_to<const std::vector<Vec3> &>;
};

namespace util {

// The piece between the ordered, clamped parameters lo and hi as a new curve of the same type: the
// evaluated point(lo), every stored interior point strictly inside (lo + EPSILON, hi - EPSILON),
// then point(hi). The stored end points are never copied. Fewer than two points: a copy.
template <PointListCurve C>
C trim_point_list(const C &c, float t0, float t1) {
    const std::size_t n = c.points.size();
    if (n < 2) return c;
    const auto [lo, hi] = ordered_range(t0, t1);
    const float m = static_cast<float>(n - 1);
    std::vector<Vec3> kept;
    kept.reserve(n);
    kept.push_back(c.point(lo));
    for (std::size_t k = 1; k + 1 < n; ++k) {
        const float tk = static_cast<float>(k) / m;
        if (lo + EPSILON < tk && tk < hi - EPSILON) kept.push_back(c.points[k]);
    }
    kept.push_back(c.point(hi));
    return C{std::move(kept)};
}

template <PointListCurve C>
C reversed_point_list(const C &c) {
    return C{std::vector<Vec3>(c.points.rbegin(), c.points.rend())};
}

// The nearest-point answer of a curve with no points (nothing is near: +infinity) or one point;
// empty for two or more points.
inline std::optional<Nearest> few_points_nearest(const std::vector<Vec3> &points, Vec3 query) {
    if (points.empty()) return Nearest{0.0f, Vec3{}, INF_F32};
    if (points.size() == 1) return Nearest{0.0f, points[0], linal::distance_squared(query, points[0])};
    return std::nullopt;
}

}  // namespace util
}  // namespace wendle

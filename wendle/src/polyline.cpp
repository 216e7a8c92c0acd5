#include <wendle/polyline.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

#include <wendle/point_list.hpp>
#include <wendle/util.hpp>

namespace wendle::polyline {

namespace {

float segment_length(const std::vector<Vec3> &p, std::size_t k) { return linal::length(p[k + 1] - p[k]); }

}  // namespace

Points::Points(std::vector<Vec3> points) : points_(std::move(points)) {
    const std::size_t n = points_.size();
    if (n < 2) return;
    sums_.reserve(n);
    float before = 0.0f;
    sums_.push_back(before);
    for (std::size_t k = 0; k + 1 < n; ++k) {
        before = before + segment_length(points_, k);
        sums_.push_back(before);
    }
}

Vec3 Polyline::point(float t) const {
    if (points.empty()) return {};
    if (points.size() == 1) return points[0];
    const auto [i, u] = util::segment_at(points.size(), t);
    return (1.0f - u) * points[i] + u * points[i + 1];
}

Vec3 Polyline::velocity(float t) const {
    if (points.size() < 2) return {};
    const std::size_t i = util::segment_at(points.size(), t).i;
    return (points[i + 1] - points[i]) * static_cast<float>(points.size() - 1);
}

Vec3 Polyline::acceleration(float) const { return {}; }

Polyline Polyline::subcurve(float t0, float t1) const { return util::trim_point_list(*this, t0, t1); }

Polyline Polyline::reversed() const { return util::reversed_point_list(*this); }

std::vector<LineSegment> Polyline::segments() const {
    std::vector<LineSegment> out;
    if (points.size() < 2) return out;
    out.reserve(points.size() - 1);
    for (std::size_t k = 0; k + 1 < points.size(); ++k) out.push_back({points[k], points[k + 1]});
    return out;
}

// The sum from -0 is the last running sum (from +0) for two or more points: no segment length is
// -0 (a square root of a sum of squares), and -0 + x and +0 + x agree for every other x.
float Polyline::length() const { return points.size() < 2 ? -0.0f : points.sums().back(); }

float Polyline::arc_length_to(float t) const {
    if (points.size() < 2) return 0.0f;
    const auto [i, u] = util::segment_at(points.size(), clamp(t, 0.0f, 1.0f));
    return points.sums()[i] + u * segment_length(points, i);
}

// The walk from the start stops at the first segment whose end reaches s (else at the last), and
// takes the local parameter in it. A segment of (near) zero length gives its start; NaN s falls
// through to the last segment, where the number-preferring min makes the local parameter 1.
//
// The walk's sums are the running sums, so the stop is found by a binary search: the segment ends
// rise (no length is negative) up to the first NaN and are NaN from there on, where the walk's
// test fails too; "short of s and not NaN" thus holds for a prefix of them.
float Polyline::t_at_distance(float s) const {
    const std::size_t n = points.size();
    if (n < 2) return 0.0f;
    const float target = clamp(s, 0.0f, length());
    const std::span<const float> sums = points.sums();
    const std::span<const float> ends = sums.subspan(1, n - 2);  // of segments 0 .. n-3
    std::size_t k =
        static_cast<std::size_t>(std::partition_point(ends.begin(), ends.end(),
                                                      [&](float end) { return !(target <= end) && !std::isnan(end); }) -
                                 ends.begin());
    if (k < ends.size() && std::isnan(ends[k])) k = n - 2;
    const float before = sums[k];
    const float len = segment_length(points, k);
    float local = (target - before) / len;
    if (local < 0.0f) local = 0.0f;
    local = len > EPSILON ? std::fmin(local, 1.0f) : 0.0f;
    return (local + static_cast<float>(k)) / static_cast<float>(n - 1);
}

Nearest Polyline::nearest(Vec3 query) const {
    if (auto few = util::few_points_nearest(points, query)) return *few;
    const std::size_t n = points.size();
    Nearest best{0.0f, points[0], INF_F32};
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const Vec3 a = points[k];
        const Vec3 b = points[k + 1];
        const Vec3 d = b - a;
        const float len2 = linal::dot(d, d);
        const float u = len2 <= EPSILON ? 0.0f : clamp(linal::dot(d, query - a) / len2, 0.0f, 1.0f);
        const Vec3 c = (1.0f - u) * a + u * b;
        const float dist = linal::distance_squared(query, c);
        if (dist < best.dist_sq) best = {(u + static_cast<float>(k)) / static_cast<float>(n - 1), c, dist};
    }
    return best;
}

}  // namespace wendle::polyline

// Straight segments between consecutive points. Each of the n - 1 segments gets an equal share of
// [0, 1] whatever its length; parameters outside [0, 1] hold the end points. Arc length, its
// inverse and the nearest point are exact.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <vector>

#include <wendle/curve.hpp>
#include <wendle/line_segment.hpp>

namespace wendle::polyline {

// A polyline's points together with the running sums of its segment lengths: sum k is the length
// of segments 0 .. k-1, added in order from +0 (the additions of a walk from the start), made once
// when the points are given. The points cannot be changed in place, only replaced whole, so the
// sums always belong to them; arc length and its inverse read and search the sums instead of
// walking the segments on every call. 4 bytes per point beside the point's 12.
class Points {
public:
    Points() = default;
    // Implicit both ways: a polyline's points are given and read as a list of points.
    Points(std::vector<Vec3> points);
    Points(std::initializer_list<Vec3> points) : Points(std::vector<Vec3>(points)) {}
    operator const std::vector<Vec3> &() const { return points_; }

    std::size_t size() const { return points_.size(); }
    bool empty() const { return points_.empty(); }
    const Vec3 &operator[](std::size_t k) const { return points_[k]; }
    const Vec3 &front() const { return points_.front(); }
    const Vec3 &back() const { return points_.back(); }
    const Vec3 *data() const { return points_.data(); }
    const Vec3 *begin() const { return points_.data(); }
    const Vec3 *end() const { return points_.data() + points_.size(); }
    auto rbegin() const { return points_.rbegin(); }
    auto rend() const { return points_.rend(); }

    // One sum per point for two or more points, else none.
    std::span<const float> sums() const { return sums_; }

private:
    std::vector<Vec3> points_;
    std::vector<float> sums_;
};

struct Polyline {
    Points points;  // any number, duplicates and non-finite values kept

    // n = 0: the origin; n = 1: the point.
    Vec3 point(float t) const;
    // (p(i+1) - p(i))*(n - 1) on the segment of t; zero below two points.
    Vec3 velocity(float t) const;
    // Always zero.
    Vec3 acceleration(float t) const;

    // The trimmed piece exactly: point(lo), the stored points strictly between, point(hi).
    Polyline subcurve(float t0, float t1) const;
    Polyline reversed() const;
    // The n - 1 segments from each point to the next; none below two points.
    std::vector<LineSegment> segments() const;

    // Summed from -0, so fewer than two points give -0.
    float length() const;
    float arc_length_to(float t) const;
    // The segment the walk over the segments stops at, found by searching the running sums.
    float t_at_distance(float s) const;
    // Exact projection on every segment; the earlier segment wins a tie.
    Nearest nearest(Vec3 query) const;
};

}  // namespace wendle::polyline

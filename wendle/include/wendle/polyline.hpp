// Straight segments between consecutive points. Each of the n - 1 segments gets an equal share of
// [0, 1] whatever its length; parameters outside [0, 1] hold the end points. Arc length, its
// inverse and the nearest point are exact.
#pragma once

#include <vector>

#include <wendle/curve.hpp>
#include <wendle/line_segment.hpp>

namespace wendle::polyline {

struct Polyline {
    std::vector<Vec3> points;  // any number, duplicates and non-finite values kept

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
    // The exact walk over the segments, in place of the Newton steps of other curves.
    float t_at_distance(float s) const;
    // Exact projection on every segment; the earlier segment wins a tie.
    Nearest nearest(Vec3 query) const;
};

}  // namespace wendle::polyline

// The uniform Catmull-Rom spline through a list of points: stored point k lies at t = k/(n - 1),
// the end points stand in for their own missing neighbours, and parameters outside [0, 1] hold
// the end points (no extrapolation).
#pragma once

#include <cstddef>
#include <vector>

#include <wendle/curve.hpp>

namespace wendle::spline {

struct Spline {
    std::vector<Vec3> points;  // any number, duplicates and non-finite values kept

    // n = 0: the origin; n = 1: the point.
    Vec3 point(float t) const;
    // Derivatives with respect to t (the segment's own parameter times n - 1); zero below two points.
    Vec3 velocity(float t) const;
    Vec3 acceleration(float t) const;

    // A new spline through point(lo), the stored points strictly between, and point(hi): it passes
    // through the kept points but is not in general the same shape as this piece of the receiver.
    Spline subcurve(float t0, float t1) const;
    Spline reversed() const;

    // Panels of the speed integration: 8 per segment, at least 16.
    std::size_t panels() const;
    float length() const;
    float arc_length_to(float t) const;
    // 16 samples per segment, then the refinement of the sampled search.
    Nearest nearest(Vec3 query) const;
};

}  // namespace wendle::spline

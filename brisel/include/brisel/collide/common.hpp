// What every pair test shares: the two forms of a test, the constants, the parameter clamps and
// the line piece that the three line kinds turn into.
//
// Every pair test is `template <Form F> bool a_b_collides(const A &, const B &)`, a before b in the
// kind order sphere, capsule, cuboid, cylinder, polytope, polygon, the line kinds (`line` stands
// for all three), plane, point cloud, and is declared in the header of a's kind; a body out of line
// is in a's source file, except that the tests against polygons and point clouds live beside the
// polygon's distance measures and the cloud's point scans. A test that starts with a bound
// rejection runs it in the bounded form only: the `collides` methods of the shape classes run
// Form::bounded; a scene query has already compared bound spheres and runs Form::narrow, which
// skips that step and nothing else. For every other test the two forms are one computation; defined
// out of line, it is the narrow form's, which the bounded form runs. A body in a header is declared
// `inline`: a template alone gets the compiler's smaller inlining limit, and these few instructions
// cost less than the call they would otherwise be in a caller's loop.
#pragma once

#include <cmath>
#include <concepts>
#include <limits>

#include <brisel/math.hpp>
#include <wendle/line.hpp>
#include <wendle/line_segment.hpp>
#include <wendle/ray.hpp>

namespace brisel {

enum class Form { bounded, narrow };

// Declared here so that every kind's header can declare its test against point clouds without
// the cloud's point tree.
struct Pointcloud;

// The largest finite single-precision value: the distance of an empty outline, interval seeds.
inline constexpr float MAX_F32 = 3.4028235e38f;
inline constexpr float INF_F32 = std::numeric_limits<float>::infinity();

namespace collide {

template <Form F>
constexpr bool bounded = F == Form::bounded;

// Clamp by two explicit comparisons, below lo first: NaN passes through unchanged. Not
// wendle::clamp, which returns lo at once: on a reversed range (lo > hi) this one goes on to hi,
// and a point tree read from a state may hold reversed leaf boxes.
inline float clamp_nan_through(float v, float lo, float hi) {
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    return v;
}

inline float clamp01(float v) { return clamp_nan_through(v, 0.0f, 1.0f); }

// clamp(x, a, b) = min(max(x, a), b) with the number-preferring min and max: NaN becomes a.
inline float clamp_number(float v, float lo, float hi) { return std::fmin(std::fmax(v, lo), hi); }

// max(v, 0) as a selection: a NaN excess stays NaN, so a NaN coordinate never measures as inside.
inline float positive_part(float v) { return v < 0.0f ? 0.0f : v; }

}  // namespace collide

// A line kind as a parametric piece origin + t*dir, t in [t_min, t_max]; dir is never normalised.
struct LinePiece {
    Vec3 origin;
    Vec3 dir;
    float t_min;
    float t_max;
};

inline LinePiece line_piece(const wendle::Line &l) { return {l.origin, l.dir, -INF_F32, INF_F32}; }
inline LinePiece line_piece(const wendle::Ray &r) { return {r.origin, r.dir, 0.0f, INF_F32}; }
inline LinePiece line_piece(const wendle::LineSegment &s) { return {s.start, s.end - s.start, 0.0f, 1.0f}; }

template <class T>
concept LineKind =
    std::same_as<T, wendle::Line> || std::same_as<T, wendle::Ray> || std::same_as<T, wendle::LineSegment>;

}  // namespace brisel

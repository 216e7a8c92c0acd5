// The numbers a scene's bounds and prefilters decide by, each with its unit and its reason, and the
// order their soundness rests on, checked when compiled. The scene (collider.hpp), its queries
// (collide/scene.cpp) and the clouds' own prefilters (pointcloud.hpp, pointcloud.cpp,
// collide/pointcloud.cpp) read them from here.
//
// From the smallest up: the rounding of one single-precision operation; the margins by which a
// check in single precision settles what double would (hold_quick_margin, frame_quick_margin); the
// slacks below a cloud's (tree_reach_slack, cloud_outline_slack, the placements a cloud keeps a
// bound for); how far an item the scene holds may reach past its bound (bound_frame_tolerance);
// the cloud's slack; and above them all the scene sphere's, which no bound test behind it reaches
// past.
#pragma once

namespace brisel {

// The relative rounding of one single-precision operation, half an ulp of 1. Unit: a share.
inline constexpr double unit_roundoff = 0x1p-24;

// ---- holding a bound in the scene sphere ----------------------------------------------------------

// The quick checks of a hold: a bound lies inside the scene sphere when, in single precision, it
// does by a relative 2^-20 of the radius (and of the squared reach, in hold_sphere's). The checks
// round by a few unit roundoffs (hold_sphere's reach squared by about 5 and its room by 2; the
// merge's distance, the growth step's own, by about 3.5 and its sum by 1), so that margin settles
// only what double would; the rest is measured in double. Unit: a share of a length.
inline constexpr float hold_quick_margin = 0x1p-20f;

// ---- items that reach past their bound ------------------------------------------------------------

// How far from orthonormal a box's axes (|a_i . a_j - [i == j]|), and how far from 1 a cylinder's
// rdv * |dir|^2, may be for its bound to hold it: 2^-18, four times what a motion that keeps lengths
// to 1e-6 (keeps_lengths) leaves. The pair tests then reach past the bound by at most 1.5 * 2^-18
// (a box) and 2 * 2^-18 (a cylinder) of the reach, below the scene's slack. Unit: a share (of 1,
// the length of a unit axis).
inline constexpr double bound_frame_tolerance = 0x1p-18;

// The same checked in single precision first: a Gram entry of three products rounds by at most 3
// unit roundoffs of |a_i| |a_j|, and rdv * |dir|^2 by 4 of its value, both below 2^-22 while the
// axes are within the tolerance of unit length. Within the tolerance by this margin in single
// precision is within it in double; what is not is measured in double. Unit: as the tolerance.
inline constexpr float frame_quick_margin = 0x1p-21f;

// ---- clouds -------------------------------------------------------------------------------------

// How far past the sum of the radii a prefilter in front of a cloud's own test reaches: a relative
// 2^-17, far above the test's own rounding and the stretch of the placements a bound is kept for.
// Unit: a factor of a reach.
inline constexpr float cloud_reach_slack = 1.0f + 0x1p-17f;

// How far past what a shape reaches the cloud's tree is asked: room for the tree's single-precision
// comparison (a few ulps) and for a moved box's axes that round off unit length. Unit: a share of
// the reach.
inline constexpr double tree_reach_slack = 0x1p-20;

// How far past a polygon's bound sphere (plus the point radius) a point's ball may lie and still be
// tested against the polygon's outline: the rounding of the distances. Unit: a factor of a reach.
inline constexpr float cloud_outline_slack = 1.0f + 0x1p-20f;

// The placements a cloud keeps a finite bound for: those whose largest stretch is at most 1 plus
// placement_stretch_limit (a polygon's reach stretches by its square; unit: a share of a length),
// and whose map rounds a shape's centre by at most placement_rounding_limit of the shape's radius
// (unit: a share of the radius).
inline constexpr double placement_stretch_limit = 0x1p-20;
inline constexpr double placement_rounding_limit = 0x1p-20;

// ---- the scene sphere's prefilter ----------------------------------------------------------------

// How far past the sum of the radii a scene sphere's prefilter reaches: a relative 2^-16, above
// every bound test behind it (the cloud's, the largest) and their rounding, and above how far an
// item the scene holds reaches past its bound, so that a bound the scene sphere holds is never
// reached where the scene sphere is not. Unit: a factor of a reach.
inline constexpr float scene_reach_slack = 1.0f + 0x1p-16f;

// And 2^-20 of the coordinates: the rounding of centres that motions move one by one, each by a
// few unit roundoffs of its coordinates. Unit: a share of a coordinate.
inline constexpr float scene_coordinate_slack = 0x1p-20f;

// ---- their order ----------------------------------------------------------------------------------

namespace limits_check {
constexpr double share(float factor) { return static_cast<double>(factor) - 1.0; }
}  // namespace limits_check

// The single-precision checks settle only what double would: each margin is above the check's own
// rounding, and the frame check's below the tolerance it stands in for.
static_assert(static_cast<double>(hold_quick_margin) >= 8 * unit_roundoff,
              "the quick hold check rounds within its margin");
static_assert(static_cast<double>(frame_quick_margin) >= 4 * unit_roundoff * (1 + bound_frame_tolerance) &&
                  static_cast<double>(frame_quick_margin) < bound_frame_tolerance,
              "the single-precision frame check settles only what the tolerance allows");
static_assert(static_cast<double>(scene_coordinate_slack) >= 8 * unit_roundoff,
              "a moved centre rounds within the coordinate slack");
// What a cloud's own tests reach past their bound stays within the cloud's slack.
static_assert(4 * tree_reach_slack <= limits_check::share(cloud_reach_slack), "the tree's question is within "
                                                                              "the cloud's slack");
static_assert(4 * limits_check::share(cloud_outline_slack) <= limits_check::share(cloud_reach_slack),
              "the polygon's outline test is within the cloud's slack");
static_assert((1 + placement_stretch_limit) * (1 + placement_stretch_limit) - 1 + placement_rounding_limit <
                  limits_check::share(cloud_reach_slack),
              "a placement a cloud keeps a bound for stretches its reach within the cloud's slack");
// The scene sphere's slack is above every bound test behind it, with room for their rounding, and
// above how far a held item reaches past its bound (a cylinder's twice the tolerance).
static_assert(limits_check::share(scene_reach_slack) - limits_check::share(cloud_reach_slack) >= 64 * unit_roundoff,
              "the scene's slack is above the cloud's and its rounding");
static_assert(2 * bound_frame_tolerance < limits_check::share(scene_reach_slack),
              "an item the scene holds reaches past its bound by less than the scene's slack");

}  // namespace brisel

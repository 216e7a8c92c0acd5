// The numbers the sweeps decide by, each with its unit and its reason, and the one yardstick that
// says whether a swept result holds its shape. The sweeps' guards and their tests read them from
// here.
#pragma once

namespace brisel::sweep {

// ---- the written thresholds (single precision, compared as written) ----------------------------

// An axis counts as parallel to t when |axis x t|^2 < PARALLEL. Unit: length^4 (the squared cross
// product). Absolute, so alone it says nothing about how far the extended result strays; the
// yardstick below decides that.
inline constexpr float PARALLEL = 1e-10f;
// A polygon is moved inside its own plane when |t . normal| < IN_PLANE. Unit: length.
inline constexpr float IN_PLANE = 1e-6f;
// Two points of the in-plane hull are near-duplicates when both plane coordinates differ by less
// than DUPLICATE. Unit: length, in the polygon's plane coordinates.
inline constexpr float DUPLICATE = 1e-7f;
// A prism's side face is skipped when its edge and t span less than SIDE_FLOOR: |edge x t| itself,
// unit length^2.
inline constexpr float SIDE_FLOOR = 1e-10f;
// The polytope sweep adds a face only where its vertices span more than FACE_SPAN along its normal
// (unit: length) and no face already has a normal within FACE_REPEAT of it (unit: cosine).
inline constexpr float FACE_SPAN = 1e-6f;
inline constexpr float FACE_REPEAT = 0.9999f;
// How far the strip of a line or ray reaches along it. Unit: length.
inline constexpr float REACH = 1e12f;

// ---- the yardstick ----------------------------------------------------------------------------

// A swept result holds its shape when every point X of the shape, moved by s * t for s in [0, 1],
// lies within ROUNDING * (|X| + |t|) of the result, as the pair tests read both: an axis of squared
// length at most the machine epsilon as the ball at its first end, a polygon with the 1e-6 slack
// its edges are tested with. That is 8 ulps of the coordinates the point rounds at (2^-23 is one
// ulp of 1): the written formulas round their results at that scale, so a result that strays by
// less has lost nothing a single-precision caller could have placed there. Unit: a share of a
// length.
inline constexpr double ROUNDING = 0x1p-20;

// The allowance at a point |X| away from the origin, for a sweep along a t of length |t|.
constexpr double allowance(double x_norm, double t_norm) { return ROUNDING * (x_norm + t_norm); }

// What the pair tests' own single-precision arithmetic may lose at a point |X| from the origin (an
// ulp of its coordinates). The guards keep it free: a result they keep then holds by the yardstick
// as the pair tests measure it. Unit: a share of a length.
inline constexpr double PAIR_ROUNDING = 0x1p-23;

// The allowance a guard grants a written result at such a point.
constexpr double guard_allowance(double x_norm, double t_norm) {
    return allowance(x_norm, t_norm) - PAIR_ROUNDING * x_norm;
}

// The cheap single-precision form of the yardstick's |t| term: a stray e with e^2 <= QUICK * |t|^2
// is within the allowance at every point, with a factor of 2 to spare for the rounding of the
// test itself. Unit: a share of a squared length (ROUNDING^2 / 4).
inline constexpr float QUICK = 0x1p-42f;

// How far a plane normal computed in single precision may stray from the true direction, per
// component, before the direction computed in double replaces it (8 ulps of 1). A general normal
// strays by a few ulps, up to about 8 where the two vectors are 0.05 rad from parallel; only nearly
// parallel vectors, which cancel in their cross product, stray further. Unit: a share of a length
// (the normal is a unit vector).
inline constexpr double TILT = 0x1p-20;

}  // namespace brisel::sweep

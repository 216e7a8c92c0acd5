// The numbers the sweeps decide by, each with its unit and its reason, and the one yardstick that
// says whether a swept result holds its shape. The sweeps' guards and their tests read them from
// here; a number derived from another is tied to it by a compile-time check, so that changing one
// without the other is a build error.
#pragma once

#include <brisel/convex_polygon.hpp>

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
// A strip's plane axes are chosen as a polygon's are: the reference direction y unless the normal
// runs within acos(FRAME_SWITCH) of it. Unit: a component of a unit vector.
inline constexpr float STRIP_FRAME = FRAME_SWITCH;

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
// Its share of the |X| term. Unit: a share of ROUNDING.
inline constexpr double GUARD_SHARE = (ROUNDING - PAIR_ROUNDING) / ROUNDING;
static_assert(GUARD_SHARE == 0.875);

// ---- the single-precision bounds that settle most sweeps --------------------------------------

// Single-precision rounding: half an ulp of 1, the most one operation loses of its result. Unit: a
// share of a length.
inline constexpr double UNIT_ROUNDOFF = 0x1p-24;

// The cheap single-precision form of the yardstick's |t| term: a stray e with e^2 <= QUICK * |t|^2
// is within half the |t| term of the allowance at every point, which leaves the other half to the
// rounding of the test itself and to the rounding of the written ends. Unit: a share of a squared
// length.
inline constexpr float QUICK = 0x1p-42f;
static_assert(static_cast<double>(QUICK) == (ROUNDING / 2) * (ROUNDING / 2));

// The part of t across an axis, which a result extended along it (a capsule's, cylinder's or
// segment's, a line's or ray's, measured as |axis x t| over the axis's length) loses, takes more of
// the |t| term: e with e^2 <= QUICK_ACROSS * |t|^2 is within 3/4 of it. Where t runs nearly along
// the axis, the single-precision cross product cancels: each component, the difference of two
// rounded products, is off by 2^-24 of |axis| |t| and its own size, ACROSS_CANCEL of |axis| |t| in
// length, which over a length no shorter than the axis's adds at most 1/8 of the |t| term. The 1/8
// left takes the move's share of the written ends' rounding (END_MOVE, below). Unit: a share of a
// squared length.
inline constexpr float QUICK_ACROSS = 0x1.2p-41f;
inline constexpr double ACROSS_CANCEL = 0x1p-23;
static_assert(static_cast<double>(QUICK_ACROSS) == (0.75 * ROUNDING) * (0.75 * ROUNDING));
static_assert(ACROSS_CANCEL >= 1.7321 * UNIT_ROUNDOFF * (1.0 + 0x1p-20) && ACROSS_CANCEL <= ROUNDING / 8);

// A bound in single precision grants a stray at points no nearer the origin than `room` within
// QUICK_ROOM of that room and QUICK_MOVE of |t|: the allowance's two terms (the |X| term's share
// GUARD_SHARE) less 2^-8 of each for the rounding of the test. Units: shares of a length.
inline constexpr float QUICK_ROOM = 0x1.be4p-21f;
inline constexpr float QUICK_MOVE = 0x1.fep-21f;
static_assert(static_cast<double>(QUICK_ROOM) <= GUARD_SHARE * ROUNDING * (1.0 - 0x1p-8));
static_assert(static_cast<double>(QUICK_MOVE) <= ROUNDING * (1.0 - 0x1p-8));
// The part of t across an axis read from a cross product in single precision: ACROSS_SHARE of |t|
// for its cancellation (ACROSS_CANCEL, rounded up). Unit: a share of a length.
inline constexpr float ACROSS_SHARE = 0x1.01p-23f;
static_assert(static_cast<double>(ACROSS_SHARE) >= ACROSS_CANCEL * (1.0 + 0x1p-20));

// Two strays that add at one point (a cylinder's across stray and the turn of its caps at a rim),
// a and b with a^2 + b^2 <= QUICK_TOGETHER * |t|^2, are together within 3/4 of the |t| term, as
// QUICK_ACROSS says of one: (a + b)^2 <= 2 (a^2 + b^2). Unit: a share of a squared length.
inline constexpr float QUICK_TOGETHER = 0x1.2p-42f;
static_assert(2.0 * static_cast<double>(QUICK_TOGETHER) == static_cast<double>(QUICK_ACROSS));

// Where a single stray is all there is (the sphere rule's capsule leaves out the rounding of c + t),
// a stray e with e^2 <= ROOM_QUICK * room^2 is within the allowance's |X| term at a room `room`
// worked out in single precision: its share GUARD_SHARE of ROUNDING, less 2^-8 of it for the
// rounding of the room and of the test. Unit: a share of a squared length.
inline constexpr float ROOM_QUICK = 0x1.86p-41f;
static_assert(static_cast<double>(ROOM_QUICK) <= (GUARD_SHARE * ROUNDING) * (GUARD_SHARE * ROUNDING) * (1.0 - 0x1p-8));
static_assert(static_cast<double>(ROOM_QUICK) > static_cast<double>(QUICK));

// The written ends of an extension round where the points they are worked out from do (p1 + t,
// p1 + dir, their sum with t, the difference): three roundings of a component of the largest of
// them each way, sqrt(3) * 3 of UNIT_ROUNDOFF in length. Unit: a share of the largest component.
inline constexpr double END_ROUNDING = 5.2 * UNIT_ROUNDOFF;
static_assert(END_ROUNDING * END_ROUNDING >= 3.0 * (3.0 * UNIT_ROUNDOFF) * (3.0 * UNIT_ROUNDOFF));
// The single-precision test measures that stray rather than taking it at its worst: the written
// end against the exact one, worked out in double from the floats (exact but for a few roundings of
// |t|, a share 2^-50 of it), and `stray`, the largest component, sqrt(3) stray in length. It holds
// when END_STRAY * stray <= room + END_MOVE * max|t_i|, with `room` a lower bound on |X| at the
// points it can lose: the allowance's |X| term there, GUARD_SHARE of ROUNDING, and the eighth of its
// |t| term that the across stray leaves (|t| >= max|t_i|) cover it, with 1% to spare for the
// rounding of the test. Unit: shares of a length.
inline constexpr double END_STRAY = 0x1p21;
inline constexpr float END_MOVE = 0.125f;
static_assert(END_STRAY >= 1.7321 / (GUARD_SHARE * ROUNDING) * 1.01);
// (What END_MOVE leaves of that eighth takes the rounding of the ends the room is read from,
// below, and of the stray in double.)
static_assert(static_cast<double>(END_MOVE) + UNIT_ROUNDOFF + 0x1p-28 <=
              (ROUNDING / 4 - ACROSS_CANCEL) / (GUARD_SHARE * ROUNDING));
// A cylinder's caps turn by an angle whose sine times r is `lean`, a length; against a room it
// counts as TURN_STRAY * lean, as END_STRAY counts the end's stray (the |X| term's share
// GUARD_SHARE of ROUNDING, with 1% to spare for the rounding of the test). Unit: a share of a
// length.
inline constexpr double TURN_STRAY = 0x1.3p20;
static_assert(TURN_STRAY >= 1.01 / (GUARD_SHARE * ROUNDING));
// The room at an end's ball is read from the end in single precision, which lies off the exact one by
// the rounding of two sums (p1 + dir, and that plus t): 2^-24 of the end's largest component twice,
// and of t's once (which END_MOVE leaves room for). Scaled by END_SHRINK and rounded, the end's
// component is no larger than the exact end's. Unit: a share of a length.
inline constexpr float END_SHRINK = 1.0f - 0x1p-22f;
static_assert(static_cast<double>(END_SHRINK) * (1.0 + UNIT_ROUNDOFF) <=
              1.0 - 2.0 * UNIT_ROUNDOFF - UNIT_ROUNDOFF * UNIT_ROUNDOFF);

// A hull's path edge that the pair tests read as the ball at its start holds by a single-precision
// bound where its lens, at most |g|^2 / 8r for the path g between the rounded places, and the
// rounding of the moved place (2^-24 of each component, PLACE_ROUNDING of the largest in length)
// are within the allowance at the least distance from the origin its band can have (QUICK_ROOM,
// QUICK_MOVE). Unit: a share of a length.
inline constexpr float PLACE_ROUNDING = 0x1p-23f;
static_assert(static_cast<double>(PLACE_ROUNDING) >= 1.7321 * UNIT_ROUNDOFF);

// An extended box strays by half the part of t across the axis it grows along and by the rounding of
// its written centre and extent. The single-precision bounds take a box's axes, and a polygon's plane
// axes and their cross product, as unit: each squared length within AXES_UNIT of 1 keeps a distance
// read along them, and that part, within AXES_UNIT of their own. Unit: a share of a squared length.
inline constexpr float AXES_UNIT = 0x1p-10f;

// A distance worked out in single precision (a square root of a three-term sum, less a radius) is
// trusted as a room only beyond DISTANCE_ROUNDING of its terms: it carries a few roundings of them,
// well within this. Unit: a share of a length.
inline constexpr float DISTANCE_ROUNDING = 0x1p-20f;
static_assert(static_cast<double>(DISTANCE_ROUNDING) >= 6.0 * UNIT_ROUNDOFF);

// The single-precision turn of three plane points, two products and three differences, is decided
// as written only beyond TURN_ROUNDING of its two products; within it the exact sign decides.
// Unit: a share of |l| + |r|.
inline constexpr float TURN_ROUNDING = 0x1p-20f;
static_assert(static_cast<double>(TURN_ROUNDING) >= 6.0 * UNIT_ROUNDOFF);

// How far a plane normal computed in single precision may stray from the true direction, per
// component, before the direction computed in double replaces it (8 ulps of 1). A general normal
// strays by a few ulps, up to about 8 where the two vectors are 0.05 rad from parallel; only nearly
// parallel vectors, which cancel in their cross product, stray further. Unit: a share of a length
// (the normal is a unit vector).
inline constexpr double TILT = 0x1p-20;
static_assert(TILT == 16.0 * UNIT_ROUNDOFF);

// A step longer than STEP_BEYOND times the largest distance from the origin on the way (|c| + r +
// |t|) strays from a result that leaves it out by more than the allowance anywhere. Unit: a share
// of a length.
inline constexpr float STEP_BEYOND = 0x1p-19f;
static_assert(static_cast<double>(STEP_BEYOND) >= 2.0 * ROUNDING);

// The written in-plane polygon rounds each moved point v + t2 to its plane coordinates, and t2 where
// it projects t onto the plane axes: per component half an ulp of |v + t2| (at most R + |t|, R the
// written polygon's bounding radius, but for that rounding) and the dot product's three roundings of
// at most |t|; in length sqrt(2) times that. So a moved point strays by at most
// PLANE_POINTS * R + PLANE_MOVE * |t|. Unit: shares of a length.
inline constexpr float PLANE_POINTS = 0x1.8p-24f;
inline constexpr float PLANE_MOVE = 0x1.8p-22f;
static_assert(static_cast<double>(PLANE_POINTS) >= 1.4143 * UNIT_ROUNDOFF * (1.0 + 0x1p-20));
static_assert(static_cast<double>(PLANE_MOVE) >= 1.4143 * (1.0 + 3.0) * UNIT_ROUNDOFF * (1.0 + 0x1p-20));
// That stray holds where it is within the allowance's |X| term at the points it can lose (no nearer
// the origin than the polygon's outline, less the stray) and half its |t| term (the other half is the
// move off the plane's, by QUICK): PLANE_ROOM and PLANE_HALF_MOVE of them. Unit: shares of a length.
inline constexpr float PLANE_ROOM = 0x1.cp-21f;
inline constexpr float PLANE_HALF_MOVE = 0x1p-21f;
static_assert(static_cast<double>(PLANE_ROOM) == GUARD_SHARE * ROUNDING);
static_assert(static_cast<double>(PLANE_HALF_MOVE) == ROUNDING / 2);

// A polygon stores each edge as a line, a unit normal and an offset worked out in single precision
// from its two vertices, which lies off the exact edge by a few roundings of the vertices' frame
// coordinates (the offset's two products and sum, the normal's tilt over the edge): at most 2^-22 of
// their distances from the frame origin together. The pair tests read every polygon's edges that
// coarsely, the shape's own as much as a swept one's, so a point inside a swept polygon's outline
// that only the stored line leaves out, by at most EDGE_LINE of the edge's farther vertex's frame
// distance, is no loss. Unit: a share of a length.
inline constexpr double EDGE_LINE = 0x1p-20;
static_assert(EDGE_LINE >= 2.0 * 0x1p-22);

// Where a measure in double weighs a ball's points by the cosine tau between their direction and
// the way they stray, and by how far k along a triangle their centre lies, and no closed form gives
// the least spare, it takes tau in TAU_PIECES and k in K_PIECES even pieces, each at its worst (the
// stray at its top, the room at its least), and splits a piece that fails in four, up to
// PIECE_SPLITS times: sound at any count; at the finest, a piece spans 1/256 in the cosine
// and 1/256 of the lever. Unit: counts.
inline constexpr int TAU_PIECES = 16;
inline constexpr int K_PIECES = 8;
inline constexpr int PIECE_SPLITS = 5;
static_assert(TAU_PIECES << PIECE_SPLITS == 512 && K_PIECES << PIECE_SPLITS == 256);

// A closed form in double from single-precision inputs (a cross product, a few lengths and
// quotients) is exact but for a few roundings of 2^-53 of its terms; its strays are taken larger by
// CLOSED_ROUNDING to cover them. Unit: a share of a length.
inline constexpr double CLOSED_ROUNDING = 0x1p-40;
// The closed form splits an extension's points off the written line by how far off they lie: those
// at most SPLIT of the way to a corner off it, weighed anywhere, and the others, which lie within
// 1 - SPLIT of the axis's and the move's lengths of that corner. Unit: a share.
inline constexpr double SPLIT = 0.75;
// The closed form weighs the way an extension's straying points face in FACING_PIECES even pieces
// along its axis, each at its worst: sound at any count. Unit: a count.
inline constexpr int FACING_PIECES = 8;
// Where the triangles fail, the measure weighs the exact axis's parallelogram in AXIS_PIECES even
// pieces along the axis, each at its worst corner and its nearest place: sound at any count; with
// 64, a piece's corners stray by at most 1/64 of the axis's turn more than its worst point does.
// Unit: a count.
inline constexpr int AXIS_PIECES = 64;
// A vector's length is at most sqrt(3) of its largest component: END_LENGTH rounds that up.
inline constexpr double END_LENGTH = 1.7320508075688776;
static_assert(END_LENGTH * END_LENGTH >= 3.0);

// ---- the mends -----------------------------------------------------------------------------------

// A cylinder read as a ball is lengthened by its radius and grown by the rounding of its coordinates
// (ROUNDING of their size), then by GROWTH times as much each round, for GROWTH_ROUNDS rounds, until
// it holds both balls in double. The last round grows by ROUNDING * GROWTH^(GROWTH_ROUNDS - 1) =
// 2^-6 of its size: far beyond any rounding, and still a sliver of the shape.
inline constexpr double GROWTH = 4.0;
inline constexpr int GROWTH_ROUNDS = 8;
constexpr double last_growth() {
    double g = ROUNDING;
    for (int i = 1; i < GROWTH_ROUNDS; ++i) g *= GROWTH;
    return g;
}
static_assert(last_growth() == 0x1p-6);
// A capsule or cylinder extended along its axis whose written result strays is mended as the same
// piece, grown by what it loses, where that growth is at most GROWN_SHARE of the piece's size (its
// radius plus its length). The grown piece then reaches past the swept volume by about its growth,
// a thousandth of the piece, less than the margins planners add to links; beyond it a capsule takes
// the hull, which is exact, and a cylinder whichever of the two reaches less far past. Unit: a share
// of a length.
inline constexpr double GROWN_SHARE = 0x1p-10;
static_assert(GROWN_SHARE >= 0x1p6 * ROUNDING);

// An in-plane polygon whose rounding strays is mended by the hull of its moved points, each grown by
// PLANE_GROWTH of its size (the points' largest distance from the frame's origin plus |t|) along both
// plane axes, in double and rounded to nearest. The growth holds, each a share of that size: the
// rounding of the grown points (sqrt(2) UNIT_ROUNDOFF), what the chain's single-precision turn drops
// within its rounding (6 UNIT_ROUNDOFF of an edge, at most twice the size), the tilt and offset of the
// edge lines the polygon stores, against which the pair tests read a point (8 UNIT_ROUNDOFF), and the
// rounding of its bounding radius (2 UNIT_ROUNDOFF). Unit: a share of a length.
inline constexpr double PLANE_GROWTH = 0x1p-19;
static_assert(PLANE_GROWTH >= (1.4143 + 12.0 + 8.0 + 2.0) * UNIT_ROUNDOFF);

}  // namespace brisel::sweep

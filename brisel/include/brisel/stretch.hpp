// Swept volumes: the volume a shape covers while it moves in a straight line from where it is to
// where it is plus a translation t. Each sweep returns either one shape of the receiver's own kind,
// enlarged (t runs along the shape's axis or inside its plane: the "extended" case), or a convex
// hull of the swept volume (the "hull" case). Everything is single precision; the receiver is
// read, never changed.
//
// Each sweep first computes its written result: the extended shape where the written test takes t
// as running along it (|axis x t|^2 < 1e-10, strictly, in single precision; a NaN makes it false,
// so a non-finite translation always takes the hull), or in its plane (|t . n| < 1e-6); the hull
// otherwise. Then a guard decides whether that result holds the shape by the sweeps' yardstick
// (sweep_limits.hpp): every point X of the shape moved by s * t, s in [0, 1], within
// 2^-20 * (|X| + |t|) of the result, as the pair tests read both. Where it holds, it is returned to
// the bit. The guard measures the stray where the points the result can lose lie, with
// single-precision bounds first, so that a result that holds pays almost nothing:
// - the sphere rule's capsule: what its axis (c + t) - c leaves out of t, at the front of the moved
//   ball and on the capsule's shell (an axis too short to read leaves out all of t);
// - an extended capsule, cylinder or segment: the part of t across the axis, largest at a corner of
//   the exact moved axis, and what the sums of its ends round off, against the points it can lose:
//   first in closed form (at the shape's distance from the origin, at the corners, at its shell, by
//   the way the straying points face), then on the shell of the written shape (r less the origin's
//   distance from its axis), across and along the axis together, at the end balls, behind a start
//   ball that holds the back of the moved one; a cylinder's caps also turn with the written axis, at
//   the rim;
// - a line or ray: the part of t across it, at the moved line, and a ray's moved origin;
// - an extended box: face by face, the part of t across the axis it grows along and the rounding of
//   its centre and extent, at the faces that fall short, as far from the origin as all the box's
//   faces together say; the box takes the first axis that holds it, or else the one t runs most
//   nearly along;
// - an in-plane polygon: |t . n|, at the moved polygon; its near-duplicate points merge only where
//   the polygon's bound still holds them or that loses less than the allowance at their place, and
//   a corner the single-precision chain keeps although it is not convex stays where no point lies
//   beyond an edge by more than the allowance; the rounding of its moved points, and the chain's,
//   where they can lose points (outside the outline, and beyond the bounding radius or an edge's
//   slack), at their own distance from the origin;
// - a hull's path edges, read as balls where t is too short to read: the ball on its way, against
//   the balls at both places that the axis edges hold (its lens first, in single precision).
// Where the guard fails, the result is mended:
// - the hull (a polygon's prism, a line kind's strip);
// - an extended box along no axis that holds it: the box around its path, centred as written, its
//   extents grown by the rounding of that centre;
// - a capsule or sphere capsule read as a ball where its axis is too short to read: the ball around
//   both places; a cylinder read as a ball: lengthened by its radius at both ends;
// - a capsule or cylinder extended along its axis: one piece of its kind, grown by what it loses (a
//   capsule's radius by the axis stray; a cylinder's radius by the across stray and each end by its
//   cap's turn, radius times tilt, and rounding), where that is at most a thousandth of the piece or
//   the move runs exactly along it; beyond, a capsule's hull, and for a cylinder whichever of the
//   grown cylinder and the hull reaches less past the swept volume;
// - a hull's path edge read as a ball: the ball half way, of radius sqrt(r^2 + |t|^2 / 4), which
//   with the end balls holds the path (or, where the axis edges are balls too, the ball around both
//   places);
// - a segment (or a scene's point) moved exactly along itself: a thin parallelogram around its path;
// - near-duplicate polygon points that do not hold: kept; a corner that does not hold: dropped; an
//   in-plane polygon whose rounding strays: the hull of its points, each grown by 2^-19 of the
//   polygon's size along both plane axes.
// Every size a mend works out is rounded outward: in double and rounded up, or in single precision
// grown by its own rounding.
//
// Hull normals and box axes are unit vectors computed as written, a * (1 / sqrt(|a|^2)). Where
// |a|^2 leaves the normal single-precision range (a cross product of a tiny and a huge vector, a
// direction near the limits of the range), that reciprocal is inexact or not finite, and the
// direction alone (for a cross product, the product too) is computed in double precision from the
// same single-precision inputs instead, then rounded.
// So no hull of finite input has a NaN plane: every plane offset is the largest projection of the
// hull's own vertices, and the hull holds the swept shape.
//
// Flat pieces are laid through the shape's own points instead: the strip of a line kind lies in the
// plane of its direction and t, and each side face of a polygon's prism through an edge's first
// vertex. There a tilted normal leaves the rest of the shape off the plane, and the normal of two
// nearly parallel vectors (t nearly along the direction or along an edge) is tilted by cancellation
// in single precision, by up to 0.03 rad. Such a normal, one that strays from the true direction
// by more than 2^-20 in a component, is replaced by the true direction, computed in double from the
// same inputs and rounded; every other normal keeps the bits of the single-precision formula.
// A side face keeps its plane while that holds the polygon's vertices at both ends by the
// yardstick; where the vertices' rounding tilts a short edge's normal, or the frame origin lies
// within rounding of an edge so that the side is judged wrongly, the face is turned away from the
// vertices and moved out to the farthest of them.
#pragma once

#include <array>
#include <optional>
#include <variant>

#include <brisel/capsule.hpp>
#include <brisel/collider.hpp>
#include <brisel/convex_polygon.hpp>
#include <brisel/convex_polytope.hpp>
#include <brisel/cuboid.hpp>
#include <brisel/cylinder.hpp>
#include <brisel/plane.hpp>
#include <brisel/pointcloud.hpp>
#include <brisel/sphere.hpp>
#include <wendle/line.hpp>
#include <wendle/line_segment.hpp>
#include <wendle/ray.hpp>

namespace brisel {

// A capsule or cylinder moved across its axis: the slab (the parallelogram of the axis's two
// positions, 2 * radius thick) and four edge capsules, which cover the rounded or capped rims that
// stick out of the slab. Neither part alone covers the volume.
struct AxialHull {
    ConvexPolytope slab;
    // In this order: the axis at the start, the axis at the end, the path of p1, the path of p2.
    std::array<Capsule, 4> edges;
};

// Each result is the extended shape (first alternative) or the hull (second).
std::variant<Capsule, AxialHull> stretch(const Capsule &c, Vec3 t);
// The edge pieces of a swept cylinder are capsules too.
std::variant<Cylinder, AxialHull> stretch(const Cylinder &c, Vec3 t);
std::variant<Cuboid, ConvexPolytope> stretch(const Cuboid &b, Vec3 t);
// In its own plane (|t . normal| < 1e-6 and within the yardstick), the hull of the polygon and its
// moved copy in the same frame (where the single-precision chain keeps a corner that is not convex
// to the last bit and its edges then leave a point out, the corner goes); otherwise the prism
// between them.
std::variant<ConvexPolygon, ConvexPolytope> stretch(const ConvexPolygon &p, Vec3 t);
ConvexPolytope stretch(const ConvexPolytope &p, Vec3 t);
// Across its direction, a line or ray sweeps a strip, represented by a polygon reaching 1e12
// along the direction, in a frame whose first axis runs along the line and whose origin is the
// middle of the path of the line's origin (so that its width near the origin is exact); a segment
// sweeps a parallelogram.
std::variant<wendle::Line, ConvexPolygon> stretch(const wendle::Line &l, Vec3 t);
std::variant<wendle::Ray, ConvexPolygon> stretch(const wendle::Ray &r, Vec3 t);
std::variant<wendle::LineSegment, ConvexPolygon> stretch(const wendle::LineSegment &s, Vec3 t);

// The sphere unchanged when t is no translation (zero, not finite, or too small or too large to
// normalise in single precision; a small one only where that holds the moved ball); else the
// capsule from the centre to the centre plus t.
std::variant<Sphere, Capsule> stretch(const Sphere &s, Vec3 t);
// The half-space grows when moved along its normal and stays when moved against it: offset
// d + max(n . t, 0), a NaN product counting as 0.
Plane stretch(const Plane &p, Vec3 t);

// The scene swept along t: every obstacle replaced by the pieces of its sweep, so that one scene
// query asks whether a shape meets any obstacle on its way. Nothing when the scene holds a point
// cloud (clouds cannot be swept). The receiver's collections are swept in order::sweep, each in
// its stored order, and each piece goes where its kind belongs: a moved sphere becomes a capsule,
// a point sweeps as the segment from it to itself (the segment p -> p + t, or where that would be
// read as a point, a thin parallelogram), a hull a polytope (with the four edge capsules of a
// capsule or cylinder), a line kind's strip a polygon. The result's mask and scene sphere are rebuilt from
// its items (unbounded when it holds a plane, line or ray).
std::optional<Collider<NoPcl>> try_stretch(const Collider<Pointcloud> &scene, Vec3 t);

}  // namespace brisel

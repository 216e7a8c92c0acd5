// Scene queries: does a shape touch anything a scene holds?
//
// Every query reads the kind mask first (an empty mask answers false and reads nothing else),
// then walks the kinds whose bit is set in the scene's query order (order::query of
// collider.hpp): spheres, points, capsules, cuboids, cylinders, segments, polygons, polytopes,
// planes, lines, rays, point clouds. The first item that passes ends the walk with true. Each
// query kind has its own row: which kinds it visits at all, the prefilter in front of each kind,
// and the form of each pair test, as listed in scene.cpp. The prefilters:
//
// - kind bounds: the query's bound sphere against every bound sphere of the kind, eight at a
//   time; a miss skips the kind, a hit runs the pair test on every item of the kind;
// - blocks of eight (the sphere query against capsules, boxes and cylinders): each block of eight
//   items runs its pair tests only when the query sphere reaches one of the block's eight bounds;
//   the items past the last whole block are tested without a bound;
// - half-space blocks (the plane query against the same three kinds): the same blocks, with the
//   test "the bound sphere reaches into the half-space";
// - own bounds (the sphere and point queries against spheres and points): the items are their own
//   bounds, so the bound test is the pair test;
// - clouds: the collection of clouds against the shape (pointclouds_collide), behind their bounds;
// - none: every item is tested.
//
// A cell's pair test is the matrix's (collide/pair.hpp) in its narrow form, without the bound
// pre-test of the `collides` form, except that the polytope query keeps its box against the
// scene's spheres. Queries never fail, and allocate nothing but in one place: a polytope query
// against a placed point cloud copies the polytope (its planes and hull) to map it into the
// cloud's frame.
#pragma once

#include <brisel/capsule.hpp>
#include <brisel/collider.hpp>
#include <brisel/convex_polygon.hpp>
#include <brisel/convex_polytope.hpp>
#include <brisel/cuboid.hpp>
#include <brisel/cylinder.hpp>
#include <brisel/plane.hpp>
#include <brisel/point.hpp>
#include <brisel/pointcloud.hpp>
#include <brisel/sphere.hpp>
#include <wendle/line.hpp>
#include <wendle/line_segment.hpp>
#include <wendle/ray.hpp>

namespace brisel {

// Whether the shape touches (contact counts) anything held by the scene.
bool query_collider(const Sphere &s, const Collider<Pointcloud> &scene);
bool query_collider(const Capsule &c, const Collider<Pointcloud> &scene);
bool query_collider(const Cylinder &c, const Collider<Pointcloud> &scene);
bool query_collider(const Cuboid &b, const Collider<Pointcloud> &scene);
bool query_collider(const ConvexPolygon &p, const Collider<Pointcloud> &scene);
bool query_collider(const ConvexPolytope &p, const Collider<Pointcloud> &scene);
bool query_collider(const Plane &p, const Collider<Pointcloud> &scene);
bool query_collider(const wendle::LineSegment &s, const Collider<Pointcloud> &scene);
bool query_collider(const wendle::Line &l, const Collider<Pointcloud> &scene);
bool query_collider(const wendle::Ray &r, const Collider<Pointcloud> &scene);
// A bare point (the points of a second scene): it is never tested against polygons, segments,
// lines, rays or planes.
bool query_collider(const Point &p, const Collider<Pointcloud> &scene);

// Whether the sphere may touch the scene by bound spheres alone: false for an empty mask, true
// whenever the scene holds a plane, a line or a ray, else whether it reaches some bound of a
// kind whose bit is set (in order::broad).
bool broad_overlaps_any(const Collider<Pointcloud> &scene, const Sphere &s);

// Whether some obstacle of `other` touches `scene`. Two empty masks, scene spheres apart, or (when
// either scene holds two kinds or more) neither scene's sphere reaching a bound of the other answer
// false at once; then every obstacle of `other`, its kinds in the query order, runs the query of its
// kind against `scene` (its bare points the point query), and each of its clouds tests every
// obstacle of `scene` with the cloud's own tests, behind the cloud's bound. Not symmetric where the
// queries are not (a sphere against a polytope's face planes one way, its box too the other way).
bool collides_other(const Collider<Pointcloud> &scene, const Collider<Pointcloud> &other);

}  // namespace brisel

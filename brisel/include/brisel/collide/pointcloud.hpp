// Pair tests of point clouds: a cloud is a set of balls of `point_radius` centred on its points,
// and a shape touches it when it touches one of them. Every test takes the shape into the cloud's
// own frame (through `inverse_transform`) and leaves the points as stored.
//
// The volume shapes (polytope, box, capsule, cylinder) have two forms: the bounded one first asks
// the cloud's point tree whether any point lies near the shape's bound sphere; the narrow one,
// reached through a collection of clouds, scans the points at once. Half-spaces, line kinds and
// polygons have one form, which scans. A sphere is a single question to the point tree.
//
// The tree questions go through Pointcloud::tree_collides, which is exact for every radius.
#pragma once

#include <brisel/capsule.hpp>
#include <brisel/collide/common.hpp>
#include <brisel/convex_polygon.hpp>
#include <brisel/convex_polytope.hpp>
#include <brisel/cuboid.hpp>
#include <brisel/cylinder.hpp>
#include <brisel/plane.hpp>
#include <brisel/pointcloud.hpp>
#include <brisel/soa.hpp>
#include <brisel/sphere.hpp>

namespace brisel {

// C1: the point tree asked at the sphere's centre, mapped into the cloud's frame.
bool sphere_pointcloud_collides(const Sphere &s, const Pointcloud &cloud);

bool pointcloud_plane_collides(const Pointcloud &cloud, const Plane &plane);
bool pointcloud_line_collides(const Pointcloud &cloud, const wendle::Line &line);
bool pointcloud_line_collides(const Pointcloud &cloud, const wendle::Ray &ray);
bool pointcloud_line_collides(const Pointcloud &cloud, const wendle::LineSegment &segment);
bool pointcloud_polygon_collides(const Pointcloud &cloud, const RefConvexPolygon &polygon);

bool pointcloud_polytope_collides(const Pointcloud &cloud, const ConvexPolytope &polytope);
bool pointcloud_polytope_collides_narrow(const Pointcloud &cloud, const ConvexPolytope &polytope);
bool pointcloud_cuboid_collides(const Pointcloud &cloud, const Cuboid &box);
bool pointcloud_cuboid_collides_narrow(const Pointcloud &cloud, const Cuboid &box);
bool pointcloud_capsule_collides(const Pointcloud &cloud, const Capsule &capsule);
bool pointcloud_capsule_collides_narrow(const Pointcloud &cloud, const Capsule &capsule);
bool pointcloud_cylinder_collides(const Pointcloud &cloud, const Cylinder &cylinder);
bool pointcloud_cylinder_collides_narrow(const Pointcloud &cloud, const Cylinder &cylinder);

// The point scan of a polytope already in the cloud's frame: a point hits when n . p - d <=
// point_radius for every plane (so a polytope without planes is hit by any point). Conservative
// near edges and corners for a positive point radius.
bool collides_polytope_ref(const Pointcloud &cloud, const RefConvexPolytope &polytope);

// A collection of clouds against a shape: false when no cloud's bound touches the shape's bound
// sphere (unmapped, in world coordinates); otherwise every cloud, in order, by its narrow test
// (a sphere by the tree question).
bool pointclouds_collide(const BroadCollection<Pointcloud> &clouds, const Sphere &s);
bool pointclouds_collide(const BroadCollection<Pointcloud> &clouds, const Capsule &capsule);
bool pointclouds_collide(const BroadCollection<Pointcloud> &clouds, const Cylinder &cylinder);
bool pointclouds_collide(const BroadCollection<Pointcloud> &clouds, const Cuboid &box);
bool pointclouds_collide(const BroadCollection<Pointcloud> &clouds, const RefConvexPolygon &polygon);
bool pointclouds_collide(const BroadCollection<Pointcloud> &clouds, const ConvexPolytope &polytope);
// A collection of clouds against another cloud: per pair, the cloud with fewer points asks the
// other's tree with its own point radius (on equal counts the other cloud asks), so two points
// touch when they are within the sum of the two point radii. `bound` is the other cloud's bound
// sphere; a scene passes the one it keeps, since computing it scans every point.
bool pointclouds_collide(const BroadCollection<Pointcloud> &clouds, const Pointcloud &other, const Sphere &bound);
inline bool pointclouds_collide(const BroadCollection<Pointcloud> &clouds, const Pointcloud &other) {
    return pointclouds_collide(clouds, other, broadphase(other));
}

}  // namespace brisel

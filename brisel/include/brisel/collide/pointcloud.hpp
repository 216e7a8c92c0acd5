// Point clouds in the pair tests: a cloud is a set of balls of `point_radius` centred on its
// points, and a shape touches it when it touches one of them. Each kind's test against clouds is
// declared in the kind's header (`sphere_pointcloud_collides`, ...); their bodies live together
// in pointcloud.cpp, beside the point scans they share. Every test takes the shape into the
// cloud's own frame (through `inverse_transform`) and leaves the points as stored.
//
// The volume shapes (capsule, box, cylinder, polytope) have two forms: the bounded one first asks
// the cloud's point tree whether any point lies near the shape's bound sphere; the narrow one
// scans the points at once. Half-spaces, line kinds and polygons have one form, which scans. A
// sphere is a single question to the point tree in both forms.
//
// The tree questions go through Pointcloud::tree_collides, which is exact for every radius.
#pragma once

#include <brisel/collide/common.hpp>
#include <brisel/pointcloud.hpp>
#include <brisel/soa.hpp>

namespace brisel {

// A collection of clouds against a shape (a sphere, capsule, cylinder, box, polygon or polytope)
// whose bound sphere is `bound` (unmapped, in world coordinates): each cloud, in order, whose scene
// bound the shape may reach (may_reach_cloud), by the cloud's own test, so that a scene answers as
// the cloud does. Against another cloud, per pair, the cloud with fewer points asks the other's tree
// with its own point radius (on equal counts the other cloud asks), so two points touch when they
// are within the sum of the two point radii; a scene passes the bound it keeps for that cloud,
// since computing it scans every point.
template <class Q>
bool pointclouds_collide(const BroadCollection<Pointcloud> &clouds, const Q &q, const Sphere &bound);

}  // namespace brisel

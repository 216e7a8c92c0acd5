// Pair tests of the capsule against capsules and half-spaces.
#pragma once

#include <brisel/bound.hpp>
#include <brisel/capsule.hpp>
#include <brisel/collide/distance.hpp>
#include <brisel/plane.hpp>

namespace brisel {

// The receiver `a` is the first segment, which matters only for rounding at exact contact.
inline bool capsule_capsule_collides_narrow(const Capsule &a, const Capsule &b) {
    const float reach = a.radius + b.radius;
    return segment_segment_dist_sq(a.p1, a.dir, b.p1, b.dir) <= reach * reach;
}

inline bool capsule_capsule_collides(const Capsule &a, const Capsule &b) {
    if (bounds_apart(broadphase(a), broadphase(b))) return false;
    return capsule_capsule_collides_narrow(a, b);
}

// The lower end of the axis along n, less the radius, reaches the half-space.
inline bool capsule_plane_collides(const Capsule &c, const Plane &plane) {
    const float low = std::fmin(linal::dot(plane.normal, c.p1), linal::dot(plane.normal, c.p1 + c.dir));
    return low - plane.d <= c.radius;
}

}  // namespace brisel

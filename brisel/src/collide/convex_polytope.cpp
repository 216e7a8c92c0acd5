#include <brisel/bound.hpp>
#include <brisel/collide/convex_polytope.hpp>
#include <brisel/collide/cuboid.hpp>
#include <brisel/collide/sphere.hpp>

namespace brisel {

bool collides_capsule(std::span<const HalfSpace> planes, const Capsule &capsule) {
    const Vec3 p2 = capsule.p1 + capsule.dir;
    for (const HalfSpace &p : planes) {
        const float low = std::fmin(linal::dot(p.normal, capsule.p1), linal::dot(p.normal, p2)) - capsule.radius;
        if (low > p.offset) return false;
    }
    return true;
}

bool collides_capsule(const RefConvexPolytope &polytope, const Capsule &capsule) {
    if (!sphere_cuboid_collides(broadphase(capsule), polytope.obb)) return false;
    return collides_capsule(polytope.planes, capsule);
}

bool collides_cuboid(std::span<const HalfSpace> planes, const Cuboid &box) {
    const auto &h = box.half_extents;
    for (const HalfSpace &p : planes) {
        const Vec3 n = p.normal;
        const float low = linal::dot(n, box.center) -
                          (h[2] * std::fabs(linal::dot(n, box.axes[2])) +
                           (h[0] * std::fabs(linal::dot(n, box.axes[0])) + h[1] * std::fabs(linal::dot(n, box.axes[1]))));
        if (low > p.offset) return false;
    }
    return true;
}

bool collides_cuboid(const RefConvexPolytope &polytope, const Cuboid &box) {
    if (!cuboid_cuboid_collides(box, polytope.obb)) return false;
    return collides_cuboid(polytope.planes, box);
}

bool polytope_plane_collides(const RefConvexPolytope &polytope, const Plane &plane) {
    const Cuboid &box = polytope.obb;
    if (linal::dot(plane.normal, box.center) - axis_reach(box, plane.normal) > plane.d) return false;
    return min_projection(plane.normal, polytope.vertices) <= plane.d;
}

namespace {

bool faces_overlap(std::span<const HalfSpace> planes, std::span<const Vec3> vertices) {
    for (const HalfSpace &p : planes)
        if (min_projection(p.normal, vertices) > p.offset) return false;
    return true;
}

}  // namespace

bool polytope_polytope_collides_narrow(const RefConvexPolytope &a, const RefConvexPolytope &b) {
    return faces_overlap(a.planes, b.vertices) && faces_overlap(b.planes, a.vertices);
}

bool polytope_polytope_collides(const RefConvexPolytope &a, const RefConvexPolytope &b) {
    if (!cuboid_cuboid_collides(a.obb, b.obb)) return false;
    return polytope_polytope_collides_narrow(a, b);
}

}  // namespace brisel

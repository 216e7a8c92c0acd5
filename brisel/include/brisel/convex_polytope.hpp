// A convex solid: the intersection of half-spaces, with its corner points and an oriented box
// around them that the pair tests use as a quick pre-test.
#pragma once

#include <span>
#include <vector>

#include <brisel/cuboid.hpp>
#include <brisel/math.hpp>
#include <brisel/transforms.hpp>

namespace brisel {

// Inside when dot(normal, x) <= offset; the normal is not normalised.
struct HalfSpace {
    Vec3 normal;
    float offset;
};

struct ConvexPolytope {
    std::vector<HalfSpace> planes;
    std::vector<Vec3> vertices;
    Cuboid obb;  // derived: holds every vertex (unless supplied from outside)

    // Keeps both lists and fits obb along the principal axes of the vertices.
    static ConvexPolytope make(std::vector<HalfSpace> planes, std::vector<Vec3> vertices);
};

// The box fitted along the principal axes of the points (what make stores as obb).
Cuboid fit_obb(std::span<const Vec3> vertices);

// Maps planes, vertices and box by x -> m*x + t in place. Normals are multiplied by m itself (not
// by its inverse transpose) and half extents are kept, which is exact for rigid motions only.
void transform(ConvexPolytope &polytope, const Mat3 &m, Vec3 t);
inline void transform(ConvexPolytope &polytope, const Affine3 &a) { transform(polytope, a.matrix3, a.translation); }
// Rotates normals, vertices and box about the origin; offsets stay.
void rotate_quat(ConvexPolytope &polytope, const Quat &q);

}  // namespace brisel

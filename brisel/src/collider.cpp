/*
 * Double-precision bound checks: growing a sphere to enclose another, and testing whether three
 * axes or a cylinder's inverse length match the ideal within bound_frame_tolerance.
 */
#include "brisel/collider.hpp"

#include <cmath>

#include <linal/narrow.hpp>

namespace brisel {

void hold_sphere_measured(Sphere &s, const Sphere &b) {
    if (!finite_bound(s) || !finite_bound(b)) return;
    const double need =
        linal::distance(linal::widen(b.center), linal::widen(s.center)) + std::fabs(static_cast<double>(b.radius));
    // Example: centres 3 apart and b.radius 1 give need 4, so a radius of 2 grows to 4; a larger
    // radius stays.
    if (need > static_cast<double>(s.radius)) s.radius = linal::narrow_up(need);
}

bool near_orthonormal_measured(const std::array<Vec3, 3> &a) {
    for (int i = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j) {
            const double dot =
                (double(a[i].x) * double(a[j].x) + double(a[i].y) * double(a[j].y)) + double(a[i].z) * double(a[j].z);
            // The negated comparison makes a NaN dot fail.
            if (!(std::fabs(dot - (i == j ? 1.0 : 0.0)) <= bound_frame_tolerance)) return false;
        }
    return true;
}

bool inverse_length_measured(const Cylinder &c) {
    const double l =
        (double(c.dir.x) * double(c.dir.x) + double(c.dir.y) * double(c.dir.y)) + double(c.dir.z) * double(c.dir.z);
    return std::fabs(double(c.rdv) * l - 1.0) <= bound_frame_tolerance;
}

}  // namespace brisel

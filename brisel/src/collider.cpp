#include "brisel/collider.hpp"

#include <cmath>

#include <linal/narrow.hpp>

namespace brisel {

void grow_bounding_sphere(Sphere &s, const Sphere &n) {
    const float dx = n.center.x - s.center.x;
    const float dy = n.center.y - s.center.y;
    const float dz = n.center.z - s.center.z;
    const float d = std::sqrt((dx * dx + dy * dy) + dz * dz);
    // Written as "grow only when r < r' + d": a NaN anywhere, or an infinite scene radius, keeps s.
    if (!(s.radius < n.radius + d)) return;
    if (s.radius + d <= n.radius) {
        s = n;
        return;
    }
    const float grown = (s.radius + (n.radius + d)) * 0.5f;
    if (d > EPSILON) {
        const float k = (grown - s.radius) / d;
        s.center = {s.center.x + dx * k, s.center.y + dy * k, s.center.z + dz * k};
    }
    s.radius = grown;
}

void hold_sphere_measured(Sphere &s, const Sphere &b) {
    if (!finite_bound(s) || !finite_bound(b)) return;
    const double need =
        linal::distance(linal::widen(b.center), linal::widen(s.center)) + std::fabs(static_cast<double>(b.radius));
    if (need > static_cast<double>(s.radius)) s.radius = linal::narrow_up(need);
}

void merge_bounding_sphere(Sphere &s, const Sphere &n, bool holds_bounded_item) {
    if (!holds_bounded_item && s.radius == 0.0f && s.center.x == 0.0f && s.center.y == 0.0f && s.center.z == 0.0f) {
        s = n;
        hold_sphere(s, n);
        return;
    }
    const Sphere before = s;
    grow_bounding_sphere(s, n);
    hold_sphere(s, before);
    hold_sphere(s, n);
}

}  // namespace brisel

// Random single-precision shapes for the pair tests, with the double-precision description the
// oracle measures (for polytopes, which the record alone does not describe face by face).
#pragma once

#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <type_traits>
#include <vector>

#include <brisel/capsule.hpp>
#include <brisel/convex_polygon.hpp>
#include <brisel/convex_polytope.hpp>
#include <brisel/cuboid.hpp>
#include <brisel/cylinder.hpp>
#include <brisel/plane.hpp>
#include <brisel/sphere.hpp>
#include <wendle/line.hpp>
#include <wendle/line_segment.hpp>
#include <wendle/ray.hpp>

#include "brisel_collide_oracle.hpp"

namespace gen {

using brisel::Vec3;
using oracle::D3;

inline Vec3 narrow(D3 v) { return {float(v.x), float(v.y), float(v.z)}; }

struct Rng {
    std::mt19937_64 eng;
    explicit Rng(std::uint64_t seed) : eng(seed) {}
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(eng); }
    int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(eng); }
    bool chance(double p) { return uniform(0, 1) < p; }
    D3 point(double extent) { return {uniform(-extent, extent), uniform(-extent, extent), uniform(-extent, extent)}; }
    D3 direction() {
        for (;;) {
            const D3 v = point(1);
            const double n = oracle::norm(v);
            if (n > 0.1 && n <= 1) return v / n;
        }
    }
    // Three orthonormal axes of a uniformly random rotation.
    std::array<D3, 3> rotation() {
        const D3 a = direction();
        D3 u, v;
        oracle::frame(a, u, v);
        const double t = uniform(0, 2 * std::numbers::pi);
        const D3 b = u * std::cos(t) + v * std::sin(t);
        return {a, b, oracle::cross(a, b)};
    }
};

// Sizes are drawn so that shapes placed in [-extent, extent]^3 collide about half the time.
struct Gen {
    Rng rng;
    double extent = 1.6;
    // The centre of the last solid made: line kinds are aimed near it, so that they meet it about
    // as often as not.
    D3 aim{0, 0, 0};
    double spread = 1.0;  // scales how far from the aim the line kinds pass
    explicit Gen(std::uint64_t seed) : rng(seed) {}

    Vec3 centre(double extent_) {
        const Vec3 c = narrow(rng.point(extent_));
        aim = oracle::widen(c);
        return c;
    }

    brisel::Sphere sphere() { return {centre(extent), float(rng.uniform(0.05, 1.0))}; }

    // Occasionally along z, to reach the z-aligned paths.
    Vec3 axis(double min_len, double max_len) {
        const double len = rng.uniform(min_len, max_len);
        if (rng.chance(0.15)) return {0.0f, 0.0f, float(rng.chance(0.5) ? len : -len)};
        return narrow(rng.direction() * len);
    }
    // (Each draw is a statement of its own: the order of a call's arguments is the compiler's choice.)
    brisel::Capsule capsule() {
        const float r = float(rng.uniform(0.05, 0.8));
        const Vec3 d = axis(0.05, 2.2);
        return brisel::Capsule::from_dir(centre(extent), d, r);
    }
    brisel::Cylinder cylinder() {
        const float r = float(rng.uniform(0.1, 0.9));
        const Vec3 d = axis(0.2, 2.2);
        return brisel::Cylinder::from_dir(centre(extent), d, r);
    }
    brisel::Cuboid cuboid() {
        const Vec3 c = centre(extent);
        const std::array<float, 3> h{float(rng.uniform(0.1, 1.0)), float(rng.uniform(0.1, 1.0)),
                                     float(rng.uniform(0.1, 1.0))};
        if (rng.chance(0.25)) return brisel::Cuboid::from_axes(c, {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}, h);
        const auto r = rng.rotation();
        return brisel::Cuboid::from_axes(c, {narrow(r[0]), narrow(r[1]), narrow(r[2])}, h);
    }
    brisel::Plane plane() {
        const Vec3 n = narrow(rng.direction());
        return {n, linal::dot(n, centre(extent))};
    }
    // A translation nearly along `axis`, either way: 0.3 to 3 long, across the axis by 1e-7 to 1e-3
    // of that. Mostly past the absolute parallel test, and its single-precision cross product with
    // the axis cancels.
    Vec3 nearly_along(D3 axis) {
        const double size = rng.uniform(0.3, 3.0);
        const double len = size * (rng.chance(0.5) ? 1.0 : -1.0);
        const D3 across = oracle::unit(oracle::cross(axis, rng.direction()));
        return narrow(oracle::unit(axis) * len + across * (std::fabs(len) * std::pow(10.0, rng.uniform(-7, -3))));
    }
    // One edge of a polygon, picked at random: its end minus its start, in double.
    D3 edge(const brisel::ConvexPolygon &p) {
        const std::size_t count = p.vertices_3d.size();
        const std::size_t k = std::size_t(rng.integer(0, int(count) - 1));
        return oracle::widen(p.vertices_3d[(k + 1) % count]) - oracle::widen(p.vertices_3d[k]);
    }
    // A direction from o towards a point near the aim.
    D3 towards(D3 o, double spread) {
        const D3 d = aim + rng.point(spread * this->spread) - o;
        return d / oracle::norm(d) * rng.uniform(0.3, 2.0);
    }
    wendle::Line line() {
        const D3 o = aim + rng.point(extent);
        return {narrow(o), narrow(towards(o, 1.2))};
    }
    wendle::Ray ray() {
        const D3 o = aim + rng.point(extent);
        const D3 d = towards(o, 1.0);
        return {narrow(o), narrow(rng.chance(0.25) ? d * -1.0 : d)};
    }
    wendle::LineSegment segment() {
        return {narrow(aim + rng.point(1.8 * spread)), narrow(aim + rng.point(1.8 * spread))};
    }

    // A convex polygon: the hull of a few random points of a disc, in a random plane.
    brisel::ConvexPolygon polygon() {
        const double radius = rng.uniform(0.3, 1.4);
        std::vector<std::array<double, 2>> pts;
        const int n = rng.integer(3, 9);
        while (int(pts.size()) < n) {
            const double x = rng.uniform(-radius, radius), y = rng.uniform(-radius, radius);
            if (x * x + y * y <= radius * radius) pts.push_back({x, y});
        }
        const auto hull = hull2d(pts);
        std::vector<brisel::Point2> v2;
        for (const auto &p : hull) v2.push_back({float(p[0]), float(p[1])});
        const Vec3 normal = narrow(rng.direction());
        return brisel::ConvexPolygon::make(centre(extent), normal, std::move(v2));
    }

    // Andrew's monotone chain: counter-clockwise, no collinear points.
    static std::vector<std::array<double, 2>> hull2d(std::vector<std::array<double, 2>> p) {
        std::sort(p.begin(), p.end());
        const auto turn = [](const auto &o, const auto &a, const auto &b) {
            return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
        };
        std::vector<std::array<double, 2>> h(2 * p.size());
        std::size_t k = 0;
        for (std::size_t i = 0; i < p.size(); ++i) {
            while (k >= 2 && turn(h[k - 2], h[k - 1], p[i]) <= 0) --k;
            h[k++] = p[i];
        }
        for (std::size_t i = p.size() - 1, t = k + 1; i-- > 0;) {
            while (k >= t && turn(h[k - 2], h[k - 1], p[i]) <= 0) --k;
            h[k++] = p[i];
        }
        h.resize(k - 1);
        return h;
    }

    // A polytope and its faces: a canonical solid under a random affine map, then moved.
    struct Polytope {
        brisel::ConvexPolytope record;
        oracle::Shape shape;
    };

    Polytope polytope() {
        std::vector<D3> v;
        std::vector<std::vector<int>> f;
        switch (rng.integer(0, 4)) {
        case 0:  // tetrahedron
            v = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
            f = {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}};
            break;
        case 1:  // cube
            for (int i = 0; i < 8; ++i) v.push_back({i & 1 ? 1.0 : -1.0, i & 2 ? 1.0 : -1.0, i & 4 ? 1.0 : -1.0});
            f = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
            break;
        case 2:  // octahedron
            v = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
            f = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
            break;
        default: {  // prism over a regular n-gon
            const int n = rng.integer(3, 8);
            for (int z = 0; z < 2; ++z)
                for (int i = 0; i < n; ++i) {
                    const double a = 2 * std::numbers::pi * i / n;
                    v.push_back({std::cos(a), std::sin(a), z ? 1.0 : -1.0});
                }
            std::vector<int> bottom, top;
            for (int i = 0; i < n; ++i) {
                bottom.push_back(n - 1 - i);
                top.push_back(n + i);
                f.push_back({i, (i + 1) % n, n + (i + 1) % n, n + i});
            }
            f.push_back(bottom);
            f.push_back(top);
        }
        }
        // A random rotation and scale per axis keeps every face planar and the solid convex.
        const auto r = rng.rotation();
        const double s[3] = {rng.uniform(0.2, 1.0), rng.uniform(0.2, 1.0), rng.uniform(0.2, 1.0)};
        const D3 c = oracle::widen(centre(extent));
        std::vector<Vec3> fv;
        std::vector<D3> dv;
        for (const D3 &p : v) {
            const D3 q = c + r[0] * (p.x * s[0]) + r[1] * (p.y * s[1]) + r[2] * (p.z * s[2]);
            fv.push_back(narrow(q));
            dv.push_back(oracle::widen(fv.back()));
        }
        oracle::Shape shape = oracle::polytope(dv, f);
        std::vector<brisel::HalfSpace> planes;
        for (std::size_t i = 0; i < f.size(); ++i) {
            const Vec3 n = narrow(shape.face_n[i]);
            planes.push_back({n, float(shape.face_d[i])});
        }
        return {brisel::ConvexPolytope::make(std::move(planes), std::move(fv)), std::move(shape)};
    }
};

// Each kind's generator as a function object, for tables of pairs that name their operands'
// makers (the polytope's gives the record alone).
namespace make {
inline constexpr auto sphere = [](Gen &g) { return g.sphere(); };
inline constexpr auto capsule = [](Gen &g) { return g.capsule(); };
inline constexpr auto cuboid = [](Gen &g) { return g.cuboid(); };
inline constexpr auto cylinder = [](Gen &g) { return g.cylinder(); };
inline constexpr auto polytope = [](Gen &g) { return g.polytope().record; };
inline constexpr auto polygon = [](Gen &g) { return g.polygon(); };
inline constexpr auto plane = [](Gen &g) { return g.plane(); };
inline constexpr auto line = [](Gen &g) { return g.line(); };
inline constexpr auto ray = [](Gen &g) { return g.ray(); };
inline constexpr auto segment = [](Gen &g) { return g.segment(); };
}  // namespace make

// Not random: [-1, 1]^3 as a polytope, for the closed-form cases.
inline brisel::ConvexPolytope cube_polytope() {
    std::vector<brisel::HalfSpace> planes{{{1, 0, 0}, 1},  {{-1, 0, 0}, 1}, {{0, 1, 0}, 1},
                                          {{0, -1, 0}, 1}, {{0, 0, 1}, 1},  {{0, 0, -1}, 1}};
    std::vector<Vec3> v;
    for (int i = 0; i < 8; ++i) v.push_back({i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f});
    return brisel::ConvexPolytope::make(std::move(planes), std::move(v));
}

// Not random: n points evenly around the unit circle, for polygons of any vertex count.
inline std::vector<brisel::Point2> ring(std::size_t n) {
    std::vector<brisel::Point2> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float a = 6.2831855f * static_cast<float>(i) / static_cast<float>(n);
        v[i] = {std::cos(a), std::sin(a)};
    }
    return v;
}

// A random line, ray or segment by its type, for tests typed over the three.
template <class L>
L make_line(Gen &g) {
    if constexpr (std::is_same_v<L, wendle::Line>) return g.line();
    else if constexpr (std::is_same_v<L, wendle::Ray>) return g.ray();
    else return g.segment();
}

}  // namespace gen

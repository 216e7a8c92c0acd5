// Pointcloud: an immutable cloud of points, each a ball of one radius, with the point tree that
// answers "is any point near this sphere?" and a placement in the world. Moving a cloud never
// touches its points: a motion composes the stored world-to-cloud transform with the motion's
// inverse; scaling alone rebuilds the points and the tree.
#include <array>
#include <optional>
#include <tuple>
#include <vector>

#include <brisel/pointcloud.hpp>
#include <brisel/structure_serde.hpp>
#include <linal/affine3.hpp>
#include <linal/narrow.hpp>

#include "brisel_wrappers/convert.hpp"
#include "brisel_wrappers/shape.hpp"
#include "classes.hpp"
#include "frame/numpy.hpp"
#include "frame/sequence.hpp"
#include "glam_wrappers/convert.hpp"

namespace verodavi {

namespace {

using brisel::Pointcloud;
using linal::Affine3;
using linal::Mat3;
using linal::Quat;
using linal::Vec3;

using Points = std::vector<std::array<float, 3>>;

// The cloud over `points`, or the tree's construction failure as an internal assertion.
Pointcloud build(std::span<const Vec3> points, float r_min, float r_max, float point_radius) {
    auto cloud = Pointcloud::make(points, r_min, r_max, point_radius);
    if (!cloud) panic(brisel::construction_failure(cloud.error()));
    return std::move(*cloud);
}

std::vector<Vec3> vectors(const Points &points) {
    std::vector<Vec3> out;
    out.reserve(points.size());
    for (const auto &[x, y, z] : points) out.push_back({x, y, z});
    return out;
}

// The range of the static constructors: the spread of the points' distances from the origin, the
// upper end grown by the point radius (a NaN distance moves neither end).
Pointcloud with_computed_range(std::span<const Vec3> points, float point_radius) {
    float r_min = 3.4028235e38f, r_max = 0.0f;
    for (const Vec3 &p : points) {
        const float length = linal::length(p);
        if (length < r_min) r_min = length;
        if (length > r_max) r_max = length;
    }
    if (points.empty()) r_min = r_max = 0.0f;
    return build(points, r_min, r_max + point_radius, point_radius);
}

Pointcloud make(std::optional<Points> points, std::optional<std::tuple<float, float>> r_range,
                std::optional<float> point_radius, std::optional<StateBytes> state) {
    if (state) return shape::decode<Pointcloud>(*state);
    if (!points) raise(PyExc_ValueError, "Pointcloud requires points argument");
    const auto [r_min, r_max] = r_range.value_or(std::tuple{0.0f, 0.0f});
    return build(vectors(*points), r_min, r_max, point_radius.value_or(0.0f));
}

Pointcloud from_list(Points points, float point_radius) {
    return with_computed_range(vectors(points), point_radius);
}

// Rows of three numbers in any layout NumPy can read as float64.
struct PointRows {
    numpy::Array2 rows;
};

}  // namespace

template <>
struct Arg<PointRows> {
    static PointRows convert(PyObject *o) { return {numpy::to_rows(o, 3, "points must be (N, 3)")}; }
};

namespace {

Pointcloud from_numpy(PointRows points, std::optional<float> point_radius) {
    const numpy::Array2 &a = points.rows;
    std::vector<Vec3> pts(a.rows());
    for (std::size_t i = 0; i < pts.size(); ++i)
        pts[i] = linal::narrow(linal::DVec3{a.at(i, 0), a.at(i, 1), a.at(i, 2)});
    return with_computed_range(pts, point_radius.value_or(0.033f));
}

// ---- motions -------------------------------------------------------------------------------------

// Scaled about the world position of the cloud's own origin: the points are taken into the world
// frame by the inverse of the stored map, multiplied first, and the tree is built anew.
Pointcloud scaled(const Pointcloud &c, float factor) {
    const float point_radius = c.point_radius * factor;
    const std::optional<Affine3> to_world =
        c.inverse_transform ? std::optional(linal::inverse(*c.inverse_transform)) : std::nullopt;
    std::vector<Vec3> points(c.spheres.len());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Vec3 p{c.spheres.x()[i] * factor, c.spheres.y()[i] * factor, c.spheres.z()[i] * factor};
        points[i] = to_world ? linal::transform_point3(*to_world, p) : p;
    }
    return build(points, c.r_range[0] * factor, c.r_range[1] * factor, point_radius);
}

// ---- bounds, comparison, state -------------------------------------------------------------------

// Where the cloud is placed in the world: a moved cloud's bounds enclose its moved points. The box
// is axis-aligned, so it serves as the oriented box too.
brisel::Cuboid aabb(const Pointcloud &c) { return brisel::aabb(c); }
brisel::Sphere broadphase(const Pointcloud &c) { return brisel::broadphase(c); }

bool abs_diff_eq(const Pointcloud &c, const Pointcloud *rhs, float max_abs_diff) {
    return brisel::abs_diff_eq(c, *rhs, max_abs_diff);
}

PyObject *getnewargs(const Pointcloud &c) { return shape::getnewargs(c); }

PyObject *repr(PyObject *) { return to_python(std::string("Pointcloud(...)")); }

ClassSpec pointcloud_spec() {
    using R = Rows<"Pointcloud">;
    ClassSpec s = value_class<Pointcloud>(
        "Pointcloud", doc<"Pointcloud(points=None, r_range=..., point_radius=0.0, *, __pickle_state__=None)">());
    s.with_fields({});
    const MethodRow methods[] = {
        R::static_method<"from_list(points, point_radius)", &from_list>(),
        R::static_method<"from_numpy(points, point_radius=0.033)", &from_numpy>(),
        R::method<"translated($self, offset)", &shape::moved<Pointcloud, Vec3, &brisel::translate>>(),
        R::method<"rotated_mat($self, mat)", &shape::moved<Pointcloud, const Mat3 &, &brisel::rotate_mat>>(),
        R::method<"rotated_quat($self, quat)", &shape::moved<Pointcloud, const Quat &, &brisel::rotate_quat>>(),
        R::method<"transformed($self, mat)", &shape::moved<Pointcloud, const Affine3 &, &brisel::transform>>(),
        R::method<"scaled($self, factor)", &scaled>(),
        R::method<"obb($self)", &aabb>(),
        R::method<"aabb($self)", &aabb>(),
        R::method<"broadphase($self)", &broadphase>(),
        R::method<"abs_diff_eq($self, rhs, max_abs_diff)", &abs_diff_eq>(),
        R::method<"__getnewargs_ex__($self)", &getnewargs>(),
        R::method<"collides($self, other)", &shape::collides<Pointcloud>>(),
    };
    s.add(methods);
    s.add(R::constructor<"Pointcloud(points=None, r_range=..., point_radius=0.0, *, __pickle_state__=None)", &make>());
    const SlotRow slots[] = {slot<Py_tp_repr, &repr>()};
    s.add(slots);
    return s;
}

}  // namespace

constinit LazyClass ClassOf<Pointcloud>::cls{&pointcloud_spec};

}  // namespace verodavi

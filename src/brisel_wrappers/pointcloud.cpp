// Pointcloud: an immutable cloud of points, each a ball of one radius, with the point tree that
// answers "is any point near this sphere?" and a placement in the world. Moving a cloud never
// touches its points: a motion composes the stored world-to-cloud transform with the motion's
// inverse; scaling alone makes the cloud anew.
#include <array>
#include <optional>
#include <tuple>
#include <vector>

#include <brisel/pointcloud.hpp>
#include <brisel/structure_serde.hpp>
#include <linal/affine3.hpp>
#include <linal/narrow.hpp>

#include "brisel_wrappers/classes.hpp"
#include "brisel_wrappers/convert.hpp"
#include "brisel_wrappers/shape.hpp"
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
using R = RowsOf<Pointcloud>;
constexpr auto signature = R::signature<"(points=None, r_range=..., point_radius=0.0, *, __pickle_state__=None)">;

// The cloud made, or the tree's construction failure as an internal assertion.
Pointcloud built(std::expected<Pointcloud, brisel::NewCaptError> cloud) {
    if (!cloud) panic(brisel::construction_failure(cloud.error()));
    return std::move(*cloud);
}

std::vector<Vec3> vectors(const Points &points) {
    std::vector<Vec3> out;
    out.reserve(points.size());
    for (const auto &[x, y, z] : points) out.push_back({x, y, z});
    return out;
}

Pointcloud make(std::optional<Points> points, std::optional<std::tuple<float, float>> r_range,
                std::optional<float> point_radius, std::optional<StateBytes> state) {
    if (state) return shape::decode<Pointcloud>(*state);
    require<signature>(points);
    const auto [r_min, r_max] = r_range.value_or(std::tuple{0.0f, 0.0f});
    return built(Pointcloud::make(vectors(*points), r_min, r_max, point_radius.value_or(0.0f)));
}

Pointcloud from_list(Points points, float point_radius) {
    return built(Pointcloud::make_for_spread(vectors(points), point_radius));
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
    return built(Pointcloud::make_for_spread(pts, point_radius.value_or(0.033f)));
}

// ---- motions -------------------------------------------------------------------------------------

Pointcloud scaled(const Pointcloud &c, float factor) { return built(brisel::scaled(c, factor)); }

// ---- bounds, comparison, state -------------------------------------------------------------------

// Where the cloud is placed in the world: a moved cloud's bounds enclose its moved points. The box
// is axis-aligned, so it serves as the oriented box too.
brisel::Cuboid aabb(const Pointcloud &c) { return brisel::aabb(c); }
brisel::Sphere broadphase(const Pointcloud &c) { return brisel::broadphase(c); }

PyObject *repr(PyObject *) { return to_python(std::string("Pointcloud(...)")); }

ClassSpec pointcloud_spec() {
    ClassSpec s = value_class<Pointcloud>(doc<signature>());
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
        R::method<"abs_diff_eq($self, rhs, max_abs_diff)", &shape::abs_diff_eq<Pointcloud>>(),
        R::method<"__getnewargs_ex__($self)", shape::getnewargs<Pointcloud>>(),
        R::method<"collides($self, other)", &shape::collides<Pointcloud>>(),
    };
    s.add(methods);
    s.add(R::constructor<signature, &make>());
    const SlotRow slots[] = {slot<Py_tp_repr, &repr>()};
    s.add(slots);
    return s;
}

}  // namespace

constinit LazyClass ClassOf<Pointcloud>::cls{&pointcloud_spec};

}  // namespace verodavi

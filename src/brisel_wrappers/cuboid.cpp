// Cuboid: the oriented box, also every bounding box that the other classes return.
#include <brisel/bound.hpp>
#include <brisel/collide/distance.hpp>

#include "brisel_wrappers/shape.hpp"

namespace verodavi {

namespace {

using brisel::Cuboid;
using linal::DMat3;
using linal::DVec3;
using linal::Mat3;
using linal::Vec3;
using R = RowsOf<Cuboid>;
using Triple = std::array<float, 3>;

// Every argument defaults to None so that unpickling can pass only __pickle_state__; the
// dereferences in make rely on require having rejected any absent center, axes or half_extents.
constexpr auto signature = R::signature<"(center=None, axes=None, half_extents=None, *, __pickle_state__=None)">;

Cuboid make(std::optional<Vec3> center, std::optional<std::array<Triple, 3>> axes, std::optional<Triple> half_extents,
            std::optional<StateBytes> state) {
    // A pickle state wins over any other argument, and the record comes back exactly as stored.
    if (state) return shape::decode<Cuboid>(*state);
    require<signature>(center, axes, half_extents);
    const auto &a = *axes;
    // Each axis arrives as an [x, y, z] list and becomes a Vec3 before from_axes builds the box.
    return Cuboid::from_axes(*center, {shape::vec3(a[0]), shape::vec3(a[1]), shape::vec3(a[2])}, *half_extents);
}

std::string text(const Cuboid &c) {
    // The axes are left out, so two boxes that differ only in orientation print alike.
    return text_of("Cuboid(center: ", c.center, ", half_extents: ", c.half_extents, ")");
}

std::array<Triple, 3> axes(const Cuboid &c) {
    // The axes go out as three [x, y, z] lists, the same shape the constructor's axes argument
    // takes.
    return {shape::xyz(c.axes[0]), shape::xyz(c.axes[1]), shape::xyz(c.axes[2])};
}
// The three axes in record order, the same vectors that from_center_size_orientation reads back as
// x_axis, y_axis and z_axis.
Mat3 orientation(const Cuboid &c) { return {c.axes[0], c.axes[1], c.axes[2]}; }
// Doubled in double precision, so that no half extent overflows.
std::array<double, 3> full_extents(const Cuboid &c) {
    const auto &h = c.half_extents;
    // For example, half extents (1, 2.5, 3e38) give (2, 5, 6e38), and the last of these would not
    // fit in a float.
    return {2.0 * h[0], 2.0 * h[1], 2.0 * h[2]};
}
// Only the half extents count, so the radius is the same whatever the centre and axes.
float bounding_sphere_radius(const Cuboid &c) { return brisel::half_extents_length(c.half_extents); }
std::array<Triple, 8> corners(const Cuboid &c) {
    const std::array<Vec3, 8> k = brisel::corners(c);
    std::array<Triple, 8> out;
    // The corners keep brisel's order, each turned into an [x, y, z] list.
    for (std::size_t i = 0; i < k.size(); ++i) out[i] = shape::xyz(k[i]);
    return out;
}

// The half extents are |size| / 2 in double precision, then narrowed; the box never counts as
// aligned, whatever the orientation.
Cuboid from_center_size_orientation(Vec3 center, std::tuple<double, double, double> size, Mat3 orientation) {
    // For example, size (-2, 4, 0.5) gives half extents (1, 2, 0.25).
    const auto [sx, sy, sz] = size;
    return {center,
            {orientation.x_axis, orientation.y_axis, orientation.z_axis},
            {linal::narrow_f32(std::fabs(sx) * 0.5), linal::narrow_f32(std::fabs(sy) * 0.5),
             linal::narrow_f32(std::fabs(sz) * 0.5)},
            false};
}

// center, half_extents and axis_aligned read the record's fields directly, while axes, orientation
// and full_extents are worked out on each read.
const PropertyRow properties[] = {
    property<"center", &member<&Cuboid::center>>(), property<"axes", &axes>(),
    property<"orientation", &orientation>(),        property<"half_extents", &member<&Cuboid::half_extents>>(),
    property<"full_extents", &full_extents>(),      property<"axis_aligned", &member<&Cuboid::axis_aligned>>(),
};

const MethodRow methods[] = {
    R::method<"contains_point($self, point)", &brisel::contains_point>(),
    R::method<"point_dist_sq($self, point)", static_cast<float (*)(const Cuboid &, Vec3)>(&brisel::point_dist_sq)>(),
    R::method<"bounding_sphere_radius($self)", &bounding_sphere_radius>(),
    R::method<"corners($self)", &corners>(),
    R::static_method<"from_aabb(min, max)", &Cuboid::from_aabb>(),
    R::static_method<"from_center_size_orientation(center, size, orientation)", &from_center_size_orientation>(),
};

ClassSpec cuboid_spec() {
    // The dataclass fields use the constructor's keyword names, and then this file's rows and
    // constructor are added to the shared shape rows.
    ClassSpec s = shape::spec<Cuboid, &text>(doc<signature>(), {"center", "axes", "half_extents"});
    s.add(properties).add(methods).add(R::constructor<signature, &make>());
    return s;
}

}  // namespace

// constinit makes cls a compile-time constant holding only cuboid_spec, so no
// static-initialization order matters before the class is first built.
constinit LazyClass ClassOf<Cuboid>::cls{&cuboid_spec};

}  // namespace verodavi

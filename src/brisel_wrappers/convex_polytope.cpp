// ConvexPolytope: a convex solid, the intersection of half-spaces, with its corner points and a box
// around them.

#include "brisel_wrappers/shape.hpp"

namespace verodavi {

namespace {

using brisel::ConvexPolytope;
using brisel::Cuboid;
using brisel::HalfSpace;
using linal::Vec3;
using R = RowsOf<ConvexPolytope>;
using Triple = std::array<float, 3>;
// A plane as given: a tuple of the normal (3 numbers) and the offset.
using PlaneArg = std::tuple<Triple, float>;

// All three default to None so that a pickle state alone can build the object.
constexpr auto signature = R::signature<"(planes=None, vertices=None, *, __pickle_state__=None)">;

// Each (normal, offset) tuple becomes one half-space, in the given order.
std::vector<HalfSpace> half_spaces(const std::vector<PlaneArg> &planes) {
    std::vector<HalfSpace> out;
    out.reserve(planes.size());
    for (const auto &[n, d] : planes) out.push_back({shape::vec3(n), d});
    return out;
}

std::vector<Vec3> points(const std::vector<Triple> &vertices) {
    std::vector<Vec3> out;
    out.reserve(vertices.size());
    for (const Triple &v : vertices) out.push_back(shape::vec3(v));
    return out;
}

ConvexPolytope make(std::optional<std::vector<PlaneArg>> planes, std::optional<std::vector<Triple>> vertices,
                    std::optional<StateBytes> state) {
    // A pickle state wins and the planes and vertices are ignored.
    if (state) return shape::decode<ConvexPolytope>(*state);
    require<signature>(planes, vertices);
    return ConvexPolytope::make(half_spaces(*planes), points(*vertices));
}

// The box is taken as given, not fitted.
ConvexPolytope with_obb(std::vector<PlaneArg> planes, std::vector<Triple> vertices, Cuboid obb) {
    // The half-spaces and points are converted as in make, but the box is stored as it is.
    return {half_spaces(planes), points(vertices), obb};
}

// The sweep with every plane moved inwards by plane_offset (outwards when negative, a margin).
ConvexPolytope swept(const ConvexPolytope &p, Vec3 translation, std::optional<float> plane_offset) {
    // The sweep is brisel's; only the offsets change afterwards.
    ConvexPolytope out = brisel::stretch(p, translation);
    const float f = plane_offset.value_or(0.0f);
    // For example, offset 2.0 with plane_offset 0.5 becomes 1.5, and with -0.5 becomes 2.5.
    for (HalfSpace &h : out.planes) h.offset = h.offset - f;
    return out;
}

std::string text(const ConvexPolytope &p) {
    return text_of("ConvexPolytope(planes: ", p.planes.size(), ", vertices: ", p.vertices.size(), ")");
}

// Gives the planes back in the same (normal, offset) form the constructor takes.
std::vector<std::tuple<Triple, float>> planes(const ConvexPolytope &p) {
    std::vector<std::tuple<Triple, float>> out;
    out.reserve(p.planes.size());
    for (const HalfSpace &h : p.planes) out.emplace_back(shape::xyz(h.normal), h.offset);
    return out;
}

std::vector<Triple> vertices(const ConvexPolytope &p) {
    std::vector<Triple> out;
    out.reserve(p.vertices.size());
    for (const Vec3 &v : p.vertices) out.push_back(shape::xyz(v));
    return out;
}

// obb is the stored box: fitted by make, or the one given to with_obb.
const PropertyRow properties[] = {
    property<"planes", &planes>(),
    property<"vertices", &vertices>(),
    property<"obb", &member<&ConvexPolytope::obb>>(),
};

const MethodRow methods[] = {
    R::static_method<"with_obb(planes, vertices, obb)", &with_obb>(),
    R::method<"swept($self, translation, plane_offset=0.0)", &swept>(),
};

ClassSpec convex_polytope_spec() {
    // The state names list planes and vertices only; obb is not among them.
    ClassSpec s = shape::spec<ConvexPolytope, &text>(doc<signature>(), {"planes", "vertices"});
    s.add(properties).add(methods).add(R::constructor<signature, &make>());
    return s;
}

}  // namespace

constinit LazyClass ClassOf<ConvexPolytope>::cls{&convex_polytope_spec};

}  // namespace verodavi

// ConvexPolygon: a flat convex polygon given by its centre, normal and vertices in its own plane.
#include "brisel_wrappers/shape.hpp"

namespace verodavi {

namespace {

using brisel::ConvexPolygon;
using brisel::Point2;
using linal::Vec3;
using R = RowsOf<ConvexPolygon>;

// Every parameter defaults to None, so a pickle state can build the object with no geometry given.
constexpr auto signature = R::signature<"(center=None, normal=None, vertices_2d=None, *, __pickle_state__=None)">;

ConvexPolygon make(std::optional<Vec3> center, std::optional<Vec3> normal,
                   std::optional<std::vector<Point2>> vertices_2d, std::optional<StateBytes> state) {
    // A pickle state wins: the other arguments are ignored.
    if (state) return shape::decode<ConvexPolygon>(*state);
    // Raises unless center, normal and vertices_2d were all given, which keeps the dereferences
    // below valid.
    require<signature>(center, normal, vertices_2d);
    return ConvexPolygon::make(*center, *normal, std::move(*vertices_2d));
}

// Only the vertex count is shown, never the vertices.
std::string text(const ConvexPolygon &p) {
    return text_of("ConvexPolygon(center: ", p.center, ", normal: ", p.normal, ", vertices: ", p.vertices_2d.size(),
                   ")");
}

// u_axis and v_axis can be read but not passed to the constructor; with_axes is the way to give
// them.
const PropertyRow properties[] = {
    property<"center", &member<&ConvexPolygon::center>>(),
    property<"normal", &member<&ConvexPolygon::normal>>(),
    property<"u_axis", &member<&ConvexPolygon::u_axis>>(),
    property<"v_axis", &member<&ConvexPolygon::v_axis>>(),
    property<"vertices_2d", &member<&ConvexPolygon::vertices_2d>>(),
};

const MethodRow methods[] = {
    R::static_method<"with_axes(center, normal, u_axis, v_axis, vertices_2d)", &ConvexPolygon::with_axes>(),
};

ClassSpec convex_polygon_spec() {
    ClassSpec s =
        shape::spec<ConvexPolygon, &text>(doc<signature>(), {"center", "normal", "u_axis", "v_axis", "vertices_2d"});
    s.add(properties).add(methods).add(R::constructor<signature, &make>());
    return s;
}

}  // namespace

constinit LazyClass ClassOf<ConvexPolygon>::cls{&convex_polygon_spec};

}  // namespace verodavi

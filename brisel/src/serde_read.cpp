#include <brisel/serde.hpp>

#include <format>
#include <string_view>

namespace brisel {

namespace {

using pickle::Decoder;
using pickle::Node;
using pickle::Record;

constexpr std::string_view kVec3 = "a sequence of 3 f32 values";
constexpr std::string_view kPoint2 = "an array of length 2";
constexpr std::string_view kArray3 = "an array of length 3";
constexpr std::string_view kPair = "a tuple of size 2";

constexpr std::string_view kSphereFields[] = {"center", "radius"};
constexpr std::string_view kAxialFields[] = {"p1", "dir", "radius", "rdv", "z_aligned"};
constexpr std::string_view kCuboidFields[] = {"center", "axes", "half_extents", "axis_aligned"};
constexpr std::string_view kPlaneFields[] = {"normal", "d"};
constexpr std::string_view kPolygonFields[] = {"center",      "normal",          "u_axis",
                                               "v_axis",      "vertices_2d",     "vertices_3d",
                                               "edge_normals_2d", "edge_offsets_2d", "bounding_radius"};
constexpr std::string_view kPolytopeFields[] = {"planes", "vertices", "obb"};
constexpr std::string_view kLineFields[] = {"origin", "dir"};
constexpr std::string_view kSegmentFields[] = {"start", "end"};

constexpr Record kSphere{"Sphere", kSphereFields};
constexpr Record kCapsule{"Capsule", kAxialFields};
constexpr Record kCylinder{"Cylinder", kAxialFields};
constexpr Record kCuboid{"Cuboid", kCuboidFields};
constexpr Record kPlane{"Plane", kPlaneFields};
constexpr Record kPolygon{"ConvexPolygon", kPolygonFields};
constexpr Record kPolytope{"ConvexPolytope", kPolytopeFields};
constexpr Record kLine{"Line", kLineFields};
constexpr Record kRay{"Ray", kLineFields};
constexpr Record kSegment{"LineSegment", kSegmentFields};

template <class Axial>
void read_axial(Decoder &d, Node n, const Record &shape, Axial &c) {
    d.record(n, shape, [&](std::size_t field, Node v) {
        switch (field) {
        case 0: read(d, v, c.p1); break;
        case 1: read(d, v, c.dir); break;
        case 2: c.radius = d.f32(v); break;
        case 3: c.rdv = d.f32(v); break;
        default: c.z_aligned = d.boolean(v); break;
        }
    });
}

template <class L>
void read_line(Decoder &d, Node n, const Record &shape, L &l) {
    d.record(n, shape, [&](std::size_t field, Node v) { read(d, v, field == 0 ? l.origin : l.dir); });
}

}  // namespace

void read(Decoder &d, Node n, Vec3 &out) {
    float c[3] = {};
    d.f32s(n, c, kVec3);
    out = {c[0], c[1], c[2]};
}

void read(Decoder &d, Node n, Point2 &out) { d.f32s(n, out, kPoint2); }

std::vector<float> read_floats(Decoder &d, Node n) {
    return d.vector<float>(n, [&](Node e) { return d.f32(e); });
}

void read(Decoder &d, Node n, Point &out) {
    Vec3 v{};
    read(d, n, v);
    out = {v.x, v.y, v.z};
}

void read(Decoder &d, Node n, HalfSpace &out) {
    d.sequence(n, 2, kPair, [&](std::size_t i, Node e) {
        if (i == 0) read(d, e, out.normal);
        else out.offset = d.f32(e);
    });
}

void read(Decoder &d, Node n, Sphere &out) {
    d.record(n, kSphere, [&](std::size_t field, Node v) {
        if (field == 0) read(d, v, out.center);
        else out.radius = d.f32(v);
    });
}

void read(Decoder &d, Node n, Capsule &out) { read_axial(d, n, kCapsule, out); }
void read(Decoder &d, Node n, Cylinder &out) { read_axial(d, n, kCylinder, out); }

void read(Decoder &d, Node n, Cuboid &out) {
    d.record(n, kCuboid, [&](std::size_t field, Node v) {
        switch (field) {
        case 0: read(d, v, out.center); break;
        case 1: d.sequence(v, 3, kArray3, [&](std::size_t i, Node e) { read(d, e, out.axes[i]); }); break;
        case 2: d.f32s(v, out.half_extents, kArray3); break;
        default: out.axis_aligned = d.boolean(v); break;
        }
    });
}

void read(Decoder &d, Node n, Plane &out) {
    d.record(n, kPlane, [&](std::size_t field, Node v) {
        if (field == 0) read(d, v, out.normal);
        else out.d = d.f32(v);
    });
}

void read(Decoder &d, Node n, ConvexPolygon &out) {
    d.record(n, kPolygon, [&](std::size_t field, Node v) {
        switch (field) {
        case 0: read(d, v, out.center); break;
        case 1: read(d, v, out.normal); break;
        case 2: read(d, v, out.u_axis); break;
        case 3: read(d, v, out.v_axis); break;
        case 4: out.vertices_2d = read_vector<Point2>(d, v); break;
        case 5: out.vertices_3d = read_vector<Vec3>(d, v); break;
        case 6: out.edge_normals_2d = read_vector<Point2>(d, v); break;
        case 7: out.edge_offsets_2d = read_floats(d, v); break;
        default: out.bounding_radius = d.f32(v); break;
        }
    });
    if (!d.ok()) return;
    const std::size_t n_vertices = out.vertices_2d.size();
    const auto check = [&](std::size_t length, std::string_view field) {
        if (d.ok() && length != n_vertices)
            d.invalid_length(length, std::format("{} elements in `{}`, one per vertex", n_vertices, field));
    };
    check(out.vertices_3d.size(), "vertices_3d");
    check(out.edge_normals_2d.size(), "edge_normals_2d");
    check(out.edge_offsets_2d.size(), "edge_offsets_2d");
}

void read(Decoder &d, Node n, ConvexPolytope &out) {
    d.record(n, kPolytope, [&](std::size_t field, Node v) {
        switch (field) {
        case 0: out.planes = read_vector<HalfSpace>(d, v); break;
        case 1: out.vertices = read_vector<Vec3>(d, v); break;
        default: read(d, v, out.obb); break;
        }
    });
}

void read(Decoder &d, Node n, wendle::Line &out) { read_line(d, n, kLine, out); }
void read(Decoder &d, Node n, wendle::Ray &out) { read_line(d, n, kRay, out); }

void read(Decoder &d, Node n, wendle::LineSegment &out) {
    d.record(n, kSegment, [&](std::size_t field, Node v) { read(d, v, field == 0 ? out.start : out.end); });
}

}  // namespace brisel

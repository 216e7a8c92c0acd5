// The serialized forms of the shape records and of the curve library's line records: a record is
// a map of its fields in declared order, a 3-vector or 2-D point a tuple, a growable array a list.
// States are protocol-3 pickles; reading one is reading untrusted bytes, so every reader answers
// a value or a decoding error and never trusts a count it was given.
#pragma once

#include <expected>
#include <span>
#include <vector>

#include <brisel/capsule.hpp>
#include <brisel/convex_polygon.hpp>
#include <brisel/convex_polytope.hpp>
#include <brisel/cuboid.hpp>
#include <brisel/cylinder.hpp>
#include <brisel/plane.hpp>
#include <brisel/point.hpp>
#include <brisel/sphere.hpp>
#include <pickle/decoder.hpp>
#include <pickle/error.hpp>
#include <pickle/fields.hpp>
#include <pickle/reader.hpp>
#include <pickle/value.hpp>
#include <pickle/writer.hpp>
#include <wendle/line.hpp>
#include <wendle/line_segment.hpp>
#include <wendle/ray.hpp>

namespace brisel {

// ---- field lists: one per record, walked by its writer and its reader ----------------------------

// The serialized fields of record T in declared order: each key and the member that holds it
// (pickle/fields.hpp). Defined for every shape and line record; anything that names or visits a
// record's fields in its serialized order (its state, its field names) walks this list.
template <class T>
inline constexpr auto record_fields = nullptr;

template <>
inline constexpr auto record_fields<Sphere> =
    pickle::Fields{"Sphere", pickle::field("center", &Sphere::center), pickle::field("radius", &Sphere::radius)};

// Capsule and Cylinder share one layout.
template <class Axial>
constexpr auto axial_fields(std::string_view record) {
    return pickle::Fields{record,
                          pickle::field("p1", &Axial::p1),
                          pickle::field("dir", &Axial::dir),
                          pickle::field("radius", &Axial::radius),
                          pickle::field("rdv", &Axial::rdv),
                          pickle::field("z_aligned", &Axial::z_aligned)};
}
template <>
inline constexpr auto record_fields<Capsule> = axial_fields<Capsule>("Capsule");
template <>
inline constexpr auto record_fields<Cylinder> = axial_fields<Cylinder>("Cylinder");

template <>
inline constexpr auto record_fields<Cuboid> =
    pickle::Fields{"Cuboid", pickle::field("center", &Cuboid::center), pickle::field("axes", &Cuboid::axes),
                   pickle::field("half_extents", &Cuboid::half_extents),
                   pickle::field("axis_aligned", &Cuboid::axis_aligned)};

template <>
inline constexpr auto record_fields<Plane> =
    pickle::Fields{"Plane", pickle::field("normal", &Plane::normal), pickle::field("d", &Plane::d)};

template <>
inline constexpr auto record_fields<ConvexPolygon> =
    pickle::Fields{"ConvexPolygon",
                   pickle::field("center", &ConvexPolygon::center),
                   pickle::field("normal", &ConvexPolygon::normal),
                   pickle::field("u_axis", &ConvexPolygon::u_axis),
                   pickle::field("v_axis", &ConvexPolygon::v_axis),
                   pickle::field("vertices_2d", &ConvexPolygon::vertices_2d),
                   pickle::field("vertices_3d", &ConvexPolygon::vertices_3d),
                   pickle::field("edge_normals_2d", &ConvexPolygon::edge_normals_2d),
                   pickle::field("edge_offsets_2d", &ConvexPolygon::edge_offsets_2d),
                   pickle::field("bounding_radius", &ConvexPolygon::bounding_radius)};

template <>
inline constexpr auto record_fields<ConvexPolytope> =
    pickle::Fields{"ConvexPolytope", pickle::field("planes", &ConvexPolytope::planes),
                   pickle::field("vertices", &ConvexPolytope::vertices), pickle::field("obb", &ConvexPolytope::obb)};

// Line and Ray share one layout.
template <class L>
constexpr auto line_fields(std::string_view record) {
    return pickle::Fields{record, pickle::field("origin", &L::origin), pickle::field("dir", &L::dir)};
}
template <>
inline constexpr auto record_fields<wendle::Line> = line_fields<wendle::Line>("Line");
template <>
inline constexpr auto record_fields<wendle::Ray> = line_fields<wendle::Ray>("Ray");

template <>
inline constexpr auto record_fields<wendle::LineSegment> =
    pickle::Fields{"LineSegment", pickle::field("start", &wendle::LineSegment::start),
                   pickle::field("end", &wendle::LineSegment::end)};

// ---- writing: each appends one value to the writer's stream ------------------------------------

void write(pickle::Writer &w, Vec3 v);
void write(pickle::Writer &w, const Point2 &p);
void write(pickle::Writer &w, const Point &p);
void write(pickle::Writer &w, const HalfSpace &h);
void write(pickle::Writer &w, const Sphere &s);
void write(pickle::Writer &w, const Capsule &c);
void write(pickle::Writer &w, const Cylinder &c);
void write(pickle::Writer &w, const Cuboid &c);
void write(pickle::Writer &w, const Plane &p);
void write(pickle::Writer &w, const ConvexPolygon &p);
void write(pickle::Writer &w, const ConvexPolytope &p);
void write(pickle::Writer &w, const wendle::Line &l);
void write(pickle::Writer &w, const wendle::Ray &r);
void write(pickle::Writer &w, const wendle::LineSegment &s);

// A growable array: a list of its items, each by its own rule.
template <class Range>
void write_vector(pickle::Writer &w, const Range &items) {
    w.list(items, [&](const auto &item) { write(w, item); });
}
void write_floats(pickle::Writer &w, std::span<const float> v);

// The whole state of one value: PROTO 3, the value, STOP.
template <class T>
pickle::Bytes to_state(const T &value) {
    pickle::Writer w;
    write(w, value);
    return std::move(w).finish();
}

// ---- reading: each converts one node; a failure is kept by the decoder (out is then unspecified)

void read(pickle::Decoder &d, pickle::Node n, Vec3 &out);       // "a sequence of 3 f32 values"
void read(pickle::Decoder &d, pickle::Node n, Point2 &out);     // "an array of length 2"
void read(pickle::Decoder &d, pickle::Node n, Point &out);      // a bare 3-vector, no map
void read(pickle::Decoder &d, pickle::Node n, HalfSpace &out);  // "a tuple of size 2"
void read(pickle::Decoder &d, pickle::Node n, Sphere &out);
void read(pickle::Decoder &d, pickle::Node n, Capsule &out);
void read(pickle::Decoder &d, pickle::Node n, Cylinder &out);
void read(pickle::Decoder &d, pickle::Node n, Cuboid &out);
void read(pickle::Decoder &d, pickle::Node n, Plane &out);
// Derived arrays are kept as stored, but all four arrays must have one entry per vertex: the
// tests index them together.
void read(pickle::Decoder &d, pickle::Node n, ConvexPolygon &out);
void read(pickle::Decoder &d, pickle::Node n, ConvexPolytope &out);
void read(pickle::Decoder &d, pickle::Node n, wendle::Line &out);
void read(pickle::Decoder &d, pickle::Node n, wendle::Ray &out);
void read(pickle::Decoder &d, pickle::Node n, wendle::LineSegment &out);

// A growable array of T: any sequence, each element by T's rule.
template <class T>
std::vector<T> read_vector(pickle::Decoder &d, pickle::Node n) {
    return d.vector<T>(n, [&](pickle::Node e) {
        T v{};
        read(d, e, v);
        return v;
    });
}

std::vector<float> read_floats(pickle::Decoder &d, pickle::Node n);

// One state (exactly one pickle, protocols 0 to 5) into a value of kind T, or the first error.
// Derived fields are taken as stored.
template <class T>
std::expected<T, pickle::Error> from_state(pickle::ByteView state) {
    return pickle::decode(state, [](pickle::Decoder &d, pickle::Node n) {
        T v{};
        read(d, n, v);
        return v;
    });
}

}  // namespace brisel

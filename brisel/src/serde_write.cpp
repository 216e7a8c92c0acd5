/*
 * Encodes the same geometry types into a pickle writer, mirroring the reader overload for
 * overload. Records go through write_record, which walks record_fields<T> and writes each member
 * with the overload for its type. Tuple and list layouts here must stay in step with what the
 * reader expects.
 */
#include <brisel/serde.hpp>
#include <wendle/serde.hpp>

namespace brisel {

namespace {

// The field values that are not records of their own, beside the library's own overloads.
using brisel::write;
void write(pickle::Writer &w, float v) { w.f32(v); }
void write(pickle::Writer &w, bool v) { w.boolean(v); }
void write(pickle::Writer &w, const std::array<float, 3> &v) { w.f32_tuple(v); }
void write(pickle::Writer &w, const std::array<Vec3, 3> &axes) {
    // The three axes go out as one tuple of three vectors, the layout the reader's length-3
    // sequence expects.
    w.tuple([&] {
        for (const Vec3 &a : axes) write(w, a);
    });
}
template <class T>
void write(pickle::Writer &w, const std::vector<T> &items) {
    write_vector(w, items);
}
void write(pickle::Writer &w, const std::vector<float> &v) { write_floats(w, v); }

template <class T>
void write_record(pickle::Writer &w, const T &value) {
    // Members are written in record_fields<T> order, the same order the reader walks.
    pickle::write_fields(w, record_fields<T>, value, [&](const auto &v) { write(w, v); });
}

}  // namespace

// A 3-vector is written as the curve library writes its own.
void write(pickle::Writer &w, Vec3 v) { wendle::write(w, v); }

void write(pickle::Writer &w, const Point2 &p) { w.f32_tuple(p); }

// A point is written as a 3-vector, so the reader can decode it through its Vec3 path.
void write(pickle::Writer &w, const Point &p) { write(w, to_vec3(p)); }

void write_floats(pickle::Writer &w, std::span<const float> v) {
    w.list(v, [&](float x) { w.f32(x); });
}

void write(pickle::Writer &w, const HalfSpace &h) {
    // The normal comes first and the offset second, matching the reader's index 0 and index 1
    // cases.
    w.tuple([&] {
        write(w, h.normal);
        w.f32(h.offset);
    });
}

void write(pickle::Writer &w, const Sphere &s) { write_record(w, s); }
void write(pickle::Writer &w, const Capsule &c) { write_record(w, c); }
void write(pickle::Writer &w, const Cylinder &c) { write_record(w, c); }
void write(pickle::Writer &w, const Cuboid &c) { write_record(w, c); }
void write(pickle::Writer &w, const Plane &p) { write_record(w, p); }
// No per-vertex length check happens on write. Mismatched arrays are caught only when read back.
void write(pickle::Writer &w, const ConvexPolygon &p) { write_record(w, p); }
void write(pickle::Writer &w, const ConvexPolytope &p) { write_record(w, p); }
void write(pickle::Writer &w, const wendle::Line &l) { write_record(w, l); }
void write(pickle::Writer &w, const wendle::Ray &r) { write_record(w, r); }
void write(pickle::Writer &w, const wendle::LineSegment &s) { write_record(w, s); }

}  // namespace brisel

/*
 * Decodes the geometry types from a pickle node tree, reporting failures through the decoder
 * rather than by return value. Shapes stored as records go through read_record, which walks
 * record_fields<T> and hands each member to the read overload for its type. Scalars, fixed arrays,
 * vectors and tuples get their own overloads here. A polygon's per-vertex arrays are cross-checked
 * only after the whole record has decoded.
 */
#include <brisel/serde.hpp>
#include <wendle/serde.hpp>

#include <format>
#include <string_view>

namespace brisel {

namespace {

using pickle::Decoder;
using pickle::Node;

// Expected-shape wording passed to the decoder for its error messages when a node has the wrong
// length or size.
constexpr std::string_view kPoint2 = "an array of length 2";
constexpr std::string_view kArray3 = "an array of length 3";
constexpr std::string_view kPair = "a tuple of size 2";

// The field values that are not records of their own, beside the library's own overloads.
using brisel::read;
void read(Decoder &d, Node n, float &out) { out = d.f32(n); }
void read(Decoder &d, Node n, bool &out) { out = d.boolean(n); }
void read(Decoder &d, Node n, std::array<float, 3> &out) { d.f32s(n, out, kArray3); }
void read(Decoder &d, Node n, std::array<Vec3, 3> &out) {
    // Each of the three elements decodes through the Vec3 overload into its own slot.
    d.sequence(n, 3, kArray3, [&](std::size_t i, Node e) { read(d, e, out[i]); });
}
template <class T>
void read(Decoder &d, Node n, std::vector<T> &out) {
    out = read_vector<T>(d, n);
}
void read(Decoder &d, Node n, std::vector<float> &out) { out = read_floats(d, n); }

template <class T>
void read_record(Decoder &d, Node n, T &out) {
    // The lambda resolves read by each member's static type, so every field type needs a matching
    // overload visible here.
    pickle::read_fields(d, n, record_fields<T>, out, [&](Node v, auto &member) { read(d, v, member); });
}

}  // namespace

// A 3-vector is read as the curve library reads its own.
void read(Decoder &d, Node n, Vec3 &out) { wendle::read(d, n, out); }

void read(Decoder &d, Node n, Point2 &out) { d.f32s(n, out, kPoint2); }

std::vector<float> read_floats(Decoder &d, Node n) {
    std::vector<float> out;
    // The decoder calls back with the element count and fills the returned buffer.
    if (!d.f32_list(n, [&](std::size_t count) {
            out.resize(count);
            return out.data();
        }))
        out.clear();
    return out;
}

void read(Decoder &d, Node n, Point &out) {
    Vec3 v{};
    read(d, n, v);
    // A point is stored as a 3-vector, so it reads through the Vec3 path and is then copied
    // component by component.
    out = {v.x, v.y, v.z};
}

void read(Decoder &d, Node n, HalfSpace &out) {
    // A half-space is the pair (normal, offset), in that order. This matches the tuple that write
    // emits.
    d.sequence(n, 2, kPair, [&](std::size_t i, Node e) {
        if (i == 0) read(d, e, out.normal);
        else out.offset = d.f32(e);
    });
}

void read(Decoder &d, Node n, Sphere &out) { read_record(d, n, out); }
void read(Decoder &d, Node n, Capsule &out) { read_record(d, n, out); }
void read(Decoder &d, Node n, Cylinder &out) { read_record(d, n, out); }
void read(Decoder &d, Node n, Cuboid &out) { read_record(d, n, out); }
void read(Decoder &d, Node n, Plane &out) { read_record(d, n, out); }

void read(Decoder &d, Node n, ConvexPolygon &out) {
    read_record(d, n, out);
    // Lengths of a record that failed to decode would be meaningless, so the check is skipped.
    if (!d.ok()) return;
    const std::size_t n_vertices = out.vertices_2d.size();
    const auto check = [&](std::size_t length, std::string_view field) {
        // Testing d.ok() again means only the first mismatch is reported. With 4 2D vertices and 3
        // in vertices_3d, the error is invalid_length(3, "4 elements in `vertices_3d`, one per
        // vertex").
        if (d.ok() && length != n_vertices)
            d.invalid_length(length, std::format("{} elements in `{}`, one per vertex", n_vertices, field));
    };
    check(out.vertices_3d.size(), "vertices_3d");
    check(out.edge_normals_2d.size(), "edge_normals_2d");
    check(out.edge_offsets_2d.size(), "edge_offsets_2d");
}

void read(Decoder &d, Node n, ConvexPolytope &out) { read_record(d, n, out); }
void read(Decoder &d, Node n, wendle::Line &out) { read_record(d, n, out); }
void read(Decoder &d, Node n, wendle::Ray &out) { read_record(d, n, out); }
void read(Decoder &d, Node n, wendle::LineSegment &out) { read_record(d, n, out); }

}  // namespace brisel

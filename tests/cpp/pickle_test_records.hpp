// Small records shaped like the collision library's, written and read with the pickle machine's
// framework the way the library does it. Used by the pickle tests and the fuzz target.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include <pickle/pickle.hpp>

namespace testrec {

// Three float coordinates, written as one tuple of three f32 values by write_v3 and read back by
// read_v3.
struct V3 {
    float x = 0, y = 0, z = 0;
};
struct Sphere {
    V3 center;
    float radius = 0;
};
struct Plane {
    V3 normal;
    float d = 0;
};
struct Capsule {
    V3 p1, dir;
    float radius = 0, rdv = 0;
    bool z_aligned = false;
};
struct Cuboid {
    V3 center;
    std::array<V3, 3> axes{};
    std::array<float, 3> half_extents{};
    bool axis_aligned = false;
};
struct Polytope {
    std::vector<std::pair<V3, float>> planes;
    std::vector<V3> vertices;
    Cuboid obb;
};
struct Counts {
    std::uint32_t n = 0;
    std::uint64_t size = 0;
};
struct Single {
    float value = 0;
};
struct Rows {
    std::vector<std::vector<float>> rows;
};

// Each list names a record's fields. The readers below treat the index passed to their callback as
// a position in this list, so field 0 of sphere_fields is "center". Reordering names here means
// reordering the reader's cases to match, and the writers must spell each name the same way.
inline constexpr std::string_view sphere_fields[] = {"center", "radius"};
inline constexpr std::string_view plane_fields[] = {"normal", "d"};
inline constexpr std::string_view capsule_fields[] = {"p1", "dir", "radius", "rdv", "z_aligned"};
inline constexpr std::string_view cuboid_fields[] = {"center", "axes", "half_extents", "axis_aligned"};
inline constexpr std::string_view polytope_fields[] = {"planes", "vertices", "obb"};
inline constexpr std::string_view counts_fields[] = {"n", "size"};
inline constexpr std::string_view single_fields[] = {"value"};
inline constexpr std::string_view rows_fields[] = {"rows"};
// Each shape pairs a record name with its field list; the readers hand the shape to record and
// branch on the field's position in that list.
inline constexpr pickle::Record sphere_shape{"Sphere", sphere_fields};
inline constexpr pickle::Record plane_shape{"Plane", plane_fields};
inline constexpr pickle::Record capsule_shape{"Capsule", capsule_fields};
inline constexpr pickle::Record cuboid_shape{"Cuboid", cuboid_fields};
inline constexpr pickle::Record polytope_shape{"ConvexPolytope", polytope_fields};
inline constexpr pickle::Record counts_shape{"Counts", counts_fields};
inline constexpr pickle::Record single_shape{"Single", single_fields};
inline constexpr pickle::Record rows_shape{"Rows", rows_fields};

// Reading.
inline V3 read_v3(pickle::Decoder &d, pickle::Node n) {
    // Fills c from the node through f32s, then returns the values as x, y, z, the order write_v3
    // writes them in.
    float c[3] = {};
    d.f32s(n, c, "a sequence of 3 f32 values");
    return {c[0], c[1], c[2]};
}
inline Sphere read_sphere(pickle::Decoder &d, pickle::Node n) {
    Sphere s;
    // The callback runs per field, and any field it is never called for keeps Sphere's zero
    // default. Only indices 0 and 1 exist here, so the else branch takes radius.
    d.record(n, sphere_shape, [&](std::size_t f, pickle::Node v) {
        if (f == 0) s.center = read_v3(d, v);
        else s.radius = d.f32(v);
    });
    return s;
}
inline Plane read_plane(pickle::Decoder &d, pickle::Node n) {
    Plane p;
    d.record(n, plane_shape, [&](std::size_t f, pickle::Node v) {
        if (f == 0) p.normal = read_v3(d, v);
        else p.d = d.f32(v);
    });
    return p;
}
inline Capsule read_capsule(pickle::Decoder &d, pickle::Node n) {
    Capsule c;
    // The cases follow capsule_fields: p1, dir, radius and rdv, with the default taking index 4,
    // z_aligned.
    d.record(n, capsule_shape, [&](std::size_t f, pickle::Node v) {
        switch (f) {
        case 0: c.p1 = read_v3(d, v); break;
        case 1: c.dir = read_v3(d, v); break;
        case 2: c.radius = d.f32(v); break;
        case 3: c.rdv = d.f32(v); break;
        default: c.z_aligned = d.boolean(v);
        }
    });
    return c;
}
inline Cuboid read_cuboid(pickle::Decoder &d, pickle::Node n) {
    Cuboid c;
    d.record(n, cuboid_shape, [&](std::size_t f, pickle::Node v) {
        switch (f) {
        case 0: c.center = read_v3(d, v); break;
        case 1:
            // axes is read as a sequence given length 3, mirroring the tuple of three write_v3
            // calls the writer makes; i indexes c.axes directly.
            d.sequence(v, 3, "an array of length 3", [&](std::size_t i, pickle::Node a) { c.axes[i] = read_v3(d, a); });
            break;
        // half_extents goes straight into the std::array through f32s, matching the writer's
        // f32_tuple.
        case 2: d.f32s(v, c.half_extents, "an array of length 3"); break;
        default: c.axis_aligned = d.boolean(v);
        }
    });
    return c;
}
inline Polytope read_polytope(pickle::Decoder &d, pickle::Node n) {
    Polytope p;
    d.record(n, polytope_shape, [&](std::size_t f, pickle::Node v) {
        switch (f) {
        case 0:
            // Each plane is a 2-tuple of a vector and its float offset, built element by element;
            // vector<T> collects the lambda's return values into the list.
            p.planes = d.vector<std::pair<V3, float>>(v, [&](pickle::Node e) {
                std::pair<V3, float> plane;
                d.sequence(e, 2, "a tuple of size 2", [&](std::size_t i, pickle::Node x) {
                    if (i == 0) plane.first = read_v3(d, x);
                    else plane.second = d.f32(x);
                });
                return plane;
            });
            break;
        case 1: p.vertices = d.vector<V3>(v, [&](pickle::Node e) { return read_v3(d, e); }); break;
        // obb reuses read_cuboid, because the writer nests a full Cuboid record under that field.
        default: p.obb = read_cuboid(d, v);
        }
    });
    return p;
}
inline Counts read_counts(pickle::Decoder &d, pickle::Node n) {
    Counts c;
    d.record(n, counts_shape, [&](std::size_t f, pickle::Node v) {
        // n is read as u32 and size as usize, the same widths the Counts writer uses.
        if (f == 0) c.n = d.u32(v);
        else c.size = d.usize(v);
    });
    return c;
}
inline Single read_single(pickle::Decoder &d, pickle::Node n) {
    Single s;
    // With only one field, the index is ignored.
    d.record(n, single_shape, [&](std::size_t, pickle::Node v) { s.value = d.f32(v); });
    return s;
}
inline Rows read_rows(pickle::Decoder &d, pickle::Node n) {
    Rows r;
    d.record(n, rows_shape, [&](std::size_t, pickle::Node v) {
        // Rows is a list of lists of floats, and each inner list may have its own length.
        r.rows = d.vector<std::vector<float>>(
            v, [&](pickle::Node row) { return d.vector<float>(row, [&](pickle::Node x) { return d.f32(x); }); });
    });
    return r;
}

// Writing.
inline void write_v3(pickle::Writer &w, const V3 &v) {
    // Copies the vector into an array so the three coordinates go out as one f32 tuple.
    const float c[3] = {v.x, v.y, v.z};
    w.f32_tuple(c);
}
inline void write(pickle::Writer &w, const Sphere &s) {
    // Field names and values alternate inside record. Each name must match its spelling in the
    // matching *_fields list, or the reader will not find it.
    w.record([&] {
        w.field("center");
        write_v3(w, s.center);
        w.field("radius");
        w.f32(s.radius);
    });
}
inline void write(pickle::Writer &w, const Plane &p) {
    w.record([&] {
        w.field("normal");
        write_v3(w, p.normal);
        w.field("d");
        w.f32(p.d);
    });
}
inline void write(pickle::Writer &w, const Capsule &c) {
    w.record([&] {
        w.field("p1");
        write_v3(w, c.p1);
        w.field("dir");
        write_v3(w, c.dir);
        w.field("radius");
        w.f32(c.radius);
        w.field("rdv");
        w.f32(c.rdv);
        w.field("z_aligned");
        w.boolean(c.z_aligned);
    });
}
inline void write(pickle::Writer &w, const Cuboid &c) {
    w.record([&] {
        w.field("center");
        write_v3(w, c.center);
        w.field("axes");
        // axes becomes a tuple of three vector tuples, the shape that read_cuboid's sequence of
        // length 3 expects.
        w.tuple([&] {
            for (const auto &a : c.axes) write_v3(w, a);
        });
        w.field("half_extents");
        w.f32_tuple(c.half_extents);
        w.field("axis_aligned");
        w.boolean(c.axis_aligned);
    });
}
inline void write(pickle::Writer &w, const Polytope &p) {
    w.record([&] {
        w.field("planes");
        // planes is a list of 2-tuples, vector first and then offset, matching read_polytope.
        w.list(p.planes, [&](const std::pair<V3, float> &pl) {
            w.tuple([&] {
                write_v3(w, pl.first);
                w.f32(pl.second);
            });
        });
        w.field("vertices");
        w.list(p.vertices, [&](const V3 &v) { write_v3(w, v); });
        w.field("obb");
        // obb is a nested record, written by the Cuboid overload.
        write(w, p.obb);
    });
}
inline void write(pickle::Writer &w, const Counts &c) {
    w.record([&] {
        w.field("n");
        w.u32(c.n);
        w.field("size");
        w.usize(c.size);
    });
}
// Picks the write overload from the argument's type and returns the finished byte stream; finish
// is called on an rvalue, so the writer is not used again.
template <class T>
pickle::Bytes state(const T &value) {
    pickle::Writer w;
    write(w, value);
    return std::move(w).finish();
}

}  // namespace testrec

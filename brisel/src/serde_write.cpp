#include <brisel/serde.hpp>

namespace brisel {

void write(pickle::Writer &w, Vec3 v) {
    const float c[3] = {v.x, v.y, v.z};
    w.f32_tuple(c);
}

void write(pickle::Writer &w, const Point2 &p) { w.f32_tuple(p); }

void write(pickle::Writer &w, const Point &p) { write(w, to_vec3(p)); }

void write_floats(pickle::Writer &w, std::span<const float> v) {
    w.list(v, [&](float x) { w.f32(x); });
}

void write(pickle::Writer &w, const HalfSpace &h) {
    w.tuple([&] {
        write(w, h.normal);
        w.f32(h.offset);
    });
}

void write(pickle::Writer &w, const Sphere &s) {
    w.record([&] {
        w.field("center");
        write(w, s.center);
        w.field("radius");
        w.f32(s.radius);
    });
}

namespace {

// Capsule and Cylinder share one layout.
template <class Axial>
void write_axial(pickle::Writer &w, const Axial &c) {
    w.record([&] {
        w.field("p1");
        write(w, c.p1);
        w.field("dir");
        write(w, c.dir);
        w.field("radius");
        w.f32(c.radius);
        w.field("rdv");
        w.f32(c.rdv);
        w.field("z_aligned");
        w.boolean(c.z_aligned);
    });
}

}  // namespace

void write(pickle::Writer &w, const Capsule &c) { write_axial(w, c); }
void write(pickle::Writer &w, const Cylinder &c) { write_axial(w, c); }

void write(pickle::Writer &w, const Cuboid &c) {
    w.record([&] {
        w.field("center");
        write(w, c.center);
        w.field("axes");
        w.tuple([&] {
            for (const Vec3 &a : c.axes) write(w, a);
        });
        w.field("half_extents");
        w.f32_tuple(c.half_extents);
        w.field("axis_aligned");
        w.boolean(c.axis_aligned);
    });
}

void write(pickle::Writer &w, const Plane &p) {
    w.record([&] {
        w.field("normal");
        write(w, p.normal);
        w.field("d");
        w.f32(p.d);
    });
}

void write(pickle::Writer &w, const ConvexPolygon &p) {
    w.record([&] {
        w.field("center");
        write(w, p.center);
        w.field("normal");
        write(w, p.normal);
        w.field("u_axis");
        write(w, p.u_axis);
        w.field("v_axis");
        write(w, p.v_axis);
        w.field("vertices_2d");
        write_vector(w, p.vertices_2d);
        w.field("vertices_3d");
        write_vector(w, p.vertices_3d);
        w.field("edge_normals_2d");
        write_vector(w, p.edge_normals_2d);
        w.field("edge_offsets_2d");
        write_floats(w, p.edge_offsets_2d);
        w.field("bounding_radius");
        w.f32(p.bounding_radius);
    });
}

void write(pickle::Writer &w, const ConvexPolytope &p) {
    w.record([&] {
        w.field("planes");
        write_vector(w, p.planes);
        w.field("vertices");
        write_vector(w, p.vertices);
        w.field("obb");
        write(w, p.obb);
    });
}

namespace {
template <class L>
void write_line(pickle::Writer &w, const L &l) {
    w.record([&] {
        w.field("origin");
        write(w, l.origin);
        w.field("dir");
        write(w, l.dir);
    });
}
}  // namespace

void write(pickle::Writer &w, const wendle::Line &l) { write_line(w, l); }
void write(pickle::Writer &w, const wendle::Ray &r) { write_line(w, r); }

void write(pickle::Writer &w, const wendle::LineSegment &s) {
    w.record([&] {
        w.field("start");
        write(w, s.start);
        w.field("end");
        write(w, s.end);
    });
}

}  // namespace brisel

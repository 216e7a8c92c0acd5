/*
 * Converts curve field values to and from pickle form: floats as f32, vectors as three-f32 tuples,
 * point lists as lists of those tuples. Each reader fills its output from one decoded node, and
 * the record templates call these per field.
 */
#include <wendle/serde.hpp>

#include <format>
#include <utility>

namespace wendle {

void write(pickle::Writer &w, float v) { w.f32(v); }

void write(pickle::Writer &w, Vec3 v) {
    const float c[3] = {v.x, v.y, v.z};
    w.f32_tuple(c);
}

void write(pickle::Writer &w, const std::vector<Vec3> &points) {
    w.list(points, [&](Vec3 p) { write(w, p); });
}

void read(pickle::Decoder &d, pickle::Node n, float &out) { out = d.f32(n); }

void read(pickle::Decoder &d, pickle::Node n, Vec3 &out) {
    float c[3] = {};
    d.f32s(n, c, "a sequence of 3 f32 values");
    out = {c[0], c[1], c[2]};
}

void read_points(pickle::Decoder &d, pickle::Node n, std::span<Vec3> out) {
    // The length is baked into the error text, e.g. "an array of length 4" for a four-point
    // Bezier.
    const std::string expected = std::format("an array of length {}", out.size());
    d.sequence(n, out.size(), expected, [&](std::size_t i, pickle::Node e) { read(d, e, out[i]); });
}

void read(pickle::Decoder &d, pickle::Node n, std::vector<Vec3> &out) {
    out = d.vector<Vec3>(n, [&](pickle::Node e) {
        Vec3 v{};
        read(d, e, v);
        return v;
    });
}

void read(pickle::Decoder &d, pickle::Node n, polyline::Points &out) {
    std::vector<Vec3> points;
    read(d, n, points);
    // Converting to Points recomputes the running sums, so decoded points always carry matching
    // sums.
    out = std::move(points);
}

}  // namespace wendle

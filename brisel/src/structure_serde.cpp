#include "brisel/structure_serde.hpp"

#include <array>
#include <cmath>
#include <format>
#include <optional>

namespace brisel {

namespace {

using pickle::Decoder;
using pickle::Node;
using pickle::Writer;

// Each field of a structure's form by the library's own rule for its type (serde.hpp), but for the
// kinds below.
template <class T>
void write_field(Writer &w, const T &v) {
    write(w, v);
}
void write_field(Writer &w, float v) { w.f32(v); }
void write_field(Writer &w, std::uint32_t v) { w.u32(v); }
void write_field(Writer &w, std::uint64_t v) { w.usize(v); }
// The world-to-cloud map: None, or its three columns and translation as one flat tuple.
void write_field(Writer &w, const std::optional<Affine3> &t) {
    if (!t) return w.none();
    const auto &m = t->matrix3;
    const float flat[12] = {m.x_axis.x, m.x_axis.y, m.x_axis.z, m.y_axis.x,       m.y_axis.y,       m.y_axis.z,
                            m.z_axis.x, m.z_axis.y, m.z_axis.z, t->translation.x, t->translation.y, t->translation.z};
    w.f32_tuple(flat);
}
void write_field(Writer &w, const Aabb &b);
// A growable array, a box corner among them: a list.
template <class T>
void write_field(Writer &w, std::span<const T> items) {
    w.list(items, [&](const T &item) { write_field(w, item); });
}
void write_field(Writer &w, const std::array<float, 3> &corner) { write_field(w, std::span<const float>(corner)); }
// A scene's collection: a bounded kind as the plain list of its items (bounds are rebuilt on
// reading); a scene without point clouds has none to write.
template <class T>
void write_field(Writer &w, const BroadCollection<T> &c) {
    write_vector(w, c.items);
}
void write_field(Writer &w, const BroadCollection<NoPcl> &) {
    w.begin_list();
    w.end_list();
}
template <class T>
void write_field(Writer &w, const std::vector<T> &items) {
    write_vector(w, items);
}

template <class T>
void write_record(Writer &w, const T &value) {
    pickle::write_fields(w, record_fields<T>, value, [&](const auto &v) { write_field(w, v); });
}

void write_field(Writer &w, const Aabb &b) { write_record(w, b); }

template <class T>
void read_field(Decoder &d, Node n, T &out) {
    read(d, n, out);
}
void read_field(Decoder &d, Node n, float &out) { out = d.f32(n); }
void read_field(Decoder &d, Node n, std::uint32_t &out) { out = d.u32(n); }
void read_field(Decoder &d, Node n, std::uint64_t &out) { out = d.usize(n); }
void read_field(Decoder &d, Node n, std::array<float, 2> &r_range) { d.f32s(n, r_range, "a tuple of size 2"); }
void read_field(Decoder &d, Node n, std::optional<Affine3> &t) {
    if (Decoder::is_none(n)) return t.reset();
    float a[12];
    if (d.f32s(n, a, "an array of length 12")) t = Affine3::from_cols_array(a);
}
void read_field(Decoder &d, Node n, std::vector<float> &out) { out = read_floats(d, n); }
void read_field(Decoder &d, Node n, AlignedLane &out) {
    d.f32_list(n, [&](std::size_t count) { return out.resize_for_overwrite(count); });
}
// A box corner: a growable array that must hold exactly three floats.
void read_field(Decoder &d, Node n, std::array<float, 3> &corner) {
    const std::vector<float> v = read_floats(d, n);
    if (!d.ok()) return;
    if (v.size() != 3) return d.invalid_length(0, "expected array of correct length");
    corner = {v[0], v[1], v[2]};
}
void read_field(Decoder &d, Node n, Aabb &b);
template <class T>
void read_field(Decoder &d, Node n, std::vector<T> &out) {
    out = d.vector<T>(n, [&](Node e) {
        T v{};
        read_field(d, e, v);
        return v;
    });
}
template <class T>
void read_field(Decoder &d, Node n, BroadCollection<T> &c) {
    c = BroadCollection<T>(read_vector<T>(d, n));
}

template <class T>
void read_record(Decoder &d, Node n, T &out) {
    pickle::read_fields(d, n, record_fields<T>, out, [&](Node v, auto &member) { read_field(d, v, member); });
}

void read_field(Decoder &d, Node n, Aabb &b) { read_record(d, n, b); }

}  // namespace

// ---- sphere sets ------------------------------------------------------------------------------

void write(Writer &w, const SpheresSoA &s) {
    const std::size_t cap = s.cap();
    write_record(w, HelperData<Viewed>{{s.x(), cap}, {s.y(), cap}, {s.z(), cap}, {s.r(), cap}, s.len()});
}

void read(Decoder &d, Node n, SpheresSoA &out) {
    HelperData<Owned> f;
    read_record(d, n, f);
    if (!d.ok()) return;
    auto s = SpheresSoA::load(f.x, f.y, f.z, f.r, f.len);
    if (!s) return d.fail(std::move(s.error()));
    out = std::move(*s);
}

// ---- point trees ------------------------------------------------------------------------------

void write(Writer &w, const Capt &t) {
    const std::span<const float> afforded[3] = {t.afforded(0), t.afforded(1), t.afforded(2)};
    write_record(w, CaptData<Viewed>{t.tests(), t.aabbs(), t.starts(), afforded, t.r_point(), t.lanes_log2()});
}

void read(Decoder &d, Node n, Capt &out) {
    CaptData<Owned> f;
    read_record(d, n, f);
    if (!d.ok()) return;
    // The lane count is only ever used as "at least eight": whatever it says, the lanes are stored
    // aligned as every lane is, never at an alignment taken from the state.
    if (f.lanes_log2 % 64 >= 61) return d.fail("invalid parameters to Layout::from_size_align");
    if (f.afforded.size() != 3) return d.fail(std::format("expected {} afforded arrays, got {}", 3, f.afforded.size()));
    auto t = Capt::load(std::move(f.tests), std::move(f.aabbs), std::move(f.starts),
                        {std::move(f.afforded[0]), std::move(f.afforded[1]), std::move(f.afforded[2])}, f.r_point,
                        f.lanes_log2);
    if (!t) return d.fail(std::move(t.error()));
    out = std::move(*t);
}

// ---- point clouds -----------------------------------------------------------------------------

void write(Writer &w, const Pointcloud &c) { write_record(w, c); }

namespace {

// A cloud's stored parts, as a state holds them and checked: the cloud without its index.
Pointcloud read_parts(Decoder &d, Node n) {
    Pointcloud c{};
    read_record(d, n, c);
    if (!d.ok()) return c;
    // No constructor makes a cloud with a non-finite point; the tree's guarantees and the bounds
    // assume there is none.
    const SpheresSoA &s = c.spheres;
    for (const float *lane : {s.x(), s.y(), s.z()})
        for (std::size_t i = 0; i < s.len(); ++i)
            if (!std::isfinite(lane[i])) {
                d.fail(std::format("invalid value: floating point `{}`, expected finite point coordinates",
                                   std::isnan(lane[i]) ? "NaN"
                                   : lane[i] > 0       ? "inf"
                                                       : "-inf"));
                return c;
            }
    return c;
}

// Every cloud read from a state is made whole here.
Pointcloud assembled(Pointcloud &&parts) {
    return Pointcloud::assemble(std::move(parts.tree), std::move(parts.spheres), parts.point_radius, parts.r_range,
                                parts.inverse_transform);
}

}  // namespace

void read(Decoder &d, Node n, Pointcloud &out) {
    Pointcloud c = read_parts(d, n);
    if (d.ok()) out = assembled(std::move(c));
}

template <>
std::expected<Pointcloud, pickle::Error> from_state<Pointcloud>(pickle::ByteView state) {
    auto parts = pickle::decode(state, read_parts);
    if (!parts) return std::unexpected(std::move(parts.error()));
    return assembled(std::move(*parts));
}

// ---- scenes -----------------------------------------------------------------------------------

void write(Writer &w, const Collider<Pointcloud> &c) { write_record(w, c); }
void write(Writer &w, const Collider<NoPcl> &c) { write_record(w, c); }

void read(Decoder &d, Node n, Collider<Pointcloud> &out) {
    Collider<Pointcloud> c;
    read_record(d, n, c);
    if (!d.ok()) return;
    c.rebuild_kind_mask();
    c.rebuild_bounding_sphere();
    out = std::move(c);
}

}  // namespace brisel

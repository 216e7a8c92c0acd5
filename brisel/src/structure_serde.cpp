#include "brisel/structure_serde.hpp"

#include <cmath>
#include <format>
#include <string_view>

namespace brisel {

namespace {

constexpr std::string_view kHelperFields[] = {"x", "y", "z", "r", "len"};
constexpr pickle::Record kHelper{"Helper", kHelperFields};
constexpr std::string_view kAabbFields[] = {"lo", "hi"};
constexpr pickle::Record kAabb{"AabbData", kAabbFields};
constexpr std::string_view kCaptFields[] = {"tests", "aabbs", "starts", "afforded", "r_point",
                                            "lanes_log2"};
constexpr pickle::Record kCapt{"CaptData", kCaptFields};
constexpr std::string_view kCloudFields[] = {"tree", "spheres", "point_radius", "r_range",
                                             "inverse_transform"};
constexpr pickle::Record kCloud{"Pointcloud", kCloudFields};
// The same record without its optional last field, for maps that leave it out.
constexpr pickle::Record kCloudNoTransform{"Pointcloud", std::span(kCloudFields).first(4)};
constexpr pickle::Record kCollider{"ColliderHelper", kind_names};

bool has_key(pickle::Node n, std::string_view name) {
    for (std::size_t i = 0; i < n.size(); ++i) {
        const pickle::Node k = n.key(i);
        if ((k.kind() == pickle::Kind::text || k.kind() == pickle::Kind::bytes) && k.data() == name)
            return true;
    }
    return false;
}

}  // namespace

// ---- sphere sets ------------------------------------------------------------------------------

void write(pickle::Writer &w, const SpheresSoA &s) {
    w.record([&] {
        const float *lanes[4] = {s.x(), s.y(), s.z(), s.r()};
        for (std::size_t k = 0; k < 4; ++k) {
            w.field(kHelperFields[k]);
            write_floats(w, std::span<const float>(lanes[k], s.cap()));
        }
        w.field("len");
        w.usize(s.len());
    });
}

void read(pickle::Decoder &d, pickle::Node n, SpheresSoA &out) {
    std::vector<float> lanes[4];
    std::uint64_t len = 0;
    d.record(n, kHelper, [&](std::size_t f, pickle::Node v) {
        if (f < 4) lanes[f] = read_floats(d, v);
        else len = d.usize(v);
    });
    if (!d.ok()) return;
    auto s = SpheresSoA::load(lanes[0], lanes[1], lanes[2], lanes[3], len);
    if (!s) return d.fail(std::move(s.error()));
    out = std::move(*s);
}

// ---- point trees ------------------------------------------------------------------------------

void write(pickle::Writer &w, const Capt &t) {
    w.record([&] {
        w.field("tests");
        write_floats(w, t.tests());
        w.field("aabbs");
        w.list(t.aabbs(), [&](const Aabb &b) {
            w.record([&] {
                w.field("lo");
                write_floats(w, b.lo);
                w.field("hi");
                write_floats(w, b.hi);
            });
        });
        w.field("starts");
        w.list(t.starts(), [&](std::uint32_t s) { w.u32(s); });
        w.field("afforded");
        w.begin_list();
        for (std::size_t k = 0; k < 3; ++k) write_floats(w, t.afforded(k));
        w.end_list();
        w.field("r_point");
        w.f32(t.r_point());
        w.field("lanes_log2");
        w.u32(t.lanes_log2());
    });
}

namespace {

void read_corner(pickle::Decoder &d, pickle::Node n, std::array<float, 3> &out) {
    const std::vector<float> v = read_floats(d, n);
    if (!d.ok()) return;
    if (v.size() != 3) return d.invalid_length(0, "expected array of correct length");
    out = {v[0], v[1], v[2]};
}

}  // namespace

void read(pickle::Decoder &d, pickle::Node n, Capt &out) {
    std::vector<float> tests;
    std::vector<Aabb> aabbs;
    std::vector<std::uint32_t> starts;
    std::vector<std::vector<float>> afforded;
    float r_point = 0.0f;
    std::uint32_t lanes_log2 = 0;
    d.record(n, kCapt, [&](std::size_t f, pickle::Node v) {
        switch (f) {
            case 0: tests = read_floats(d, v); break;
            case 1:
                aabbs = d.vector<Aabb>(v, [&](pickle::Node e) {
                    Aabb b{};
                    d.record(e, kAabb, [&](std::size_t g, pickle::Node c) {
                        read_corner(d, c, g == 0 ? b.lo : b.hi);
                    });
                    return b;
                });
                break;
            case 2: starts = d.vector<std::uint32_t>(v, [&](pickle::Node e) { return d.u32(e); }); break;
            case 3: afforded = d.vector<std::vector<float>>(v, [&](pickle::Node e) { return read_floats(d, e); }); break;
            case 4: r_point = d.f32(v); break;
            default: lanes_log2 = d.u32(v); break;
        }
    });
    if (!d.ok()) return;
    // The lane count is only ever used as "at least eight": whatever it says, the lanes are stored
    // 32-byte aligned, never at an alignment taken from the state.
    if (lanes_log2 % 64 >= 61) return d.fail("invalid parameters to Layout::from_size_align");
    if (afforded.size() != 3)
        return d.fail(std::format("expected {} afforded arrays, got {}", 3, afforded.size()));
    auto t = Capt::load(std::move(tests), std::move(aabbs), std::move(starts), afforded[0],
                        afforded[1], afforded[2], r_point, lanes_log2);
    if (!t) return d.fail(std::move(t.error()));
    out = std::move(*t);
}

// ---- point clouds -----------------------------------------------------------------------------

void write(pickle::Writer &w, const Pointcloud &c) {
    w.record([&] {
        w.field("tree");
        write(w, c.tree);
        w.field("spheres");
        write(w, c.spheres);
        w.field("point_radius");
        w.f32(c.point_radius);
        w.field("r_range");
        w.f32_tuple(c.r_range);
        w.field("inverse_transform");
        if (!c.inverse_transform) {
            w.none();
        } else {
            const Affine3 &a = *c.inverse_transform;
            const auto &m = a.matrix3;
            const float flat[12] = {m.x_axis.x, m.x_axis.y, m.x_axis.z, m.y_axis.x,
                                    m.y_axis.y, m.y_axis.z, m.z_axis.x, m.z_axis.y,
                                    m.z_axis.z, a.translation.x, a.translation.y, a.translation.z};
            w.f32_tuple(flat);
        }
    });
}

void read(pickle::Decoder &d, pickle::Node n, Pointcloud &out) {
    Pointcloud c{};
    const pickle::Record &shape =
        n.kind() == pickle::Kind::dict && !has_key(n, "inverse_transform") ? kCloudNoTransform : kCloud;
    d.record(n, shape, [&](std::size_t f, pickle::Node v) {
        switch (f) {
            case 0: read(d, v, c.tree); break;
            case 1: read(d, v, c.spheres); break;
            case 2: c.point_radius = d.f32(v); break;
            case 3: d.f32s(v, c.r_range, "a tuple of size 2"); break;
            default:
                if (pickle::Decoder::is_none(v)) {
                    c.inverse_transform.reset();
                } else {
                    float a[12];
                    if (!d.f32s(v, a, "an array of length 12")) break;
                    c.inverse_transform = Affine3::from_cols_array(a);
                }
                break;
        }
    });
    if (!d.ok()) return;
    // No constructor makes a cloud with a non-finite point; the tree's guarantees and the bounds
    // assume there is none.
    const SpheresSoA &s = c.spheres;
    for (const float *lane : {s.x(), s.y(), s.z()})
        for (std::size_t i = 0; i < s.len(); ++i)
            if (!std::isfinite(lane[i]))
                return d.fail(std::format("invalid value: floating point `{}`, expected finite point coordinates",
                                          std::isnan(lane[i]) ? "NaN" : lane[i] > 0 ? "inf" : "-inf"));
    out = std::move(c);
}

// ---- scenes -----------------------------------------------------------------------------------

namespace {

// A collection in its serialized form: a bounded kind as the plain list of its items (bounds are
// rebuilt on reading), the sphere set in its own form.
template <class T>
void write_collection(pickle::Writer &w, const BroadCollection<T> &c) { write_vector(w, c.items); }
// A scene without point clouds has none to write.
void write_collection(pickle::Writer &w, const BroadCollection<NoPcl> &) {
    w.begin_list();
    w.end_list();
}
template <class T>
void write_collection(pickle::Writer &w, const std::vector<T> &c) { write_vector(w, c); }
void write_collection(pickle::Writer &w, const SpheresSoA &s) { write(w, s); }

template <class T>
void read_collection(pickle::Decoder &d, pickle::Node n, BroadCollection<T> &c) {
    c = BroadCollection<T>(read_vector<T>(d, n));
}
template <class T>
void read_collection(pickle::Decoder &d, pickle::Node n, std::vector<T> &c) { c = read_vector<T>(d, n); }
void read_collection(pickle::Decoder &d, pickle::Node n, SpheresSoA &s) { read(d, n, s); }

template <class PCL>
void write_scene(pickle::Writer &w, const Collider<PCL> &c) {
    w.record([&] {
        for_each_kind<order::declared>(c, [&](auto k, const auto &items) {
            w.field(kind_name(k));
            write_collection(w, items);
        });
    });
}

}  // namespace

void write(pickle::Writer &w, const Collider<Pointcloud> &c) { write_scene(w, c); }
void write(pickle::Writer &w, const Collider<NoPcl> &c) { write_scene(w, c); }

void read(pickle::Decoder &d, pickle::Node n, Collider<Pointcloud> &out) {
    Collider<Pointcloud> c;
    d.record(n, kCollider, [&](std::size_t f, pickle::Node v) {
        with_kind(order::declared[f], [&](auto k) { read_collection(d, v, collection<decltype(k)::value>(c)); });
    });
    if (!d.ok()) return;
    c.rebuild_kind_mask();
    c.rebuild_bounding_sphere();
    out = std::move(c);
}

}  // namespace brisel

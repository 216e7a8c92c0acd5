// Sphere sets in structure-of-arrays form: four lanes x | y | z | r in one buffer, each `cap`
// slots long, so that "does this sphere touch any of the set?" is answered eight slots at a time
// with no masking and no tail: `cap` is a multiple of 16 and every unused slot has radius NaN,
// which makes every comparison false.
//
// `cap` grows by 16 slots at a time, and that is all a caller sees (the lanes, the serialized
// form). The storage behind it grows geometrically: each lane starts `stride` floats after the one
// before, with stride >= cap, so a set built by n pushes copies its spheres O(log n) times rather
// than n/16 times, and a reservation made by with_capacity holds until it is used up. Storage past
// `cap` is never read; a slot becomes spare (centre 0, radius NaN) when `cap` grows over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <brisel/bound.hpp>
#include <brisel/sphere.hpp>

namespace brisel {

// The instruction sets the wide kernels (the sphere-set test, the point tree's queries) are built
// for, each including the ones before it. Every kernel gives the same answer on every set, bit for
// bit: the same operations in the same order, no fused multiply-add; `avx2` only takes eight lanes
// per instruction where `baseline` (SSE2, which every x86-64 processor has) takes four.
enum class Isa : std::uint8_t { baseline, avx2 };

// Whether this processor and its operating system run `isa`.
bool isa_supported(Isa isa);

// The widest supported set, found once (thread-safe) at the first call. The kernels take it by
// default; the overloads that take an Isa exist so that tests can hold every kernel to the same
// answers.
inline Isa best_isa() {
    static const Isa best = isa_supported(Isa::avx2) ? Isa::avx2 : Isa::baseline;
    return best;
}

// `isa` where it runs, the baseline otherwise.
inline Isa runnable_isa(Isa isa) { return isa <= best_isa() ? isa : Isa::baseline; }

// Least multiple of 16 at or above n (0 for 0).
constexpr std::size_t roundup16(std::size_t n) { return (n + 15) & ~std::size_t{15}; }

// The quiet NaN (0x7FC00000) that marks a slot holding no sphere.
float spare_radius();

class SpheresSoA {
public:
    using value_type = Sphere;
    SpheresSoA() = default;
    // A copy keeps the spheres and `cap`, not the storage past it.
    SpheresSoA(const SpheresSoA &other);
    SpheresSoA(SpheresSoA &&other) noexcept;
    SpheresSoA &operator=(const SpheresSoA &other);
    SpheresSoA &operator=(SpheresSoA &&other) noexcept;
    ~SpheresSoA() = default;

    // Reserves storage for n spheres without making any slot: `cap` stays 0 and the first push
    // still grows the set by 16 slots, so the serialized form of a fresh set never depends on n;
    // pushes up to n then move nothing.
    static SpheresSoA with_capacity(std::size_t n);
    // Slot i holds sphere_of(i) for i < n; n is rounded up to a multiple of 16 with spare slots.
    template <class F>
    static SpheresSoA generate(std::size_t n, F &&sphere_of);
    static SpheresSoA from_spheres(std::span<const Sphere> spheres) {
        return generate(spheres.size(), [&](std::size_t i) { return spheres[i]; });
    }

    void push(const Sphere &s) { push(s.center.x, s.center.y, s.center.z, s.radius); }
    void push(float x, float y, float z, float r);
    // Slot i, i < len, replaced by s.
    void set(std::size_t i, const Sphere &s) {
        lane_at(0)[i] = s.center.x;
        lane_at(1)[i] = s.center.y;
        lane_at(2)[i] = s.center.z;
        lane_at(3)[i] = s.radius;
    }
    // The centre of slot i, i < len, replaced by c; its radius stays.
    void set_centre(std::size_t i, Vec3 c) {
        lane_at(0)[i] = c.x;
        lane_at(1)[i] = c.y;
        lane_at(2)[i] = c.z;
    }
    // Moves every sphere of `other` after this set's spheres and leaves `other` cleared.
    void append(SpheresSoA &other);
    void clear();

    // True when the sphere touches (contact counts) or overlaps any stored sphere.
    bool any_collides_sphere_f32x8(const Sphere &s) const {
        return any_collides_sphere_f32x8(s.center.x, s.center.y, s.center.z, s.radius);
    }
    bool any_collides_sphere_f32x8(float cx, float cy, float cz, float cr) const {
        return any_collides_sphere_f32x8(cx, cy, cz, cr, best_isa());
    }
    // The same test on the kernel built for `isa` (the baseline kernel when `isa` cannot run here).
    bool any_collides_sphere_f32x8(float cx, float cy, float cz, float cr, Isa isa) const;
    // Rotates every centre about the origin by the matrix of q = (qx, qy, qz, qw), unnormalised.
    void rotate_quat(float qx, float qy, float qz, float qw);
    // Replaces every centre c by move(c), spare slots included: their NaN radii keep them inert
    // wherever they are, and a whole-capacity loop needs no tail.
    template <class F>
    void move_centres(F &&move);
    // Multiplies the radius of every stored sphere by f; spare slots stay spare.
    void scale_radii(float f);
    bool abs_diff_eq(const SpheresSoA &other, float max_abs_diff) const;

    std::size_t cap() const { return cap_; }
    std::size_t len() const { return len_; }
    bool empty() const { return len_ == 0; }
    // Sphere i, i < len.
    Sphere sphere(std::size_t i) const { return {{x()[i], y()[i], z()[i]}, r()[i]}; }
    // Lane k (0 x, 1 y, 2 z, 3 r), `cap` slots, spare slots included.
    std::span<const float> lane(std::size_t k) const { return {data_.get() + k * stride_, cap_}; }
    // Lane views, each `cap` slots long (spare slots included).
    const float *x() const { return data_.get(); }
    const float *y() const { return data_.get() + stride_; }
    const float *z() const { return data_.get() + 2 * stride_; }
    const float *r() const { return data_.get() + 3 * stride_; }

    // Rebuilds a set from its four serialized lanes. Slots past `len` are made spare (radius NaN)
    // and `cap` is rounded up to a multiple of 16 with spare slots, so the 8-wide scan sees every
    // sphere and nothing else. Lanes of different lengths, or a `len` beyond them, are refused:
    // the error is the text that follows "decoding error: ".
    static std::expected<SpheresSoA, std::string> load(std::span<const float> x, std::span<const float> y,
                                                       std::span<const float> z, std::span<const float> r,
                                                       std::uint64_t len);

private:
    // Storage of `stride` slots per lane with nothing made yet.
    static std::unique_ptr<float[]> allocate(std::size_t stride) {
        return stride == 0 ? nullptr : std::make_unique_for_overwrite<float[]>(4 * stride);
    }
    float *lane_at(std::size_t k) { return data_.get() + k * stride_; }
    // Moves the first `cap` slots of every lane into new storage of `stride` slots per lane.
    void restride(std::size_t stride);
    // Slots [from, to) of every lane made spare: centre 0, radius NaN.
    void make_spare(std::size_t from, std::size_t to);

    std::unique_ptr<float[]> data_;  // lane k at k * stride_
    std::size_t stride_ = 0;         // storage slots per lane, >= cap_
    std::size_t cap_ = 0;
    std::size_t len_ = 0;
};

template <class F>
SpheresSoA SpheresSoA::generate(std::size_t n, F &&sphere_of) {
    SpheresSoA s;
    s.cap_ = s.stride_ = roundup16(n);
    s.len_ = n;
    s.data_ = allocate(s.stride_);
    float *xs = s.lane_at(0), *ys = s.lane_at(1), *zs = s.lane_at(2), *rs = s.lane_at(3);
    for (std::size_t i = 0; i < n; ++i) {
        const Sphere b = sphere_of(i);
        xs[i] = b.center.x;
        ys[i] = b.center.y;
        zs[i] = b.center.z;
        rs[i] = b.radius;
    }
    s.make_spare(n, s.cap_);
    return s;
}

template <class F>
void SpheresSoA::move_centres(F &&move) {
    float *xs = lane_at(0), *ys = lane_at(1), *zs = lane_at(2);
    for (std::size_t i = 0; i < cap_; ++i) {
        const Vec3 c = move(Vec3{xs[i], ys[i], zs[i]});
        xs[i] = c.x;
        ys[i] = c.y;
        zs[i] = c.z;
    }
}

// The bound a collection keeps for an item: its bounding sphere, unless its kind keeps another
// (a point cloud's, pointcloud.hpp, reaches wherever the cloud's own tests do).
template <class T>
Sphere scene_bound(const T &item) {
    return broadphase(item);
}

// The items of one shape kind with one bounding sphere per item (slot i bounds items[i]), so a
// query can be tested against the whole kind eight bounds at a time before any exact test.
// `scene_bound(const T&)` gives the bound of an item.
template <class T>
struct BroadCollection {
    using value_type = T;
    std::vector<T> items;
    SpheresSoA bounds;

    BroadCollection() = default;
    // Takes the items over; bounds sized once.
    explicit BroadCollection(std::vector<T> items_)
        : items(std::move(items_)),
          bounds(SpheresSoA::generate(items.size(), [this](std::size_t i) { return scene_bound(items[i]); })) {}

    // Inline: an item made by scalar stores and handed to a call by value is read back in wider
    // pieces than it was stored in, which stalls the processor for every item a loop pushes.
    [[gnu::always_inline]] void push(T item) {
        const Sphere bound = scene_bound(item);
        push(std::move(item), bound);
    }
    // An item whose bound the caller has made already (scene_bound of it).
    [[gnu::always_inline]] void push(T item, const Sphere &bound) {
        bounds.push(bound);
        items.push_back(std::move(item));
    }
    // Every bound made anew from its item, in place: after the items have changed.
    void rebound() {
        for (std::size_t i = 0; i < items.size(); ++i) bounds.set(i, scene_bound(items[i]));
    }
    void extend(std::span<const T> more) {
        for (const T &item : more) push(item);
    }
    // Moves every item and bound of `other` after this collection's and leaves `other` empty.
    void append(BroadCollection &other) {
        items.insert(items.end(), std::make_move_iterator(other.items.begin()),
                     std::make_move_iterator(other.items.end()));
        other.items.clear();
        bounds.append(other.bounds);
    }
    std::size_t size() const { return items.size(); }
    bool empty() const { return items.empty(); }
};

}  // namespace brisel

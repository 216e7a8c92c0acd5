#include "brisel/soa.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <format>

#include "soa_kernels.hpp"

namespace brisel {

float spare_radius() { return std::bit_cast<float>(std::uint32_t{0x7FC00000}); }

SpheresSoA::SpheresSoA(const SpheresSoA &other)
    : data_(allocate(other.cap_)), stride_(other.cap_), cap_(other.cap_), len_(other.len_) {
    for (std::size_t k = 0; k < 4; ++k) std::copy_n(other.lane(k).data(), cap_, lane_at(k));
}

SpheresSoA::SpheresSoA(SpheresSoA &&other) noexcept
    : data_(std::move(other.data_)),
      stride_(std::exchange(other.stride_, 0)),
      cap_(std::exchange(other.cap_, 0)),
      len_(std::exchange(other.len_, 0)) {}

SpheresSoA &SpheresSoA::operator=(const SpheresSoA &other) {
    if (this != &other) *this = SpheresSoA(other);
    return *this;
}

SpheresSoA &SpheresSoA::operator=(SpheresSoA &&other) noexcept {
    data_ = std::move(other.data_);
    stride_ = std::exchange(other.stride_, 0);
    cap_ = std::exchange(other.cap_, 0);
    len_ = std::exchange(other.len_, 0);
    return *this;
}

SpheresSoA SpheresSoA::with_capacity(std::size_t n) {
    SpheresSoA s;
    s.stride_ = roundup16(n);
    s.data_ = allocate(s.stride_);
    return s;
}

void SpheresSoA::restride(std::size_t stride) {
    std::unique_ptr<float[]> moved = allocate(stride);
    for (std::size_t k = 0; k < 4; ++k) std::copy_n(lane_at(k), cap_, moved.get() + k * stride);
    data_ = std::move(moved);
    stride_ = stride;
}

void SpheresSoA::make_spare(std::size_t from, std::size_t to) {
    for (std::size_t k = 0; k < 3; ++k) std::fill(lane_at(k) + from, lane_at(k) + to, 0.0f);
    std::fill(lane_at(3) + from, lane_at(3) + to, spare_radius());
}

void SpheresSoA::push(float x, float y, float z, float r) {
    if (len_ == cap_) {
        // `cap` steps by 16, which keeps it a multiple of 16 as the block scans need; the storage
        // doubles when the step does not fit, so the lanes move once per doubling.
        const std::size_t grown = cap_ + 16;
        if (grown > stride_) restride(std::max(grown, 2 * stride_));
        make_spare(cap_, grown);
        cap_ = grown;
    }
    lane_at(0)[len_] = x;
    lane_at(1)[len_] = y;
    lane_at(2)[len_] = z;
    lane_at(3)[len_] = r;
    ++len_;
}

void SpheresSoA::append(SpheresSoA &other) {
    if (other.len_ == 0) return;
    const std::size_t n = len_ + other.len_;
    const std::size_t c = roundup16(n);
    // `cap` follows from the total alone (a loaded set with more slots shrinks to it); every slot
    // past this set's own spheres is written anew, so what the slots held before does not show.
    if (c > stride_) {
        cap_ = len_;  // only the spheres need to move
        restride(std::max(c, 2 * stride_));
    }
    for (std::size_t k = 0; k < 4; ++k) std::copy_n(other.lane(k).data(), other.len_, lane_at(k) + len_);
    make_spare(n, c);
    cap_ = c;
    len_ = n;
    other.clear();
}

void SpheresSoA::clear() {
    std::fill_n(lane_at(3), len_, spare_radius());
    len_ = 0;
}

bool isa_supported(Isa isa) {
    switch (isa) {
    case Isa::baseline: return true;
    case Isa::avx2:
#if defined(__x86_64__)
        // The runtime's own check, made once at load before any constructor of ours runs; it
        // also requires the operating system to save the 256-bit registers.
        return __builtin_cpu_supports("avx2");
#else
        return false;
#endif
    }
    return false;
}

bool SpheresSoA::any_collides_sphere_f32x8(float cx, float cy, float cz, float cr, Isa isa) const {
    // `cap` is a multiple of 16 and spare slots have radius NaN: whole blocks of eight, no tail.
    return kernels::any_sphere_within(runnable_isa(isa), x(), y(), z(), r(), 0, cap_, cx, cy, cz, cr);
}

void SpheresSoA::rotate_quat(float qx, float qy, float qz, float qw) {
    if (cap_ < 8) return;
    const float x2 = qx + qx, y2 = qy + qy, z2 = qz + qz;
    const float xx = qx * x2, yy = qy * y2, zz = qz * z2;
    const float xy = qx * y2, xz = qx * z2, yz = qy * z2;
    const float wx = qw * x2, wy = qw * y2, wz = qw * z2;
    const float ax = 1.0f - (yy + zz), ay = xy + wz, az = xz - wy;  // column X
    const float bx = xy - wz, by = 1.0f - (xx + zz), bz = yz + wx;  // column Y
    const float cx = xz + wy, cy = yz - wx, cz = 1.0f - (xx + yy);  // column Z
    float *xs = lane_at(0), *ys = lane_at(1), *zs = lane_at(2);
    const std::size_t n = cap_ / 8 * 8;
    for (std::size_t i = 0; i < n; ++i) {
        const float px = xs[i], py = ys[i], pz = zs[i];
        xs[i] = (ax * px + bx * py) + cx * pz;
        ys[i] = (ay * px + by * py) + cy * pz;
        zs[i] = (az * px + bz * py) + cz * pz;
    }
}

void SpheresSoA::scale_radii(float f) {
    float *rs = lane_at(3);
    for (std::size_t i = 0; i < len_; ++i) rs[i] = rs[i] * f;
}

bool SpheresSoA::abs_diff_eq(const SpheresSoA &other, float max_abs_diff) const {
    if (len_ != other.len_) return false;
    for (std::size_t k = 0; k < 4; ++k) {
        const float *a = lane(k).data();
        const float *b = other.lane(k).data();
        // NaN differences fail the <= test, so a NaN anywhere makes the sets unequal.
        int ok = 1;
        for (std::size_t i = 0; i < len_; ++i) ok &= static_cast<int>(std::fabs(a[i] - b[i]) <= max_abs_diff);
        if (!ok) return false;
    }
    return true;
}

std::expected<SpheresSoA, std::string> SpheresSoA::load(std::span<const float> x, std::span<const float> y,
                                                        std::span<const float> z, std::span<const float> r,
                                                        std::uint64_t len) {
    const std::size_t n = x.size();
    for (auto [lane, name] : {std::pair{y, "y"}, std::pair{z, "z"}, std::pair{r, "r"}}) {
        if (lane.size() != n)
            return std::unexpected(
                std::format("invalid length {}, expected lane {} as long as lane x ({} floats)", lane.size(), name, n));
    }
    if (len > n)
        return std::unexpected(
            std::format("invalid value: integer `{}`, expected len at most the lane length {}", len, n));
    SpheresSoA s;
    s.cap_ = s.stride_ = roundup16(n);
    s.len_ = static_cast<std::size_t>(len);
    s.data_ = allocate(s.stride_);
    std::size_t lane_index = 0;
    for (auto lane : {x, y, z, r}) std::copy(lane.begin(), lane.end(), s.lane_at(lane_index++));
    s.make_spare(n, s.cap_);
    float *rs = s.lane_at(3);
    // A slot past `len` must never hit: keep a NaN as written (cleared slots round-trip bit for
    // bit), turn anything else into the spare radius.
    for (std::size_t i = s.len_; i < s.cap_; ++i)
        if (!std::isnan(rs[i])) rs[i] = spare_radius();
    return s;
}

}  // namespace brisel

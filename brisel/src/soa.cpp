#include "brisel/soa.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <format>

#include "soa_kernels.hpp"

namespace brisel {

float spare_radius() { return std::bit_cast<float>(std::uint32_t{0x7FC00000}); }

SpheresSoA SpheresSoA::with_capacity(std::size_t n) {
    SpheresSoA s;
    s.data_.reserve(4 * roundup16(n));
    return s;
}

void SpheresSoA::push(float x, float y, float z, float r) {
    if (len_ == cap_) {
        // Fixed steps of 16 keep `cap` a multiple of 16, which is what the block scans rely on.
        const std::size_t ncap = cap_ + 16;
        std::vector<float> grown(4 * ncap, 0.0f);
        for (std::size_t lane = 0; lane < 4; ++lane)
            std::copy_n(data_.begin() + lane * cap_, len_, grown.begin() + lane * ncap);
        std::fill_n(grown.begin() + 3 * ncap + len_, 16, spare_radius());
        data_ = std::move(grown);  // also drops any reservation made by with_capacity
        cap_ = ncap;
    }
    data_[len_] = x;
    data_[cap_ + len_] = y;
    data_[2 * cap_ + len_] = z;
    data_[3 * cap_ + len_] = r;
    ++len_;
}

void SpheresSoA::append(SpheresSoA& other) {
    if (other.len_ == 0) return;
    const std::size_t n = len_ + other.len_;
    const std::size_t c = roundup16(n);
    std::vector<float> merged(4 * c, 0.0f);
    for (std::size_t lane = 0; lane < 4; ++lane) {
        std::copy_n(data_.begin() + lane * cap_, len_, merged.begin() + lane * c);
        std::copy_n(other.data_.begin() + lane * other.cap_, other.len_,
                    merged.begin() + lane * c + len_);
    }
    std::fill(merged.begin() + 3 * c + n, merged.end(), spare_radius());
    data_ = std::move(merged);
    cap_ = c;
    len_ = n;
    other.clear();
}

void SpheresSoA::clear() {
    std::fill_n(data_.begin() + 3 * cap_, len_, spare_radius());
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
    return kernels::any_sphere_within(runnable_isa(isa), x(), y(), z(), r(), 0, cap_, cx, cy, cz,
                                      cr);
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
    float* xs = data_.data();
    float* ys = xs + cap_;
    float* zs = xs + 2 * cap_;
    const std::size_t n = cap_ / 8 * 8;
    for (std::size_t i = 0; i < n; ++i) {
        const float px = xs[i], py = ys[i], pz = zs[i];
        xs[i] = (ax * px + bx * py) + cx * pz;
        ys[i] = (ay * px + by * py) + cy * pz;
        zs[i] = (az * px + bz * py) + cz * pz;
    }
}

void SpheresSoA::scale_radii(float f) {
    float* rs = data_.data() + 3 * cap_;
    for (std::size_t i = 0; i < len_; ++i) rs[i] = rs[i] * f;
}

bool SpheresSoA::abs_diff_eq(const SpheresSoA& other, float max_abs_diff) const {
    if (len_ != other.len_) return false;
    for (std::size_t lane = 0; lane < 4; ++lane) {
        const float* a = data_.data() + lane * cap_;
        const float* b = other.data_.data() + lane * other.cap_;
        // NaN differences fail the <= test, so a NaN anywhere makes the sets unequal.
        int ok = 1;
        for (std::size_t i = 0; i < len_; ++i)
            ok &= static_cast<int>(std::fabs(a[i] - b[i]) <= max_abs_diff);
        if (!ok) return false;
    }
    return true;
}

std::expected<SpheresSoA, std::string> SpheresSoA::load(std::span<const float> x,
                                                        std::span<const float> y,
                                                        std::span<const float> z,
                                                        std::span<const float> r,
                                                        std::uint64_t len) {
    const std::size_t n = x.size();
    for (auto [lane, name] : {std::pair{y, "y"}, std::pair{z, "z"}, std::pair{r, "r"}}) {
        if (lane.size() != n)
            return std::unexpected(std::format(
                "invalid length {}, expected lane {} as long as lane x ({} floats)", lane.size(),
                name, n));
    }
    if (len > n)
        return std::unexpected(std::format(
            "invalid value: integer `{}`, expected len at most the lane length {}", len, n));
    SpheresSoA s;
    s.cap_ = roundup16(n);
    s.len_ = static_cast<std::size_t>(len);
    s.data_.assign(4 * s.cap_, 0.0f);
    std::size_t lane_index = 0;
    for (auto lane : {x, y, z, r}) {
        std::copy(lane.begin(), lane.end(), s.data_.begin() + lane_index * s.cap_);
        ++lane_index;
    }
    float* rs = s.data_.data() + 3 * s.cap_;
    // A slot past `len` must never hit: keep a NaN as written (cleared slots round-trip bit for
    // bit), turn anything else into the spare radius.
    for (std::size_t i = s.len_; i < s.cap_; ++i)
        if (!std::isnan(rs[i])) rs[i] = spare_radius();
    return s;
}

}  // namespace brisel

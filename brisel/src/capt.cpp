#include "brisel/capt.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <format>
#include <limits>
#include <new>
#include <utility>

#include <brisel/collide/common.hpp>

#include "soa_kernels.hpp"

namespace brisel {

std::string_view to_string(NewCaptError e) {
    switch (e) {
        case NewCaptError::TooManyPoints: return "TooManyPoints";
        case NewCaptError::NonFinite: return "NonFinite";
        case NewCaptError::InvalidLaneCount: return "InvalidLaneCount";
    }
    return "InvalidLaneCount";
}

// ---- AlignedLane ----------------------------------------------------------------------------

namespace {
float* allocate_lane(std::size_t n) {
    if (n == 0) return nullptr;
    return static_cast<float*>(
        ::operator new(n * sizeof(float), std::align_val_t{AlignedLane::alignment}));
}
void release_lane(float* p) {
    if (p) ::operator delete(p, std::align_val_t{AlignedLane::alignment});
}
}  // namespace

AlignedLane::AlignedLane(const AlignedLane& o) { assign(o.span()); }

AlignedLane& AlignedLane::operator=(const AlignedLane& o) {
    if (this != &o) assign(o.span());
    return *this;
}

AlignedLane::AlignedLane(AlignedLane&& o) noexcept
    : data_(std::exchange(o.data_, nullptr)),
      size_(std::exchange(o.size_, 0)),
      capacity_(std::exchange(o.capacity_, 0)) {}

AlignedLane& AlignedLane::operator=(AlignedLane&& o) noexcept {
    if (this != &o) {
        release_lane(data_);
        data_ = std::exchange(o.data_, nullptr);
        size_ = std::exchange(o.size_, 0);
        capacity_ = std::exchange(o.capacity_, 0);
    }
    return *this;
}

AlignedLane::~AlignedLane() { release_lane(data_); }

void AlignedLane::reallocate(std::size_t capacity) {
    float* fresh = allocate_lane(capacity);
    if (size_) std::memcpy(fresh, data_, size_ * sizeof(float));
    release_lane(data_);
    data_ = fresh;
    capacity_ = capacity;
}

void AlignedLane::push_back(float v) {
    // Doubling, not a worst-case reservation: the final size is unknown and can be far below any
    // bound, and the lane is shrunk to its length once the tree is built.
    if (size_ == capacity_) reallocate(capacity_ ? 2 * capacity_ : 64);
    data_[size_++] = v;
}

void AlignedLane::shrink_to_fit() {
    if (capacity_ != size_) reallocate(size_);
}

void AlignedLane::assign(std::span<const float> v) {
    if (capacity_ < v.size()) {
        release_lane(data_);
        data_ = nullptr;
        size_ = 0;
        capacity_ = 0;
        data_ = allocate_lane(v.size());
        capacity_ = v.size();
    }
    if (!v.empty()) std::memcpy(data_, v.data(), v.size() * sizeof(float));
    size_ = v.size();
}

// ---- Split keys ---------------------------------------------------------------------------

namespace {

// An unsigned integer that orders like f: the magnitude bits, negated for a negative f, then
// offset by 2^31. Floats that compare equal get equal keys (-0 and +0 both get 2^31), and
// key(a) <= key(b) exactly when a <= b, for every a and b that are not NaN. Those keys lie strictly
// between 0 and 2^32 - 1, which are left for NaN.
inline std::uint32_t ordered_key(float f) {
    const auto b = std::bit_cast<std::int32_t>(f);
    const std::int32_t sign = b >> 31;  // 0 or -1
    return static_cast<std::uint32_t>(((b & 0x7FFFFFFF) ^ sign) - sign) ^ 0x80000000u;
}

// A NaN split goes above every centre key and a NaN centre below every split key, so that either
// sends the query left, as the float comparison `split <= centre` does.
std::uint32_t split_key(float t) { return t != t ? 0xFFFFFFFFu : ordered_key(t); }

inline std::uint32_t centre_key(float c) {
    const bool nan = (std::bit_cast<std::uint32_t>(c) & 0x7FFFFFFFu) > 0x7F800000u;
    return nan ? 0u : ordered_key(c);
}

constexpr std::size_t key_block_alignment = 64;

// Makes the compiler hold v in a register from here on. Without it, compilers turn "load both
// keys, then select one" back into a branch on the comparison, or into a load from a selected
// address: either puts the slow part (a mispredicted branch, a dependent load) back into the chain
// that the selects are there to shorten.
template <class T>
[[gnu::always_inline]] inline void keep_loaded(T& v) {
    asm("" : "+r"(v));
}

}  // namespace

Capt::SplitKeys::SplitKeys(std::span<const float> tests) {
    copy_from(nullptr, tests.size());
    for (std::size_t i = 0; i < size_; ++i) keys_[i] = split_key(tests[i]);
}

Capt::SplitKeys::SplitKeys(const SplitKeys& o) { copy_from(o.keys_, o.size_); }

Capt::SplitKeys& Capt::SplitKeys::operator=(const SplitKeys& o) {
    if (this != &o) copy_from(o.keys_, o.size_);
    return *this;
}

Capt::SplitKeys::SplitKeys(SplitKeys&& o) noexcept
    : block_(std::exchange(o.block_, nullptr)),
      keys_(std::exchange(o.keys_, nullptr)),
      size_(std::exchange(o.size_, 0)) {}

Capt::SplitKeys& Capt::SplitKeys::operator=(SplitKeys&& o) noexcept {
    if (this != &o) {
        if (block_) ::operator delete(block_, std::align_val_t{key_block_alignment});
        block_ = std::exchange(o.block_, nullptr);
        keys_ = std::exchange(o.keys_, nullptr);
        size_ = std::exchange(o.size_, 0);
    }
    return *this;
}

Capt::SplitKeys::~SplitKeys() {
    if (block_) ::operator delete(block_, std::align_val_t{key_block_alignment});
}

// Fresh storage for n keys, filled from `keys` unless that is null.
void Capt::SplitKeys::copy_from(const std::uint32_t* keys, std::size_t n) {
    std::uint32_t* fresh = nullptr;
    if (n) {
        fresh = static_cast<std::uint32_t*>(::operator new(
            (n + 1) * sizeof(std::uint32_t), std::align_val_t{key_block_alignment}));
        if (keys) std::memcpy(fresh + 1, keys, n * sizeof(std::uint32_t));
    }
    if (block_) ::operator delete(block_, std::align_val_t{key_block_alignment});
    block_ = fresh;
    keys_ = fresh ? fresh + 1 : nullptr;
    size_ = n;
}

Capt::Capt(Capt&& o) noexcept : Capt() { swap(o); }

Capt& Capt::operator=(Capt&& o) noexcept {
    Capt taken(std::move(o));
    swap(taken);
    return *this;
}

void Capt::swap(Capt& o) noexcept {
    using std::swap;
    swap(tests_, o.tests_);
    swap(keys_, o.keys_);
    swap(aabbs_, o.aabbs_);
    swap(starts_, o.starts_);
    swap(afforded_, o.afforded_);
    swap(query_, o.query_);
    swap(query8_, o.query8_);
    swap(r_point_, o.r_point_);
    swap(lanes_log2_, o.lanes_log2_);
    swap(depth_, o.depth_);
}

// ---- Construction ---------------------------------------------------------------------------

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();

struct Cell {
    std::array<float, 3> lo{-inf, -inf, -inf};
    std::array<float, 3> hi{inf, inf, inf};
};

}  // namespace

struct CaptBuilder {
    Capt& t;
    float r_max;
    float r_min2;
    std::size_t first_leaf;  // heap index of leaf 0: L - 1
    std::size_t limit;       // afforded entries at which the build gives up

    bool small(const Cell& c) const {
        const float dx = c.lo[0] - c.hi[0];
        const float dy = c.lo[1] - c.hi[1];
        const float dz = c.lo[2] - c.hi[2];
        return (dx * dx + dy * dy) + dz * dz <= r_min2;
    }

    void pad() {
        while (t.afforded_[0].size() & 7) {
            for (auto& lane : t.afforded_) lane.push_back(inf);
        }
    }

    void afford(const Point3& q) {
        t.afforded_[0].push_back(q[0]);
        t.afforded_[1].push_back(q[1]);
        t.afforded_[2].push_back(q[2]);
    }

    std::expected<void, NewCaptError> leaf(const Point3& p, std::size_t i,
                                           const std::vector<Point3>& cands, const Cell& cell) {
        const std::size_t z = i - first_leaf;
        Aabb box{p, p};
        if (std::isfinite(p[0])) {
            afford(p);
            float far = 0.0f;
            for (std::size_t k = 0; k < 3; ++k) {
                const float a = cell.lo[k] - p[k];
                const float b = cell.hi[k] - p[k];
                const float a2 = a * a, b2 = b * b;
                far = k == 0 ? (a2 > b2 ? a2 : b2) : far + (a2 > b2 ? a2 : b2);
            }
            // Within r_min of every centre of the cell, p alone answers every query it can get.
            if (far > r_min2 || std::isnan(far)) {
                for (const Point3& q : cands) {
                    afford(q);
                    for (std::size_t k = 0; k < 3; ++k) {
                        if (q[k] < box.lo[k]) box.lo[k] = q[k];
                        if (q[k] > box.hi[k]) box.hi[k] = q[k];
                    }
                }
            }
            pad();
        }
        t.aabbs_[z] = box;
        const std::size_t end = t.afforded_[0].size();
        if (end >= limit) return std::unexpected(NewCaptError::TooManyPoints);
        t.starts_[z + 1] = static_cast<std::uint32_t>(end);
        return {};
    }

    std::expected<void, NewCaptError> node(std::span<Point3> pts, unsigned k, std::size_t i,
                                           const std::vector<Point3>& cands, const Cell& cell) {
        if (pts.size() <= 1) return leaf(pts[0], i, cands, cell);
        const std::size_t m = pts.size() / 2;
        std::nth_element(pts.begin(), pts.begin() + static_cast<std::ptrdiff_t>(m), pts.end(),
                         [k](const Point3& a, const Point3& b) { return a[k] < b[k]; });
        float left_max = pts[0][k];
        for (std::size_t j = 1; j < m; ++j)
            if (pts[j][k] > left_max) left_max = pts[j][k];
        const float test = (left_max + pts[m][k]) * 0.5f;
        t.tests_[i] = test;

        Cell left_cell = cell, right_cell = cell;
        left_cell.hi[k] = test;
        right_cell.lo[k] = test;
        const bool left_small = small(left_cell);
        const unsigned next = k == 2 ? 0 : k + 1;
        {
            std::vector<Point3> left;
            if (!left_small) {
                const float lim = test + r_max;
                for (const Point3& q : cands)
                    if (q[k] <= lim) left.push_back(q);
                for (std::size_t j = m; j < pts.size(); ++j)
                    if (pts[j][k] <= lim) left.push_back(pts[j]);
            }
            if (auto r = node(pts.first(m), next, 2 * i + 1, left, left_cell); !r) return r;
        }
        std::vector<Point3> right;
        if (!small(right_cell)) {
            const float lim = test - r_max;
            for (const Point3& q : cands)
                if (q[k] >= lim && (left_small || std::isfinite(q[k]))) right.push_back(q);
            for (std::size_t j = 0; j < m; ++j)
                if (std::isfinite(pts[j][k]) && pts[j][k] >= lim) right.push_back(pts[j]);
        }
        return node(pts.subspan(m), next, 2 * i + 2, right, right_cell);
    }
};

std::expected<Capt, NewCaptError> Capt::try_with_point_radius(std::span<const Point3> points,
                                                              float r_min, float r_max,
                                                              float r_point, std::size_t limit) {
    for (const Point3& p : points)
        for (float v : p)
            if (!std::isfinite(v)) return std::unexpected(NewCaptError::NonFinite);
    return build(std::vector<Point3>(points.begin(), points.end()), r_min, r_max, r_point, limit);
}

std::expected<Capt, NewCaptError> Capt::try_with_point_radius(std::span<const linal::Vec3> points,
                                                              float r_min, float r_max,
                                                              float r_point, std::size_t limit) {
    for (const linal::Vec3& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return std::unexpected(NewCaptError::NonFinite);
    std::vector<Point3> work;
    work.reserve(points.size() < 2 ? 1 : std::bit_ceil(points.size()));
    for (const linal::Vec3& p : points) work.push_back({p.x, p.y, p.z});
    return build(std::move(work), r_min, r_max, r_point, limit);
}

std::expected<Capt, NewCaptError> Capt::build(std::vector<Point3> work, float r_min, float r_max,
                                              float r_point, std::size_t limit) {
    const std::size_t n = work.size();
    const std::size_t leaves = n < 2 ? 1 : std::bit_ceil(n);
    Capt t;
    t.tests_.assign(leaves - 1, inf);
    t.aabbs_.assign(leaves, Aabb{{-inf, -inf, -inf}, {inf, inf, inf}});
    t.starts_.assign(leaves + 1, 0);
    t.depth_ = static_cast<unsigned>(std::countr_zero(leaves));
    // Filler points fill the leaves up to a power of two; no finite query reaches them.
    work.resize(leaves, Point3{inf, inf, inf});

    CaptBuilder b{t, r_max, r_min * r_min, leaves - 1, std::min(limit, max_afforded)};
    if (auto r = b.node(work, 0, 0, {}, Cell{}); !r) return std::unexpected(r.error());
    for (auto& lane : t.afforded_) lane.shrink_to_fit();
    t.keys_ = SplitKeys(t.tests_);
    t.r_point_ = r_point;
    t.lanes_log2_ = built_lanes_log2;
    return t;
}

// ---- Queries --------------------------------------------------------------------------------

struct CaptQuery {
    // The leaf a centre with keys (kx, ky, kz) reaches. Three levels per step: the six keys below
    // the step's node are loaded together with its own, the comparisons pick among them with
    // selects, and the step's only dependent load is the next step's. One level per load would
    // chain log2(L) loads one after the other. Steps of three levels also keep the axes fixed:
    // x, y, z in every step.
    [[gnu::always_inline]] static std::size_t descend(const Capt& t, std::uint32_t kx,
                                                      std::uint32_t ky, std::uint32_t kz) {
        const std::uint32_t* K = t.keys_.data();
        const unsigned depth = t.depth_;
        std::size_t n = 0;
        unsigned d = 0;
        for (; d + 3 <= depth; d += 3) {
            const std::uint32_t a = K[n];
            std::uint32_t b1 = K[2 * n + 1], b2 = K[2 * n + 2];
            std::uint32_t g0 = K[4 * n + 3], g1 = K[4 * n + 4];
            std::uint32_t g2 = K[4 * n + 5], g3 = K[4 * n + 6];
            keep_loaded(b1), keep_loaded(b2);
            keep_loaded(g0), keep_loaded(g1), keep_loaded(g2), keep_loaded(g3);
            const bool s0 = a <= kx;
            const std::uint32_t b = s0 ? b2 : b1;
            const std::uint32_t ga = s0 ? g2 : g0, gb = s0 ? g3 : g1;
            const bool s1 = b <= ky;
            const bool s2 = (s1 ? gb : ga) <= kz;
            n = 8 * n + 7 + 4 * std::size_t{s0} + 2 * std::size_t{s1} + std::size_t{s2};
        }
        if (depth - d == 2) {
            const std::uint32_t a = K[n];
            std::uint32_t b1 = K[2 * n + 1], b2 = K[2 * n + 2];
            keep_loaded(b1), keep_loaded(b2);
            const bool s0 = a <= kx;
            const bool s1 = (s0 ? b2 : b1) <= ky;
            n = 4 * n + 3 + 2 * std::size_t{s0} + std::size_t{s1};
        } else if (depth - d == 1) {
            n = 2 * n + 1 + std::size_t{K[n] <= kx};
        }
        return n - t.tests_.size();
    }

    [[gnu::always_inline]] static std::size_t descend(const Capt& t, float cx, float cy,
                                                      float cz) {
        return descend(t, centre_key(cx), centre_key(cy), centre_key(cz));
    }

    // Whether the centre lies within R (R2 = R*R) of a leaf's box. No afforded point of the leaf
    // is nearer than its box, so the scan can only hit when this holds.
    static bool box_reaches(const Aabb& box, const Point3& c, float R2) {
        const float ex = c[0] - collide::clamp_nan_through(c[0], box.lo[0], box.hi[0]);
        const float ey = c[1] - collide::clamp_nan_through(c[1], box.lo[1], box.hi[1]);
        const float ez = c[2] - collide::clamp_nan_through(c[2], box.lo[2], box.hi[2]);
        return !((ex * ex + ey * ey) + ez * ez > R2);
    }

    // The single query, with the leaf scan of instruction set I.
    template <Isa I>
    [[gnu::always_inline]] static bool collides(const Capt& t, const Point3& c, float r) {
        const float R = r + t.r_point_;
        const float R2 = R * R;
        const std::size_t z = descend(t, c[0], c[1], c[2]);
        const std::size_t begin = t.starts_[z], end = t.starts_[z + 1];
        __builtin_prefetch(t.afforded_[0].data() + begin);
        if (!box_reaches(t.aabbs_[z], c, R2)) return false;
        return scan<I>(t, begin, end, c[0], c[1], c[2], R2);
    }

    template <Isa I>
    [[gnu::always_inline]] static bool scan(const Capt& t, std::size_t begin, std::size_t end,
                                            float cx, float cy, float cz, float R2) {
        const float* xs = t.afforded_[0].data();
        const float* ys = t.afforded_[1].data();
        const float* zs = t.afforded_[2].data();
#if defined(__x86_64__)
        if constexpr (I == Isa::avx2)
            return kernels::any_point_within_avx2(xs, ys, zs, begin, end, cx, cy, cz, R2);
#endif
        return kernels::any_point_within(xs, ys, zs, begin, end, cx, cy, cz, R2);
    }

    // One level for eight lanes at once. Eight independent chains of one load, compare and add
    // keep the core busy where one chain would wait on its loads; fully unrolled so that the
    // eight nodes stay in registers.
    [[gnu::always_inline]] static void level8(const std::uint32_t* K, std::array<std::size_t, 8>& n,
                                              const std::array<std::uint32_t, 8>& c) {
        // Right (2n + 2) unless the centre is below the split: one compare and a subtract of its
        // carry.
#pragma GCC unroll 8
        for (std::size_t l = 0; l < 8; ++l) n[l] = 2 * n[l] + 2 - std::size_t{c[l] < K[n[l]]};
    }

    // Eight queries: every lane descends, then the lanes whose cube reaches their leaf's box scan
    // it, in lane order, until one hits.
    template <Isa I>
    [[gnu::always_inline]] static bool collides_simd(const Capt& t, const std::array<float, 8>& xs,
                                                     const std::array<float, 8>& ys,
                                                     const std::array<float, 8>& zs,
                                                     const std::array<float, 8>& radii) {
        std::array<std::uint32_t, 8> kx, ky, kz;
        for (std::size_t l = 0; l < 8; ++l) {
            kx[l] = centre_key(xs[l]);
            ky[l] = centre_key(ys[l]);
            kz[l] = centre_key(zs[l]);
        }
        const std::uint32_t* K = t.keys_.data();
        const unsigned depth = t.depth_;
        std::array<std::size_t, 8> leaf{};
        unsigned d = 0;
        for (; d + 3 <= depth; d += 3) {
            level8(K, leaf, kx);
            level8(K, leaf, ky);
            level8(K, leaf, kz);
        }
        if (d < depth) level8(K, leaf, kx);
        if (d + 1 < depth) level8(K, leaf, ky);
        for (std::size_t& z : leaf) z -= t.tests_.size();

        std::array<float, 8> R;
        unsigned live = 0;
        for (std::size_t l = 0; l < 8; ++l) {
            R[l] = radii[l] + t.r_point_;
            const Aabb& box = t.aabbs_[leaf[l]];
            // Every comparison is made (no short circuit): no branch per lane.
            const unsigned in =
                unsigned{box.lo[0] - R[l] <= xs[l]} & unsigned{xs[l] <= box.hi[0] + R[l]} &
                unsigned{box.lo[1] - R[l] <= ys[l]} & unsigned{ys[l] <= box.hi[1] + R[l]} &
                unsigned{box.lo[2] - R[l] <= zs[l]} & unsigned{zs[l] <= box.hi[2] + R[l]};
            live |= in << l;
        }
        for (; live != 0; live &= live - 1) {
            const std::size_t l = static_cast<std::size_t>(std::countr_zero(live));
            const std::size_t z = leaf[l];
            if (scan<I>(t, t.starts_[z], t.starts_[z + 1], xs[l], ys[l], zs[l], R[l] * R[l]))
                return true;
        }
        return false;
    }

    static bool collides_baseline(const Capt& t, const Point3& c, float r) {
        return collides<Isa::baseline>(t, c, r);
    }
    static bool collides_simd_baseline(const Capt& t, const std::array<float, 8>& xs,
                                       const std::array<float, 8>& ys,
                                       const std::array<float, 8>& zs,
                                       const std::array<float, 8>& radii) {
        return collides_simd<Isa::baseline>(t, xs, ys, zs, radii);
    }
#if defined(__x86_64__)
    [[gnu::target("avx2")]] static bool collides_avx2(const Capt& t, const Point3& c, float r) {
        return collides<Isa::avx2>(t, c, r);
    }
    [[gnu::target("avx2")]] static bool collides_simd_avx2(const Capt& t,
                                                           const std::array<float, 8>& xs,
                                                           const std::array<float, 8>& ys,
                                                           const std::array<float, 8>& zs,
                                                           const std::array<float, 8>& radii) {
        return collides_simd<Isa::avx2>(t, xs, ys, zs, radii);
    }
#endif

    // The queries on the kernels of `isa` (the baseline ones when `isa` cannot run here).
    static Capt::Query1 single(Isa isa) {
#if defined(__x86_64__)
        if (runnable_isa(isa) == Isa::avx2) return &collides_avx2;
#else
        (void)isa;
#endif
        return &collides_baseline;
    }
    static Capt::Query8 eight(Isa isa) {
#if defined(__x86_64__)
        if (runnable_isa(isa) == Isa::avx2) return &collides_simd_avx2;
#else
        (void)isa;
#endif
        return &collides_simd_baseline;
    }
};

Capt::Capt()
    : aabbs_(1, Aabb{{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::infinity()},
                     {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::infinity()}}),
      starts_(2, 0),
      query_(CaptQuery::single(best_isa())),
      query8_(CaptQuery::eight(best_isa())) {}

bool Capt::collides(const Point3& c, float r, Isa isa) const {
    return CaptQuery::single(isa)(*this, c, r);
}

bool Capt::collides_simd(const std::array<float, 8>& xs, const std::array<float, 8>& ys,
                         const std::array<float, 8>& zs, const std::array<float, 8>& radii,
                         Isa isa) const {
    return CaptQuery::eight(isa)(*this, xs, ys, zs, radii);
}

// ---- Loading --------------------------------------------------------------------------------

std::expected<Capt, std::string> Capt::load(std::vector<float> tests, std::vector<Aabb> aabbs,
                                            std::vector<std::uint32_t> starts,
                                            std::span<const float> ax, std::span<const float> ay,
                                            std::span<const float> az, float r_point,
                                            std::uint32_t lanes_log2) {
    // A layout narrower than eight lanes would break the 8-aligned runs every scan reads; refused
    // here, the queries need not ask.
    if (lanes_log2 % 64 < 3)
        return std::unexpected(std::format(
            "invalid value: integer `{}`, expected lanes_log2 of at least 3", lanes_log2));
    const std::size_t leaves = aabbs.size();
    if (leaves == 0 || !std::has_single_bit(leaves))
        return std::unexpected(std::format(
            "invalid length {}, expected a power of two number of leaf boxes", leaves));
    if (tests.size() != leaves - 1)
        return std::unexpected(std::format("invalid length {}, expected {} split values for {} leaves",
                                           tests.size(), leaves - 1, leaves));
    if (starts.size() != leaves + 1)
        return std::unexpected(std::format(
            "invalid length {}, expected {} start offsets for {} leaves", starts.size(),
            leaves + 1, leaves));
    const std::size_t n = ax.size();
    if (ay.size() != n || az.size() != n)
        return std::unexpected(std::format(
            "invalid length {}, expected afforded lanes of equal length {}",
            ay.size() != n ? ay.size() : az.size(), n));
    // Offsets start at 0, never decrease, stay on multiples of 8 and end at the lane length: every
    // run a query scans lies inside the lanes and is made of whole groups of eight.
    for (std::size_t j = 0; j <= leaves; ++j) {
        const std::uint32_t s = starts[j];
        const bool ok = (s & 7u) == 0 && (j == 0 ? s == 0 : s >= starts[j - 1]) &&
                        (j == leaves ? s == n : s <= n);
        if (!ok)
            return std::unexpected(std::format(
                "invalid value: integer `{}`, expected start offsets rising from 0 to the "
                "afforded length {} in multiples of 8",
                s, n));
    }
    Capt t;
    t.tests_ = std::move(tests);
    t.keys_ = SplitKeys(t.tests_);
    t.aabbs_ = std::move(aabbs);
    t.starts_ = std::move(starts);
    t.afforded_[0].assign(ax);
    t.afforded_[1].assign(ay);
    t.afforded_[2].assign(az);
    t.r_point_ = r_point;
    t.lanes_log2_ = lanes_log2;
    t.depth_ = static_cast<unsigned>(std::countr_zero(leaves));
    return t;
}

}  // namespace brisel

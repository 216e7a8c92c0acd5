#include "brisel/capt.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <format>
#include <limits>
#include <new>
#include <utility>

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

Capt::Capt()
    : aabbs_(1, Aabb{{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::infinity()},
                     {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::infinity()}}),
      starts_(2, 0) {}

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
        if (end >= (std::size_t{1} << 32)) return std::unexpected(NewCaptError::TooManyPoints);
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
                                                              float r_point) {
    for (const Point3& p : points)
        for (float v : p)
            if (!std::isfinite(v)) return std::unexpected(NewCaptError::NonFinite);
    return build(std::vector<Point3>(points.begin(), points.end()), r_min, r_max, r_point);
}

std::expected<Capt, NewCaptError> Capt::try_with_point_radius(std::span<const linal::Vec3> points,
                                                              float r_min, float r_max,
                                                              float r_point) {
    for (const linal::Vec3& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return std::unexpected(NewCaptError::NonFinite);
    std::vector<Point3> work;
    work.reserve(points.size() < 2 ? 1 : std::bit_ceil(points.size()));
    for (const linal::Vec3& p : points) work.push_back({p.x, p.y, p.z});
    return build(std::move(work), r_min, r_max, r_point);
}

std::expected<Capt, NewCaptError> Capt::build(std::vector<Point3> work, float r_min, float r_max,
                                              float r_point) {
    const std::size_t n = work.size();
    const std::size_t leaves = n < 2 ? 1 : std::bit_ceil(n);
    Capt t;
    t.tests_.assign(leaves - 1, inf);
    t.aabbs_.assign(leaves, Aabb{{-inf, -inf, -inf}, {inf, inf, inf}});
    t.starts_.assign(leaves + 1, 0);
    t.depth_ = static_cast<unsigned>(std::countr_zero(leaves));
    // Filler points fill the leaves up to a power of two; no finite query reaches them.
    work.resize(leaves, Point3{inf, inf, inf});

    CaptBuilder b{t, r_max, r_min * r_min, leaves - 1};
    if (auto r = b.node(work, 0, 0, {}, Cell{}); !r) return std::unexpected(r.error());
    for (auto& lane : t.afforded_) lane.shrink_to_fit();
    t.r_point_ = r_point;
    t.lanes_log2_ = built_lanes_log2;
    return t;
}

// ---- Queries --------------------------------------------------------------------------------

namespace {

// Any of the run's points within sqrt(R2) of c. Runs are whole groups of eight (padding is
// +infinity), so the inner loop has a fixed trip count and no tail.
inline bool scan_run(const float* xs, const float* ys, const float* zs, std::size_t begin,
                     std::size_t end, float cx, float cy, float cz, float R2) {
    for (std::size_t o = begin; o < end; o += 8) {
        int hit = 0;
        for (std::size_t j = 0; j < 8; ++j) {
            const float dx = xs[o + j] - cx;
            const float dy = ys[o + j] - cy;
            const float dz = zs[o + j] - cz;
            hit |= static_cast<int>(R2 >= (dx * dx + dy * dy) + dz * dz);
        }
        if (hit) return true;
    }
    return false;
}

inline float clamp_into(float v, float lo, float hi) {
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    return v;
}

}  // namespace

bool Capt::collides(const Point3& c, float r) const {
    const float R = r + r_point_;
    const float R2 = R * R;
    std::size_t node = 0;
    unsigned k = 0;
    const float* tests = tests_.data();
    const std::size_t inner = tests_.size();
    for (unsigned d = 0; d < depth_; ++d) {
        // The 16 descendants four levels down are adjacent in heap order: fetch them now so the
        // chain of dependent loads overlaps with the next levels' comparisons.
        const std::size_t ahead = 16 * node + 15;
        if (ahead < inner) __builtin_prefetch(tests + ahead);
        node = 2 * node + 1 + static_cast<std::size_t>(tests[node] <= c[k]);
        k = k == 2 ? 0 : k + 1;
    }
    const std::size_t z = node - inner;
    __builtin_prefetch(afforded_[0].data() + starts_[z]);
    const Aabb& box = aabbs_[z];
    const float ex = c[0] - clamp_into(c[0], box.lo[0], box.hi[0]);
    const float ey = c[1] - clamp_into(c[1], box.lo[1], box.hi[1]);
    const float ez = c[2] - clamp_into(c[2], box.lo[2], box.hi[2]);
    if ((ex * ex + ey * ey) + ez * ez > R2) return false;
    return scan_run(afforded_[0].data(), afforded_[1].data(), afforded_[2].data(), starts_[z],
                    starts_[z + 1], c[0], c[1], c[2], R2);
}

bool Capt::collides_simd(const std::array<float, 8>& xs, const std::array<float, 8>& ys,
                         const std::array<float, 8>& zs,
                         const std::array<float, 8>& radii) const {
    // Trees are built, and loaded, with at least eight lanes; a narrower layout would break the
    // 8-aligned runs the scan reads.
    if (lanes_log2_ % 64 < 3) return false;
    std::array<std::size_t, 8> node{};
    const std::array<const float*, 3> axes{xs.data(), ys.data(), zs.data()};
    unsigned k = 0;
    // Level by level for all lanes: eight independent loads in flight instead of one chain.
    for (unsigned d = 0; d < depth_; ++d) {
        const float* c = axes[k];
        for (std::size_t l = 0; l < 8; ++l)
            node[l] = 2 * node[l] + 1 + static_cast<std::size_t>(tests_[node[l]] <= c[l]);
        k = k == 2 ? 0 : k + 1;
    }
    std::array<float, 8> R;
    unsigned live = 0;
    for (std::size_t l = 0; l < 8; ++l) {
        R[l] = radii[l] + r_point_;
        const Aabb& box = aabbs_[node[l] - tests_.size()];
        bool in = true;
        for (std::size_t a = 0; a < 3; ++a) {
            const float c = axes[a][l];
            in = in && (box.lo[a] - R[l] <= c) && (c <= box.hi[a] + R[l]);
        }
        live |= static_cast<unsigned>(in) << l;
    }
    for (std::size_t l = 0; l < 8; ++l) {
        if (!(live >> l & 1u)) continue;
        const std::size_t z = node[l] - tests_.size();
        if (scan_run(afforded_[0].data(), afforded_[1].data(), afforded_[2].data(), starts_[z],
                     starts_[z + 1], xs[l], ys[l], zs[l], R[l] * R[l]))
            return true;
    }
    return false;
}

// ---- Loading --------------------------------------------------------------------------------

std::expected<Capt, std::string> Capt::load(std::vector<float> tests, std::vector<Aabb> aabbs,
                                            std::vector<std::uint32_t> starts,
                                            std::span<const float> ax, std::span<const float> ay,
                                            std::span<const float> az, float r_point,
                                            std::uint32_t lanes_log2) {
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

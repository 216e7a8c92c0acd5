#include "brisel/point_index.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "soa_kernels.hpp"

namespace brisel {

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();

// The shape of the tree over n > 0 points: 2^depth buckets, made by halving the points depth
// times, and its binary levels grouped as the point tree's are.
struct Shape {
    unsigned depth = 0;
    GroupedLevels levels;

    explicit Shape(std::size_t n) {
        while ((n + (std::size_t{1} << depth) - 1) >> depth > PointIndex::bucket) ++depth;
        levels = GroupedLevels(depth);
    }
    std::size_t buckets() const { return std::size_t{1} << depth; }
};

struct Box {
    Point3 lo{inf, inf, inf};
    Point3 hi{-inf, -inf, -inf};
};

}  // namespace

// Halves the points at the median of the axis along which they spread farthest, down to the
// buckets, and stores the box of every node of a stored level: the top group's children, and every
// third level below them down to the buckets.
struct PointIndexBuilder {
    PointIndex &ix;
    Shape shape;

    void store(unsigned level, std::size_t j, const Box &b) {
        std::size_t g = 0, slot = j;
        if (level != shape.levels.top_levels) {
            g = shape.levels.first_group((level - shape.levels.top_levels) / 3 - 1) + (j >> 3);
            slot = j & 7;
        }
        float *out = ix.boxes_.data() + g * PointIndex::group_floats + slot;
        for (std::size_t k = 0; k < 3; ++k) {
            out[8 * k] = b.lo[k];
            out[8 * (3 + k)] = b.hi[k];
        }
    }

    void node(std::span<Point3> pts, unsigned level, std::size_t j) {
        Box b;
        for (const Point3 &p : pts)
            for (std::size_t k = 0; k < 3; ++k) {
                if (p[k] < b.lo[k]) b.lo[k] = p[k];
                if (p[k] > b.hi[k]) b.hi[k] = p[k];
            }
        if (level >= shape.levels.top_levels && (level - shape.levels.top_levels) % 3 == 0) store(level, j, b);
        if (level == shape.depth) {
            float *out = ix.buckets_.data() + j * 3 * ix.stride_;
            for (std::size_t i = 0; i < pts.size(); ++i)
                for (std::size_t k = 0; k < 3; ++k) out[k * ix.stride_ + i] = pts[i][k];
            return;
        }
        std::size_t axis = 0;
        for (std::size_t k = 1; k < 3; ++k)
            if (b.hi[k] - b.lo[k] > b.hi[axis] - b.lo[axis]) axis = k;
        const std::size_t m = pts.size() / 2;
        std::nth_element(pts.begin(), pts.begin() + static_cast<std::ptrdiff_t>(m), pts.end(),
                         [axis](const Point3 &a, const Point3 &c) { return a[axis] < c[axis]; });
        node(pts.first(m), level + 1, 2 * j);
        node(pts.subspan(m), level + 1, 2 * j + 1);
    }
};

namespace {

// Whether a coordinate of the centre, or R2, is NaN: then no point hits.
bool any_nan(const Point3 &c, float R2) { return c[0] != c[0] || c[1] != c[1] || c[2] != c[2] || R2 != R2; }

// A query ball spread over the lanes, and the slots of a group whose box it reaches: the sum of
// the squared distances from the centre to the box along each axis, in the order of the point
// test, at most R2. The centre and R2 are not NaN and the boxes are finite, so the clamp of the
// centre into a box is a max and a min.
struct BaselineBall {
    lanes::F4 c[3];
    lanes::F4 R2;
    BaselineBall(const Point3 &p, float r2)
        : c{lanes::splat(p[0]), lanes::splat(p[1]), lanes::splat(p[2])}, R2(lanes::splat(r2)) {}
    unsigned reach(const float *group) const {
        unsigned mask = 0;
        for (std::size_t h = 0; h < 8; h += 4) {
            lanes::F4 e[3];
            for (std::size_t k = 0; k < 3; ++k) {
                const lanes::F4 lo = lanes::load(group + 8 * k + h), hi = lanes::load(group + 8 * (3 + k) + h);
                const lanes::F4 v = lanes::select(c[k] < lo, lo, c[k]);
                e[k] = c[k] - lanes::select(v > hi, hi, v);
            }
            mask |= lanes::mask((e[0] * e[0] + e[1] * e[1]) + e[2] * e[2] <= R2) << h;
        }
        return mask;
    }
};

#if defined(__x86_64__)
struct Avx2Ball {
    __m256 c[3];
    __m256 R2;
    [[gnu::target("avx2")]] Avx2Ball(const Point3 &p, float r2)
        : c{_mm256_set1_ps(p[0]), _mm256_set1_ps(p[1]), _mm256_set1_ps(p[2])}, R2(_mm256_set1_ps(r2)) {}
    [[gnu::target("avx2")]] unsigned reach(const float *group) const {
        __m256 e[3];
        for (std::size_t k = 0; k < 3; ++k) {
            const __m256 lo = _mm256_load_ps(group + 8 * k), hi = _mm256_load_ps(group + 8 * (3 + k));
            e[k] = _mm256_sub_ps(c[k], _mm256_min_ps(_mm256_max_ps(c[k], lo), hi));
        }
        const __m256 d2 = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(e[0], e[0]), _mm256_mul_ps(e[1], e[1])),
                                        _mm256_mul_ps(e[2], e[2]));
        return static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(d2, R2, _CMP_LE_OQ)));
    }
};
#else
using Avx2Ball = BaselineBall;
#endif

template <Isa I>
using BallOf = kernels::ForIsa<I, BaselineBall, Avx2Ball>;

}  // namespace

struct PointIndexQuery {
    template <Isa I>
    [[gnu::always_inline]] static bool scan(const PointIndex &ix, std::size_t b, const Point3 &c, float R2) {
        const std::size_t s = ix.stride_;
        const float *xs = ix.buckets_.data() + b * 3 * s;
        return kernels::any_point_within<I>(xs, xs + s, xs + 2 * s, 0, s, c[0], c[1], c[2], R2);
    }

    // Depth first through the reached boxes, each group's in slot order, to the first bucket
    // whose scan hits.
    template <Isa I>
    [[gnu::always_inline]] static bool query(const PointIndex &ix, const Point3 &p, float R2) {
        if (ix.size_ == 0 || any_nan(p, R2)) return false;
        const BallOf<I> ball(p, R2);
        const float *boxes = ix.boxes_.data();
        struct Frame {
            std::size_t g;
            unsigned mask;
        };
        Frame stack[16];
        std::size_t depth = 0;
        std::size_t g = 0;
        unsigned mask = ball.reach(boxes) & ix.top_;
        for (;;) {
            while (mask != 0) {
                const auto slot = static_cast<std::size_t>(std::countr_zero(mask));
                mask &= mask - 1;
                if (g >= ix.first_leaf_parent_) {
                    if (scan<I>(ix, 8 * g + slot - ix.leaf_base_, p, R2)) return true;
                    continue;
                }
                const std::size_t child =
                    g == 0 ? 1 + slot : static_cast<std::size_t>(static_cast<std::ptrdiff_t>(8 * g + slot) + ix.step_);
                const unsigned m = ball.reach(boxes + child * PointIndex::group_floats);
                if (m == 0) continue;
                if (mask != 0) stack[depth++] = {g, mask};
                g = child;
                mask = m;
            }
            if (depth == 0) return false;
            --depth;
            g = stack[depth].g;
            mask = stack[depth].mask;
        }
    }

    template <Isa I>
    [[gnu::always_inline]] static bool run(const PointIndex &ix, const Point3 &p, float R2) {
        return query<I>(ix, p, R2);
    }

    static PointIndex::Query of(Isa isa) { return kernels::IsaChoice<PointIndexQuery, PointIndex::Query>::of(isa); }
};

PointIndex::PointIndex() : query_(PointIndexQuery::of(best_isa())) {}

PointIndex::PointIndex(const float *xs, const float *ys, const float *zs, std::size_t n)
    : size_(n), query_(PointIndexQuery::of(best_isa())) {
    if (n == 0) return;
    const Shape shape(n);
    const std::size_t buckets = shape.buckets();
    // Halving gives every bucket n / 2^depth points, rounded down or up.
    stride_ = ((n + buckets - 1) / buckets + 7) / 8 * 8;
    buckets_ = AlignedLane(buckets * 3 * stride_, inf);
    boxes_ = AlignedLane(shape.levels.groups() * group_floats, 0.0f);
    top_ = (1u << (1u << shape.levels.top_levels)) - 1u;
    step_ = shape.levels.step();
    first_leaf_parent_ = shape.levels.first_leaf_parent();
    leaf_base_ = shape.levels.leaf_base();
    std::vector<Point3> work(n);
    for (std::size_t i = 0; i < n; ++i) work[i] = {xs[i], ys[i], zs[i]};
    PointIndexBuilder{*this, shape}.node(work, 0, 0);
}

bool PointIndex::any_within(const Point3 &c, float R2, Isa isa) const { return PointIndexQuery::of(isa)(*this, c, R2); }

}  // namespace brisel

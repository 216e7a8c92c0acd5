#include "brisel/capt.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <format>
#include <limits>
#include <memory>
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
float *allocate_lane(std::size_t n) {
    if (n == 0) return nullptr;
    return static_cast<float *>(::operator new(n * sizeof(float), std::align_val_t{AlignedLane::alignment}));
}
void release_lane(float *p) {
    if (p) ::operator delete(p, std::align_val_t{AlignedLane::alignment});
}
}  // namespace

AlignedLane::AlignedLane(std::size_t n, float fill) : data_(allocate_lane(n)), size_(n), capacity_(n) {
    std::fill_n(data_, n, fill);
}

AlignedLane::AlignedLane(const AlignedLane &o) { assign(o.span()); }

AlignedLane &AlignedLane::operator=(const AlignedLane &o) {
    if (this != &o) assign(o.span());
    return *this;
}

AlignedLane::AlignedLane(AlignedLane &&o) noexcept
    : data_(std::exchange(o.data_, nullptr)),
      size_(std::exchange(o.size_, 0)),
      capacity_(std::exchange(o.capacity_, 0)) {}

AlignedLane &AlignedLane::operator=(AlignedLane &&o) noexcept {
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
    float *fresh = allocate_lane(capacity);
    if (size_) std::memcpy(fresh, data_, size_ * sizeof(float));
    release_lane(data_);
    data_ = fresh;
    capacity_ = capacity;
}

void AlignedLane::push_back(float v) {
    if (size_ == capacity_) reallocate(capacity_ ? 2 * capacity_ : 64);
    data_[size_++] = v;
}

void AlignedLane::reserve(std::size_t capacity) {
    if (capacity > capacity_) reallocate(capacity);
}

float *AlignedLane::resize_for_overwrite(std::size_t size) {
    if (capacity_ < size) {
        release_lane(data_);
        data_ = nullptr;
        size_ = 0;
        capacity_ = 0;
        data_ = allocate_lane(size);
        capacity_ = size;
    }
    size_ = size;
    return data_;
}

void AlignedLane::assign(std::span<const float> v) {
    float *out = resize_for_overwrite(v.size());
    if (!v.empty()) std::memcpy(out, v.data(), v.size() * sizeof(float));
}

// ---- Split groups -------------------------------------------------------------------------

namespace {
constexpr std::size_t group_floats = 8;
}  // namespace

// Group 0 holds levels 0 .. p - 1 (p = top levels) of the heap: slot 0 the root, slots 1 and 2
// level 1, slots 3 to 6 level 2, as far as p reaches; every group below it a node's split, its
// children's and its grandchildren's. Unused slots hold NaN, which no comparison passes.
Capt::SplitGroups::SplitGroups(std::span<const float> tests)
    : levels_(static_cast<unsigned>(std::bit_width(tests.size()))) {
    float *groups = groups_.resize_for_overwrite(levels_.groups() * group_floats);
    std::fill_n(groups, levels_.groups() * group_floats, std::numeric_limits<float>::quiet_NaN());

    // The group numbered g, rooted at heap level d and position j there, covering `levels`.
    const auto fill = [&](std::size_t g, unsigned d, std::size_t j, unsigned levels) {
        float *out = groups + g * group_floats;
        std::size_t slot = 0;
        for (unsigned k = 0; k < levels; ++k, j *= 2) {
            const std::size_t first = (std::size_t{1} << (d + k)) - 1 + j;
            for (std::size_t i = 0; i < std::size_t{1} << k; ++i) out[slot++] = tests[first + i];
        }
    };
    if (!tests.empty()) fill(0, 0, 0, levels_.top_levels);
    for (unsigned s = 0; s < levels_.full_steps; ++s) {
        const std::size_t first = levels_.first_group(s), count = levels_.first_group(s + 1) - first;
        for (std::size_t j = 0; j < count; ++j) fill(first + j, levels_.top_levels + 3 * s, j, 3);
    }
}

Capt::Capt(Capt &&o) noexcept : Capt() { swap(o); }

Capt &Capt::operator=(Capt &&o) noexcept {
    Capt taken(std::move(o));
    swap(taken);
    return *this;
}

void Capt::swap(Capt &o) noexcept {
    using std::swap;
    swap(tests_, o.tests_);
    swap(groups_, o.groups_);
    swap(aabbs_, o.aabbs_);
    swap(starts_, o.starts_);
    swap(afforded_, o.afforded_);
    swap(query_, o.query_);
    swap(query8_, o.query8_);
    swap(r_point_, o.r_point_);
    swap(lanes_log2_, o.lanes_log2_);
    swap(boxes_hold_runs_, o.boxes_hold_runs_);
}

// ---- Construction ---------------------------------------------------------------------------

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();

struct Cell {
    std::array<float, 3> lo{-inf, -inf, -inf};
    std::array<float, 3> hi{inf, inf, inf};
    // Bounds that every point of the node and every candidate of its list keeps on each axis: a
    // split whose reach covers them passes the whole list on, or none of it, without a look.
    std::array<float, 3> held_lo{-inf, -inf, -inf};
    std::array<float, 3> held_hi{inf, inf, inf};
};

// Floats in their order as unsigned keys (-0 just below +0), and back.
std::uint32_t order_key(float f) {
    const auto u = std::bit_cast<std::uint32_t>(f);
    return u & 0x80000000u ? ~u : u | 0x80000000u;
}
float of_order_key(std::uint32_t k) { return std::bit_cast<float>(k & 0x80000000u ? k & 0x7fffffffu : ~k); }

// Whether a point at x on an axis can be hit, by the comparison of the scan, from a centre at e or
// beyond it on the far side (below e when x is above it) with R2 at most r2: the centre's
// difference along the axis is then at least fl(x - e), its square at least that one's, and the
// scan's sum of the three squares no less than any of them.
bool reached_from(float x, float e, float r2) {
    const float d = x - e;
    return d <= 0.0f || d * d <= r2;
}

// The largest float from `from` upwards that reached_from(., e, r2) holds for, given that it holds
// at `from` (it holds for every float below one it holds for): the first miss found by doubling
// steps, then halved down to the last hit.
float last_reached(float from, float e, float r2) {
    const std::uint64_t top = order_key(inf);
    std::uint64_t lo = order_key(from), hi = top + 1, step = 1;
    while (lo + step <= top) {
        if (!reached_from(of_order_key(static_cast<std::uint32_t>(lo + step)), e, r2)) {
            hi = lo + step;
            break;
        }
        lo += step;
        step *= 2;
    }
    while (hi - lo > 1) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        (reached_from(of_order_key(static_cast<std::uint32_t>(mid)), e, r2) ? lo : hi) = mid;
    }
    return of_order_key(static_cast<std::uint32_t>(lo));
}

// How far above a split `test` on its axis a point may lie and still be hit from the left child's
// cell, whose centres lie below test (a centre equal to it goes right), for a radius up to r_max:
// test + r_max, rounded, unless the scan's own comparison reaches farther from the float below
// test, which ties can make it; then as far as it reaches. Never below test + r_max, so a tree is
// the one that bound alone gives except for the points it missed.
float left_limit(float test, float r_max) {
    const float lim = test + r_max;
    if (!(r_max >= 0.0f)) return lim;
    const float below = std::nextafter(test, -inf), r2 = r_max * r_max;
    return reached_from(lim, below, r2) ? last_reached(lim, below, r2) : lim;
}

// The same below the split for the right child's cell, whose centres lie at test or above: the
// left limit's search on the axis turned over.
float right_limit(float test, float r_max) {
    const float lim = test - r_max;
    if (!(r_max >= 0.0f)) return lim;
    const float r2 = r_max * r_max;
    return reached_from(-lim, -test, r2) ? -last_reached(-lim, -test, r2) : lim;
}

}  // namespace

// The recursive build, once to count and once to store. Counting runs the same recursion on the
// same candidate lists, but stores no tree: it only adds up the afforded entries, so the count is
// the size of the tree that the storing run then builds (into lanes reserved exactly), and a tree
// too big for its limit is found before anything of it is allocated. Counting makes no list for a
// leaf, only counts it.
//
// The candidate lists live on one stack, `held`: a node's lists are made on top of its parent's
// and dropped when its child is built, so they cost no allocation each, and `held` is all the
// candidates the build holds at once.
template <bool Store>
struct CaptBuilder {
    CaptBuilder(Capt &tree, float r_min, float r_max, std::size_t leaves, std::size_t points, std::size_t limit)
        : t(tree),
          r_max(r_max),
          r_min2(r_min * r_min),
          first_leaf(leaves - 1),
          limit(std::min(limit, Capt::max_afforded)),
          held_limit(this->limit / 4),
          points_to_come(points) {}

    Capt &t;  // written only when storing
    float r_max;
    float r_min2;
    std::size_t first_leaf;  // heap index of leaf 0: L - 1
    std::size_t limit;       // afforded entries at which the build gives up
    // Candidates held at once beyond which it gives up: a quarter of the limit. A candidate is a
    // copy of a point, as big as an afforded entry, so a build never holds much more than its
    // limit, however the points lie (copies of one point would otherwise fill every list on the
    // way to the first leaf with all of them).
    std::size_t held_limit;
    std::size_t size = 0;  // afforded entries so far
    // Real points whose leaves are still to come. Each will afford at least its own point, padded
    // to a group of eight, so a build whose entries so far leave less than that for them cannot
    // stay below its limit, and gives up there rather than at its last leaf: a tree that does not
    // fit is refused the sooner, and one that fits is built as before.
    std::size_t points_to_come;
    static constexpr std::size_t least_leaf = 8;

    // The reach of a split on both sides (left_limit, right_limit) by its value, for the splits
    // met again: surfaces that lie on one coordinate (a floor, a wall) put a great many splits on
    // the same value, and where r_max is about 0 and that value 0, the search for the reach walks
    // some sixty floats on each side.
    struct Reach {
        std::uint32_t test = 0;
        bool known = false;
        float left = 0.0f, right = 0.0f;
    };
    std::array<Reach, 64> reaches{};

    const Reach &reach(float test) {
        const auto bits = std::bit_cast<std::uint32_t>(test);
        Reach &r = reaches[(bits * 0x9E3779B1u) >> 26];
        if (!r.known || r.test != bits) r = {bits, true, left_limit(test, r_max), right_limit(test, r_max)};
        return r;
    }

    // The held lists, one after another; a list is a range of it. A child that keeps all of its
    // parent's list (the top one) takes that range as the start of its own instead of a copy, so
    // `held_count` counts the candidates as if every list were a copy: the limit on them stays the
    // same, however many are shared.
    std::unique_ptr<Point3[]> held;
    std::size_t held_size = 0;
    std::size_t held_cap = 0;
    std::size_t held_count = 0;

    struct List {
        std::size_t begin = 0, end = 0;
        std::size_t points = 0;  // the points it stands for, its runs of fillers counted out
        std::size_t runs = 0;    // entries that are runs of fillers
        std::size_t size() const { return end - begin; }
    };

    // Filler points pass into lists on the way down beside the last real points (a split whose
    // right half is all fillers has the split value +infinity, and the left child's list takes that
    // half whole), and the lists along one path would hold up to the depth times the fillers. They
    // are all (+inf, +inf, +inf), so a list holds a run of them as one entry: a NaN first
    // coordinate, which no point has, and the run's length in the bits of the other two. A run is
    // kept or dropped as one of its fillers is, and afforded as that many fillers, so the tree is
    // the one its fillers one by one would give.
    static constexpr Point3 filler{inf, inf, inf};
    static bool is_run(const Point3 &q) { return q[0] != q[0]; }
    static std::size_t run_length(const Point3 &q) {
        return std::bit_cast<std::uint32_t>(q[1]) | std::size_t{std::bit_cast<std::uint32_t>(q[2])} << 32;
    }
    static Point3 run_of(std::size_t length) {
        return {std::numeric_limits<float>::quiet_NaN(), std::bit_cast<float>(static_cast<std::uint32_t>(length)),
                std::bit_cast<float>(static_cast<std::uint32_t>(length >> 32))};
    }

    bool small(const Cell &c) const {
        const float dx = c.lo[0] - c.hi[0];
        const float dy = c.lo[1] - c.hi[1];
        const float dz = c.lo[2] - c.hi[2];
        return (dx * dx + dy * dy) + dz * dz <= r_min2;
    }

    void pad() {
        if constexpr (Store) {
            while (size & 7) afford(filler);
        } else {
            size = (size + 7) & ~std::size_t{7};
        }
    }

    void afford(const Point3 &q) {
        ++size;
        if constexpr (Store) {
            t.afforded_[0].push_back(q[0]);
            t.afforded_[1].push_back(q[1]);
            t.afforded_[2].push_back(q[2]);
        }
    }

    // Room for n more held candidates.
    void make_room(std::size_t n) {
        if (held_size + n <= held_cap) return;
        const std::size_t cap = std::max(held_size + n, 2 * held_cap);
        auto fresh = std::make_unique_for_overwrite<Point3[]>(cap);
        std::copy_n(held.get(), held_size, fresh.get());
        held = std::move(fresh);
        held_cap = cap;
    }

    // Leaf z affords its point p and, unless p is within r_min of every centre of its cell (then
    // p alone answers every query the cell can get), the candidates of `cands`.
    std::expected<void, NewCaptError> leaf(const Point3 &p, std::size_t i, const List &cands, const Cell &cell) {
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
            if (far > r_min2 || std::isnan(far)) {
                if constexpr (Store) {
                    for (std::size_t j = cands.begin; j < cands.end; ++j) {
                        const bool run = is_run(held[j]);
                        const Point3 &q = run ? filler : held[j];
                        for (std::size_t c = run ? run_length(held[j]) : 1; c > 0; --c) afford(q);
                        for (std::size_t k = 0; k < 3; ++k) {
                            if (q[k] < box.lo[k]) box.lo[k] = q[k];
                            if (q[k] > box.hi[k]) box.hi[k] = q[k];
                        }
                    }
                } else {
                    size += cands.points;
                }
            }
            pad();
            --points_to_come;
        }
        if (size + least_leaf * points_to_come >= limit) return std::unexpected(NewCaptError::TooManyPoints);
        if constexpr (Store) {
            const std::size_t z = i - first_leaf;
            t.aabbs_[z] = box;
            t.starts_[z + 1] = static_cast<std::uint32_t>(size);
        }
        return {};
    }

    // Whether keep_cand accepts every candidate of a list, none of them, or must be asked.
    enum class Pass : std::uint8_t { some, all, none };

    // Builds a child over `pts` (holding `fillers` filler points) with its candidate list: the
    // parent's candidates that keep_cand accepts, in their order, then the points of `more`
    // (holding `more_fillers`) that keep_more accepts, in theirs; no list at all when `none`.
    // `pass` says when keep_cand accepts all of the candidates or none, and `more` holds only
    // points that keep_more may accept. Counting makes no list for a leaf, only counts what it
    // would hold.
    template <class KeepCand, class KeepMore>
    std::expected<void, NewCaptError> child(std::span<Point3> pts, std::size_t fillers, unsigned k, std::size_t i,
                                            const List &cands, Pass pass, std::span<const Point3> more,
                                            std::size_t more_fillers, bool none, KeepCand keep_cand, KeepMore keep_more,
                                            const Cell &cell) {
        const std::size_t begin = held_size, counted = held_count;
        List list{begin, begin, 0, 0};
        if (!none) {
            const bool write = Store || pts.size() != 1;
            // The whole list kept: it stays where it is (on top) and the new ones follow it.
            const bool share = pass == Pass::all && cands.end == held_size;
            if (share) list = {cands.begin, cands.begin, cands.points, cands.runs};
            if (write) make_room((share ? 0 : cands.size()) + more.size());
            Point3 *out = held.get() + begin;
            std::size_t n = 0;
            const std::size_t shared = share ? cands.size() : 0;
            // Candidates shared or dropped whole need no look; otherwise every candidate is written
            // and only the kept ones advance.
            if (share || pass == Pass::none) {
            } else if (pass == Pass::all && !write) {
                n = cands.size();
                list.points = cands.points;
                list.runs = cands.runs;
            } else if (cands.runs == 0) {
                for (std::size_t j = cands.begin; j < cands.end; ++j) {
                    const bool kept = keep_cand(held[j]);
                    if (write) out[n] = held[j];
                    n += kept;
                }
                list.points = n;
            } else {
                const bool fillers_kept = keep_cand(filler);
                for (std::size_t j = cands.begin; j < cands.end; ++j) {
                    const Point3 &q = held[j];
                    const bool run = is_run(q);
                    const bool kept = run ? fillers_kept : keep_cand(q);
                    if (write) out[n] = q;
                    n += kept;
                    list.points += kept ? (run ? run_length(q) : 1) : 0;
                    list.runs += kept && run;
                }
            }
            if (more_fillers == 0) {
                for (const Point3 &q : more) {
                    const bool kept = keep_more(q);
                    if (write) out[n] = q;
                    n += kept;
                    list.points += kept;
                }
            } else {
                // Real points one by one, fillers (the largest on every axis: the half's last,
                // in the order of its values) as one run.
                for (const Point3 &q : more) {
                    if (q[0] == inf) continue;
                    const bool kept = keep_more(q);
                    if (write) out[n] = q;
                    n += kept;
                    list.points += kept;
                }
                if (keep_more(filler)) {
                    if (write) out[n] = run_of(more_fillers);
                    ++n;
                    ++list.runs;
                    list.points += more_fillers;
                }
            }
            if (write) held_size += n;
            list.end = held_size;
            held_count += shared + n;
            if (held_count > held_limit) {
                held_size = begin;
                held_count = counted;
                return std::unexpected(NewCaptError::TooManyPoints);
            }
        }
        auto r = pts.size() == 1 ? leaf(pts[0], i, list, cell) : node(pts, fillers, k, i, list, cell);
        held_size = begin;
        held_count = counted;
        return r;
    }

    // A node over `pts`, of which `fillers` are filler points.
    std::expected<void, NewCaptError> node(std::span<Point3> pts, std::size_t fillers, unsigned k, std::size_t i,
                                           const List &cands, const Cell &cell) {
        if (pts.size() <= 1) return leaf(pts[0], i, cands, cell);
        const std::size_t m = pts.size() / 2;
        std::nth_element(pts.begin(), pts.begin() + static_cast<std::ptrdiff_t>(m), pts.end(),
                         [k](const Point3 &a, const Point3 &b) { return a[k] < b[k]; });
        float left_max = pts[0][k];
        for (std::size_t j = 1; j < m; ++j)
            if (pts[j][k] > left_max) left_max = pts[j][k];
        const float test = (left_max + pts[m][k]) * 0.5f;
        if constexpr (Store) t.tests_[i] = test;
        // The fillers lie above every point on every axis: the right half takes them first.
        const std::size_t right_fillers = std::min(fillers, pts.size() - m);

        // The left child's candidates reach over the split from the right (when test is +infinity,
        // the right half holds only filler points, which pass and never match a finite query);
        // the right child's from the left, finite ones only, which keeps the fillers out.
        const Reach &lims = reach(test);
        const float left_lim = lims.left, right_lim = lims.right;

        // A child's candidates keep to its side's reach, and its points to their half's extreme
        // (which the rounded split value need not bound: the sum of two large values overflows).
        Cell left_cell = cell, right_cell = cell;
        left_cell.hi[k] = test;
        right_cell.lo[k] = test;
        const float right_min = pts[m][k];
        const float left_bound = left_lim >= left_max ? left_lim : left_max;
        const float right_bound = right_lim <= right_min ? right_lim : right_min;
        if (left_bound < left_cell.held_hi[k]) left_cell.held_hi[k] = left_bound;
        if (right_bound > right_cell.held_lo[k]) right_cell.held_lo[k] = right_bound;
        const bool left_small = small(left_cell);
        const unsigned next = k == 2 ? 0 : k + 1;

        // The halves' extremes tell when no point of one can reach over to the other: the right
        // half's points are no less than pts[m], the left half's no greater than left_max.
        const auto left_more = right_min <= left_lim ? pts.subspan(m) : std::span<Point3>{};
        const auto right_more = left_max >= right_lim ? pts.first(m) : std::span<Point3>{};
        const float held_lo = cell.held_lo[k], held_hi = cell.held_hi[k];
        const Pass left_pass = held_hi <= left_lim ? Pass::all : held_lo <= left_lim ? Pass::some : Pass::none;
        const Pass right_pass = held_lo >= right_lim && (left_small || cands.runs == 0) ? Pass::all
                                : held_hi >= right_lim                                  ? Pass::some
                                                                                        : Pass::none;
        const auto left_keep = [&](const Point3 &q) { return q[k] <= left_lim; };
        if (auto r = child(pts.first(m), fillers - right_fillers, next, 2 * i + 1, cands, left_pass, left_more,
                           left_more.empty() ? 0 : right_fillers, left_small, left_keep, left_keep, left_cell);
            !r)
            return r;
        // Every condition is worked out and combined bit by bit, not in turn: a branch per candidate
        // would go either way about as often, and mispredicted it costs more than the list's copy.
        return child(
            pts.subspan(m), right_fillers, next, 2 * i + 2, cands, right_pass, right_more, 0, small(right_cell),
            [&](const Point3 &q) {
                const bool reached = q[k] >= right_lim, finite = std::isfinite(q[k]);
                return reached & (left_small | finite);
            },
            [&](const Point3 &q) {
                const bool reached = q[k] >= right_lim, finite = std::isfinite(q[k]);
                return reached & finite;
            },
            right_cell);
    }
};

namespace {

Point3 as_point(const Point3 &p) { return p; }
Point3 as_point(const linal::Vec3 &p) { return {p.x, p.y, p.z}; }

// The working copy a build reorders: the points, then filler points up to a power of two (no
// finite query reaches them). Nothing when a coordinate is NaN or infinite.
template <class P>
std::expected<std::vector<Point3>, NewCaptError> working_copy(std::span<const P> points) {
    std::vector<Point3> work(points.size() < 2 ? 1 : std::bit_ceil(points.size()), Point3{inf, inf, inf});
    for (std::size_t i = 0; i < points.size(); ++i) {
        work[i] = as_point(points[i]);
        for (float v : work[i])
            if (!std::isfinite(v)) return std::unexpected(NewCaptError::NonFinite);
    }
    return work;
}

template <class P>
std::expected<std::size_t, NewCaptError> count_tree(std::span<const P> points, float r_min, float r_max,
                                                    std::size_t limit) {
    auto work = working_copy(points);
    if (!work) return std::unexpected(work.error());
    Capt unused;
    CaptBuilder<false> b(unused, r_min, r_max, work->size(), points.size(), limit);
    if (auto r = b.node(*work, work->size() - points.size(), 0, 0, {}, Cell{}); !r) return std::unexpected(r.error());
    return b.size;
}

}  // namespace

std::expected<std::size_t, NewCaptError> Capt::count(std::span<const Point3> points, float r_min, float r_max,
                                                     std::size_t limit) {
    return count_tree(points, r_min, r_max, limit);
}

std::expected<std::size_t, NewCaptError> Capt::count(std::span<const linal::Vec3> points, float r_min, float r_max,
                                                     std::size_t limit) {
    return count_tree(points, r_min, r_max, limit);
}

template <class P>
std::expected<Capt, NewCaptError> Capt::build(std::span<const P> points, float r_min, float r_max, float r_point,
                                              std::size_t limit) {
    const auto size = count_tree(points, r_min, r_max, limit);
    if (!size) return std::unexpected(size.error());
    std::vector<Point3> work = *working_copy(points);
    const std::size_t leaves = work.size();
    Capt t;
    t.tests_.assign(leaves - 1, inf);
    t.aabbs_.assign(leaves, Aabb{{-inf, -inf, -inf}, {inf, inf, inf}});
    t.starts_.assign(leaves + 1, 0);
    for (auto &lane : t.afforded_) lane.reserve(*size);
    // The count ran this recursion on the same points within the same limits: it cannot fail.
    CaptBuilder<true> b(t, r_min, r_max, leaves, points.size(), limit);
    if (auto r = b.node(work, leaves - points.size(), 0, 0, {}, Cell{}); !r) return std::unexpected(r.error());
    t.groups_ = SplitGroups(t.tests_);
    t.r_point_ = r_point;
    t.lanes_log2_ = built_lanes_log2;
    t.boxes_hold_runs_ = t.find_boxes_hold_runs();
    return t;
}

std::expected<Capt, NewCaptError> Capt::try_with_point_radius(std::span<const Point3> points, float r_min, float r_max,
                                                              float r_point, std::size_t limit) {
    return build(points, r_min, r_max, r_point, limit);
}

std::expected<Capt, NewCaptError> Capt::try_with_point_radius(std::span<const linal::Vec3> points, float r_min,
                                                              float r_max, float r_point, std::size_t limit) {
    return build(points, r_min, r_max, r_point, limit);
}

// ---- Queries --------------------------------------------------------------------------------

namespace {

// The child (0 to 7, left to right) that a group's comparisons pick: bit k of the mask is
// "split k <= centre"; the root's bit picks a half, the bit of that half's node a quarter, the bit
// of that quarter's node the child. Bit 7 (the unused slot) plays no part.
constexpr std::array<std::uint8_t, 256> child_of_mask = [] {
    std::array<std::uint8_t, 256> t{};
    for (unsigned m = 0; m < 256; ++m) {
        const unsigned s0 = m & 1, s1 = (m >> (1 + s0)) & 1, s2 = (m >> (3 + 2 * s0 + s1)) & 1;
        t[m] = static_cast<std::uint8_t>(4 * s0 + 2 * s1 + s2);
    }
    return t;
}();

// The centre coordinate each slot of a group compares, by the axis of the group's root: the axes
// cycle x, y, z down the levels. The top group's root is x; the groups below it start on the axis
// of level top_levels.
alignas(32) constexpr std::int32_t slot_axes[3][8] = {
    {0, 1, 1, 2, 2, 2, 2, 2}, {1, 2, 2, 0, 0, 0, 0, 0}, {2, 0, 0, 1, 1, 1, 1, 1}};

// A centre spread over a group's slots, and the mask of the group's comparisons
// "split <= centre" (ordered: a NaN on either side is false and goes left).
struct BaselineCentre {
    lanes::F4 lo, hi;
    BaselineCentre() = default;
    BaselineCentre(const Point3 &c, unsigned root_axis) {
        const std::int32_t *a = slot_axes[root_axis];
        lo = lanes::F4{c[a[0]], c[a[1]], c[a[2]], c[a[3]]};
        hi = lanes::splat(c[a[4]]);
    }
    unsigned mask(const float *group) const {
        return lanes::mask(lanes::load(group) <= lo) | lanes::mask(lanes::load(group + 4) <= hi) << 4;
    }
};

#if defined(__x86_64__)
struct Avx2Centre {
    __m256 v;
    Avx2Centre() = default;
    [[gnu::target("avx2")]] Avx2Centre(const Point3 &c, unsigned root_axis)
        : v(_mm256_permutevar8x32_ps(_mm256_castps128_ps256(_mm_setr_ps(c[0], c[1], c[2], 0.0f)),
                                     _mm256_load_si256(reinterpret_cast<const __m256i *>(slot_axes[root_axis])))) {}
    [[gnu::target("avx2")]] unsigned mask(const float *group) const {
        return static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(_mm256_load_ps(group), v, _CMP_LE_OQ)));
    }
};
#else
using Avx2Centre = BaselineCentre;
#endif

template <Isa I>
using CentreOf = kernels::ForIsa<I, BaselineCentre, Avx2Centre>;

// Runs of up to four groups of eight cost about as much to scan as the leaf's box test; longer
// ones are worth skipping when the box is out of reach.
constexpr std::size_t short_run = 32;

}  // namespace

struct CaptQuery {
    // The leaf a centre reaches: the top group's levels, then three levels per group. Every
    // comparison of a group is made at once, and a step's only dependent load is the next
    // group's, so the chain is one load, compare and table look-up per three levels.
    template <Isa I>
    [[gnu::always_inline]] static std::size_t descend(const Capt &t, const Point3 &c) {
        using Centre = CentreOf<I>;
        const GroupedLevels &s = t.groups_.levels();
        const float *g = t.groups_.data();
        const std::size_t top = child_of_mask[Centre(c, 0).mask(g)] >> (3 - s.top_levels);
        if (s.full_steps == 0) return top;
        const Centre centre(c, s.top_levels % 3);
        const auto step = static_cast<std::size_t>(s.step());
        std::size_t n = 1 + top;
        for (unsigned k = 1; k < s.full_steps; ++k) n = 8 * n + child_of_mask[centre.mask(g + group_floats * n)] + step;
        return 8 * n + child_of_mask[centre.mask(g + group_floats * n)] - s.leaf_base();
    }

    // Eight descents side by side: eight independent chains keep the core busy where one would
    // wait on its loads.
    template <Isa I>
    [[gnu::always_inline]] static std::array<std::size_t, 8> descend8(const Capt &t, const std::array<float, 8> &xs,
                                                                      const std::array<float, 8> &ys,
                                                                      const std::array<float, 8> &zs) {
        using Centre = CentreOf<I>;
        const GroupedLevels &s = t.groups_.levels();
        const float *g = t.groups_.data();
        const unsigned shift = 3 - s.top_levels, root_axis = s.top_levels % 3;
        std::array<std::size_t, 8> n;
        std::array<Centre, 8> centre;
#pragma GCC unroll 8
        for (std::size_t l = 0; l < 8; ++l) {
            const Point3 c{xs[l], ys[l], zs[l]};
            n[l] = child_of_mask[Centre(c, 0).mask(g)] >> shift;
            centre[l] = Centre(c, root_axis);
        }
        if (s.full_steps == 0) return n;
        const auto step = static_cast<std::size_t>(s.step());
        for (std::size_t &x : n) ++x;
        for (unsigned k = 1; k < s.full_steps; ++k) {
#pragma GCC unroll 8
            for (std::size_t l = 0; l < 8; ++l)
                n[l] = 8 * n[l] + child_of_mask[centre[l].mask(g + group_floats * n[l])] + step;
        }
        const std::size_t leaf_base = s.leaf_base();
#pragma GCC unroll 8
        for (std::size_t l = 0; l < 8; ++l)
            n[l] = 8 * n[l] + child_of_mask[centre[l].mask(g + group_floats * n[l])] - leaf_base;
        return n;
    }

    // Whether the centre lies within R (R2 = R*R) of a leaf's box.
    static bool box_reaches(const Aabb &box, const Point3 &c, float R2) {
        const float ex = c[0] - collide::clamp_nan_through(c[0], box.lo[0], box.hi[0]);
        const float ey = c[1] - collide::clamp_nan_through(c[1], box.lo[1], box.hi[1]);
        const float ez = c[2] - collide::clamp_nan_through(c[2], box.lo[2], box.hi[2]);
        return !((ex * ex + ey * ey) + ez * ez > R2);
    }

    // The single query: the centre's leaf decides.
    template <Isa I>
    [[gnu::always_inline]] static bool collides(const Capt &t, const Point3 &c, float r) {
        const float R = r + t.r_point_;
        return leaf_hits<I>(t, descend<I>(t, c), c, R * R);
    }

    // Leaf z's answer for the centre, with instruction set I: its box test and the scan of its
    // run, both. A short run is scanned first, and the box test (its own load and a branch that
    // goes both ways) is then made only to confirm a hit in a tree whose boxes do not hold their
    // runs: where they do, a hit implies it. A point q of the run that the scan hits lies in the
    // box, so on every axis the centre is no farther from its clamp into the box than from q, and
    // the rounded differences, squares and sums keep that order; an afforded point with an
    // infinite coordinate hits only when R2 is infinite, and every box reaches then.
    template <Isa I>
    [[gnu::always_inline]] static bool leaf_hits(const Capt &t, std::size_t z, const Point3 &c, float R2) {
        const std::size_t begin = t.starts_[z], end = t.starts_[z + 1];
        if (end - begin > short_run)
            return box_reaches(t.aabbs_[z], c, R2) && scan<I>(t, begin, end, c[0], c[1], c[2], R2);
        return scan<I>(t, begin, end, c[0], c[1], c[2], R2) && (t.boxes_hold_runs_ || box_reaches(t.aabbs_[z], c, R2));
    }

    template <Isa I>
    [[gnu::always_inline]] static bool scan(const Capt &t, std::size_t begin, std::size_t end, float cx, float cy,
                                            float cz, float R2) {
        return kernels::any_point_within<I>(t.afforded_[0].data(), t.afforded_[1].data(), t.afforded_[2].data(), begin,
                                            end, cx, cy, cz, R2);
    }

    // Eight queries: every lane descends, then the lanes in order, each decided as the single
    // query decides it at its leaf.
    template <Isa I>
    [[gnu::always_inline]] static bool collides_simd(const Capt &t, const std::array<float, 8> &xs,
                                                     const std::array<float, 8> &ys, const std::array<float, 8> &zs,
                                                     const std::array<float, 8> &radii) {
        const std::array<std::size_t, 8> leaf = descend8<I>(t, xs, ys, zs);
        for (std::size_t l = 0; l < 8; ++l) {
            const float R = radii[l] + t.r_point_;
            if (leaf_hits<I>(t, leaf[l], {xs[l], ys[l], zs[l]}, R * R)) return true;
        }
        return false;
    }

    struct Single {
        template <Isa I>
        [[gnu::always_inline]] static bool run(const Capt &t, const Point3 &c, float r) {
            return collides<I>(t, c, r);
        }
    };
    struct Eight {
        template <Isa I>
        [[gnu::always_inline]] static bool run(const Capt &t, const std::array<float, 8> &xs,
                                               const std::array<float, 8> &ys, const std::array<float, 8> &zs,
                                               const std::array<float, 8> &radii) {
            return collides_simd<I>(t, xs, ys, zs, radii);
        }
    };
    static Capt::Query1 single(Isa isa) { return kernels::IsaChoice<Single, Capt::Query1>::of(isa); }
    static Capt::Query8 eight(Isa isa) { return kernels::IsaChoice<Eight, Capt::Query8>::of(isa); }
};

Capt::Capt()
    : groups_(std::span<const float>{}),
      aabbs_(1, Aabb{{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::infinity()},
                     {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::infinity()}}),
      starts_(2, 0),
      query_(CaptQuery::single(best_isa())),
      query8_(CaptQuery::eight(best_isa())) {}

bool Capt::collides(const Point3 &c, float r, Isa isa) const { return CaptQuery::single(isa)(*this, c, r); }

bool Capt::collides_simd(const std::array<float, 8> &xs, const std::array<float, 8> &ys, const std::array<float, 8> &zs,
                         const std::array<float, 8> &radii, Isa isa) const {
    return CaptQuery::eight(isa)(*this, xs, ys, zs, radii);
}

bool Capt::find_boxes_hold_runs() const {
    for (std::size_t z = 0; z < aabbs_.size(); ++z) {
        const Aabb &box = aabbs_[z];
        for (std::size_t i = starts_[z]; i < starts_[z + 1]; ++i) {
            const Point3 q{afforded_[0].data()[i], afforded_[1].data()[i], afforded_[2].data()[i]};
            // Nothing asked of the padding, nor of any point with a coordinate that is not
            // finite: such a point hits only when R2 is infinite.
            if (!(std::isfinite(q[0]) && std::isfinite(q[1]) && std::isfinite(q[2]))) continue;
            for (std::size_t k = 0; k < 3; ++k)
                if (!(box.lo[k] <= q[k] && q[k] <= box.hi[k])) return false;
        }
    }
    return true;
}

// ---- Loading --------------------------------------------------------------------------------

std::expected<Capt, std::string> Capt::load(std::vector<float> tests, std::vector<Aabb> aabbs,
                                            std::vector<std::uint32_t> starts, std::array<AlignedLane, 3> afforded,
                                            float r_point, std::uint32_t lanes_log2) {
    // A layout narrower than eight lanes would break the 8-aligned runs every scan reads; refused
    // here, the queries need not ask.
    if (lanes_log2 % 64 < 3)
        return std::unexpected(
            std::format("invalid value: integer `{}`, expected lanes_log2 of at least 3", lanes_log2));
    const std::size_t leaves = aabbs.size();
    if (leaves == 0 || !std::has_single_bit(leaves))
        return std::unexpected(std::format("invalid length {}, expected a power of two number of leaf boxes", leaves));
    if (tests.size() != leaves - 1)
        return std::unexpected(
            std::format("invalid length {}, expected {} split values for {} leaves", tests.size(), leaves - 1, leaves));
    if (starts.size() != leaves + 1)
        return std::unexpected(std::format("invalid length {}, expected {} start offsets for {} leaves", starts.size(),
                                           leaves + 1, leaves));
    const std::size_t n = afforded[0].size();
    if (afforded[1].size() != n || afforded[2].size() != n)
        return std::unexpected(std::format("invalid length {}, expected afforded lanes of equal length {}",
                                           afforded[1].size() != n ? afforded[1].size() : afforded[2].size(), n));
    // Offsets start at 0, never decrease, stay on multiples of 8 and end at the lane length: every
    // run a query scans lies inside the lanes and is made of whole groups of eight.
    for (std::size_t j = 0; j <= leaves; ++j) {
        const std::uint32_t s = starts[j];
        const bool ok = (s & 7u) == 0 && (j == 0 ? s == 0 : s >= starts[j - 1]) && (j == leaves ? s == n : s <= n);
        if (!ok)
            return std::unexpected(
                std::format("invalid value: integer `{}`, expected start offsets rising from 0 to the "
                            "afforded length {} in multiples of 8",
                            s, n));
    }
    Capt t;
    t.tests_ = std::move(tests);
    t.groups_ = SplitGroups(t.tests_);
    t.aabbs_ = std::move(aabbs);
    t.starts_ = std::move(starts);
    t.afforded_ = std::move(afforded);
    t.r_point_ = r_point;
    t.lanes_log2_ = lanes_log2;
    t.boxes_hold_runs_ = t.find_boxes_hold_runs();
    return t;
}

}  // namespace brisel

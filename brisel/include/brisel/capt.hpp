// The collision-affording point tree: a median-split tree over a point cloud that answers "is any
// point within R of this centre?" by descending to exactly one leaf and scanning the short list of
// points that leaf affords. The answer is exact for effective radii R = r + r_point inside the
// range [r_min, r_max] the tree was built for; a hit is always real, whatever R is.
//
// Callers that must be exact for every radius ask the point cloud (pointcloud.hpp), which answers
// the radii outside the range from its index (point_index.hpp).
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <brisel/soa.hpp>
#include <linal/vec.hpp>

namespace brisel {

enum class NewCaptError : std::uint8_t { TooManyPoints, NonFinite, InvalidLaneCount };

// The variant's name, which is also its text form.
std::string_view to_string(NewCaptError e);

struct Aabb {
    std::array<float, 3> lo;
    std::array<float, 3> hi;
};

// A growable lane of floats whose storage starts on a cache line (64 bytes), so a run of eight can
// be read with one aligned 256-bit load, and a group of eight never straddles two lines.
class AlignedLane {
public:
    static constexpr std::size_t alignment = 64;

    AlignedLane() = default;
    // n floats, each `fill`.
    AlignedLane(std::size_t n, float fill);
    AlignedLane(const AlignedLane &o);
    AlignedLane &operator=(const AlignedLane &o);
    AlignedLane(AlignedLane &&o) noexcept;
    AlignedLane &operator=(AlignedLane &&o) noexcept;
    ~AlignedLane();

    void push_back(float v);
    // Room for `capacity` floats, so that pushing up to it never moves the lane.
    void reserve(std::size_t capacity);
    void assign(std::span<const float> v);
    // `size` floats whose values the caller writes next, where the result points (a lane with less
    // room is allocated anew, exactly that large, and loses its values).
    float *resize_for_overwrite(std::size_t size);

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    const float *data() const { return data_; }
    float *data() { return data_; }
    std::span<const float> span() const { return {data_, size_}; }

private:
    void reallocate(std::size_t capacity);

    float *data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

using Point3 = std::array<float, 3>;

// The levels of a binary tree of 2^depth leaves as the tree and the index lay them out, three at a
// time in groups of eight: one top group of the first one to three levels (none when depth is 0),
// then on every path below it groups of three full levels, numbered level by level, each level's
// left to right. With that numbering child c (0 to 7, left to right) of group g >= 1 is group
// 8g + c + step(), the same offset on every level; child c of the top group is group 1 + c; and
// below the last groups, child c of group g is leaf 8g + c - leaf_base().
struct GroupedLevels {
    unsigned top_levels = 0;  // 1 to 3, 0 for a tree of one leaf
    unsigned full_steps = 0;  // groups of three levels below the top group on every path

    GroupedLevels() = default;
    explicit GroupedLevels(unsigned depth)
        : top_levels(depth == 0 ? 0 : depth - (depth - 1) / 3 * 3), full_steps(depth == 0 ? 0 : (depth - 1) / 3) {}

    // The first group of the i-th step of three levels below the top group: 1 + 2^top (8^i - 1) / 7.
    std::size_t first_group(unsigned i) const {
        return 1 + (std::size_t{1} << top_levels) * (((std::size_t{1} << (3 * i)) - 1) / 7);
    }
    std::size_t groups() const { return first_group(full_steps); }
    std::ptrdiff_t step() const { return (std::ptrdiff_t{1} << top_levels) - 7; }
    // The first group whose children are leaves (the top group when there are no steps).
    std::size_t first_leaf_parent() const { return full_steps == 0 ? 0 : first_group(full_steps - 1); }
    std::size_t leaf_base() const { return 8 * first_leaf_parent(); }
};

class Capt {
public:
    static constexpr std::uint32_t built_lanes_log2 = 3;

    // The most afforded entries a u32 offset can address.
    static constexpr std::size_t max_afforded = std::size_t{1} << 32;

    // Builds the tree over `points` (copied). Fails with NonFinite before building anything when a
    // coordinate is NaN or infinite, and with TooManyPoints when the tree would afford `limit`
    // entries or more (at most max_afforded), or its build would hold more than a quarter of
    // `limit` candidates at once: the tree is counted first (see count), and nothing of it is
    // allocated unless it fits.
    static std::expected<Capt, NewCaptError> try_with_point_radius(std::span<const Point3> points, float r_min,
                                                                   float r_max, float r_point,
                                                                   std::size_t limit = max_afforded);
    static std::expected<Capt, NewCaptError> try_with_point_radius(std::span<const linal::Vec3> points, float r_min,
                                                                   float r_max, float r_point,
                                                                   std::size_t limit = max_afforded);
    // The afforded entries (padding included) of the tree that try_with_point_radius would build
    // from the same arguments, or its error: the same recursion, storing nothing, and stopping as
    // soon as the count must reach `limit` (its entries so far, with a group of eight for each point
    // whose leaf is still to come, reach it).
    static std::expected<std::size_t, NewCaptError> count(std::span<const Point3> points, float r_min, float r_max,
                                                          std::size_t limit = max_afforded);
    static std::expected<std::size_t, NewCaptError> count(std::span<const linal::Vec3> points, float r_min, float r_max,
                                                          std::size_t limit = max_afforded);

    // Whether some afforded point lies within r + r_point of `centre` (squared distance <=).
    bool collides(const Point3 &centre, float r) const { return query_(*this, centre, r); }
    template <class V>
        requires std::same_as<V, linal::Vec3>
    bool collides(const V &centre, float r) const {
        return collides(Point3{centre.x, centre.y, centre.z}, r);
    }
    // Eight queries at once: whether some afforded point lies within radii[k] + r_point of
    // centre k, for some lane k.
    bool collides_simd(const std::array<float, 8> &xs, const std::array<float, 8> &ys, const std::array<float, 8> &zs,
                       const std::array<float, 8> &radii) const {
        return query8_(*this, xs, ys, zs, radii);
    }
    // The same queries on the kernels built for `isa` (the baseline ones when `isa` cannot run
    // here): the answers are the same whatever `isa` is.
    bool collides(const Point3 &centre, float r, Isa isa) const;
    bool collides_simd(const std::array<float, 8> &xs, const std::array<float, 8> &ys, const std::array<float, 8> &zs,
                       const std::array<float, 8> &radii, Isa isa) const;

    std::span<const float> tests() const { return tests_; }
    std::span<const Aabb> aabbs() const { return aabbs_; }
    std::span<const std::uint32_t> starts() const { return starts_; }
    std::span<const float> afforded(std::size_t axis) const { return afforded_[axis].span(); }
    float r_point() const { return r_point_; }
    std::uint32_t lanes_log2() const { return lanes_log2_; }
    std::size_t leaf_count() const { return aabbs_.size(); }

    // Rebuilds a tree from its serialized parts, checking every layout rule the queries rely on
    // (sizes, ordered and 8-aligned offsets that cover the lanes exactly, equal lanes), so that no
    // query on the result can index outside its arrays. The error is the text that follows
    // "decoding error: ". The afforded lanes (x, y, z) are taken over as they are, aligned as every
    // AlignedLane whatever `lanes_log2` says.
    static std::expected<Capt, std::string> load(std::vector<float> tests, std::vector<Aabb> aabbs,
                                                 std::vector<std::uint32_t> starts, std::array<AlignedLane, 3> afforded,
                                                 float r_point, std::uint32_t lanes_log2);

    // The tree over no points: one leaf, nothing afforded, every query false.
    Capt();
    Capt(const Capt &) = default;
    Capt &operator=(const Capt &) = default;
    // A tree moved from is left as the tree over no points, so its queries stay inside its arrays
    // (the arrays of a moved vector are gone, and the query reads them unchecked). Making that tree
    // is three small allocations; failing them ends the process, as in any noexcept move.
    Capt(Capt &&o) noexcept;
    Capt &operator=(Capt &&o) noexcept;

private:
    // The split values once more, in the order the descent reads them: three levels of the tree
    // per group of eight floats (a node's split, its two children's, its four grandchildren's, one
    // unused slot) laid out as GroupedLevels says, so that one aligned load and one comparison of
    // all seven against the centre decide three levels, and a step's only dependent load is the
    // next group. Derived from `tests` whenever a tree is built or loaded, never serialized.
    class SplitGroups {
    public:
        SplitGroups() = default;
        // `tests` in heap order: 2^depth - 1 of them for a tree of 2^depth leaves.
        explicit SplitGroups(std::span<const float> tests);

        const float *data() const { return groups_.data(); }
        const GroupedLevels &levels() const { return levels_; }

    private:
        AlignedLane groups_;  // 8 floats a group
        GroupedLevels levels_;
    };

    void swap(Capt &o) noexcept;

    template <bool Store>
    friend struct CaptBuilder;
    friend struct CaptQuery;
    template <class P>
    static std::expected<Capt, NewCaptError> build(std::span<const P> points, float r_min, float r_max, float r_point,
                                                   std::size_t limit);

    std::vector<float> tests_;
    SplitGroups groups_;  // tests_ as the descent reads them
    std::vector<Aabb> aabbs_;
    std::vector<std::uint32_t> starts_;
    std::array<AlignedLane, 3> afforded_;
    // The queries on the best kernels of this processor, chosen when the tree is made: a query is
    // one call, with its kernel inlined, and no instruction-set test.
    using Query1 = bool (*)(const Capt &, const Point3 &, float);
    using Query8 = bool (*)(const Capt &, const std::array<float, 8> &, const std::array<float, 8> &,
                            const std::array<float, 8> &, const std::array<float, 8> &);
    Query1 query_;
    Query8 query8_;
    float r_point_ = 0.0f;
    std::uint32_t lanes_log2_ = built_lanes_log2;
    // Whether every afforded point with finite coordinates lies in its leaf's box, as in every
    // tree built here: then a scan that hits implies the box test, which the single query skips.
    // Found whenever a tree is built or loaded, never serialized.
    bool boxes_hold_runs_ = true;

    bool find_boxes_hold_runs() const;
};

}  // namespace brisel

// An exact index over a point cloud's points for the question its point tree answers, "does some
// point lie within R of this centre?", for every R: a tree of boxes, eight children to a node, over
// buckets of at most 16 points. A query enters only the boxes its ball reaches and scans their
// buckets with the 8-wide kernel and the comparison of a scan of every point, R2 >= (dx*dx +
// dy*dy) + dz*dz with d = point - centre, so it answers as that scan does, bit for bit; it stops at
// the first hit. A box is entered when the same sum, taken over the centre's distances to the box
// on each axis, is at most R2: the distance to a box is no more than the distance to any point in
// it, and rounding keeps that order, so no box holding a point that hits is ever passed by.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <brisel/capt.hpp>
#include <brisel/soa.hpp>

namespace brisel {

class PointIndex {
public:
    // At most this many points to a bucket.
    static constexpr std::size_t bucket = 16;

    // The index over no points: every query is false.
    PointIndex();
    // The index over the first n entries of the three lanes (copied). Their coordinates are finite.
    PointIndex(const float *xs, const float *ys, const float *zs, std::size_t n);

    // Whether some point q has R2 >= (dx*dx + dy*dy) + dz*dz with d = q - c: never, when a
    // coordinate of c or R2 is NaN.
    bool any_within(const Point3 &c, float R2) const { return query_(*this, c, R2); }
    // The same on the kernels built for `isa` (the baseline ones when `isa` cannot run here).
    bool any_within(const Point3 &c, float R2, Isa isa) const;

    std::size_t size() const { return size_; }

private:
    friend struct PointIndexBuilder;
    friend struct PointIndexQuery;

    // The boxes of eight nodes side by side, lane by lane: lo x, y, z, then hi x, y, z.
    static constexpr std::size_t group_floats = 48;

    std::size_t size_ = 0;
    // Buckets of `stride` slots, x lane then y lane then z lane; slots beyond a bucket's points
    // hold +infinity.
    AlignedLane buckets_;
    std::size_t stride_ = 0;
    // The groups of boxes: group 0 holds the root's children (1, 2, 4 or 8 of them: `top` is
    // their mask), group g >= 1 a node's eight children, and a child c of group g >= 1 is group
    // 8g + c + step_, or bucket 8g + c - leaf_base_ when g >= first_leaf_parent_ (the child c of
    // group 0 is group 1 + c, or bucket c when group 0 is a leaf parent).
    AlignedLane boxes_;
    unsigned top_ = 0;
    std::ptrdiff_t step_ = 0;
    std::size_t first_leaf_parent_ = 0;
    std::size_t leaf_base_ = 0;

    using Query = bool (*)(const PointIndex &, const Point3 &, float);
    Query query_;
};

}  // namespace brisel

// The serialized forms of the library's structures: sphere sets (struct `Helper`), point trees
// (`CaptData`), point clouds (`Pointcloud`) and scenes (`ColliderHelper`), on the same writer and
// decoder as the shape records (serde.hpp).
//
// These states come from user bytes. A reader refuses, with a decoding error, anything the queries
// could not use safely (lanes of different lengths, a length beyond the lanes, tree arrays that
// disagree, offsets out of order or beyond the lanes, fewer than eight lanes, non-finite cloud
// points) and repairs what it can without losing data (sphere lanes padded to a multiple of 16,
// slots past `len` made spare). Every buffer is sized by data actually present.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include <brisel/capt.hpp>
#include <brisel/collider.hpp>
#include <brisel/pointcloud.hpp>
#include <brisel/serde.hpp>
#include <brisel/soa.hpp>

namespace brisel {

// ---- field lists of the structures ------------------------------------------------------------

// A point cloud, a tree's box and a scene are records of their own. A sphere set and a point tree
// keep their arrays otherwise than their forms hold them, so each has a form of its own: views of
// the structure's arrays when it is written (`Viewed`), arrays that a state is read into
// (`Owned`; a tree's afforded lanes straight into the aligned storage the tree keeps).
struct Viewed {
    template <class T>
    using Array = std::span<const T>;
    using Lane = std::span<const float>;
};
struct Owned {
    template <class T>
    using Array = std::vector<T>;
    using Lane = AlignedLane;
};
template <class H, class T>
using ArrayOf = typename H::template Array<T>;

// A sphere set's form: its four lanes, spare slots included, and its length.
template <class H>
struct HelperData {
    ArrayOf<H, float> x, y, z, r;
    std::uint64_t len = 0;
};

template <class H>
inline constexpr auto record_fields<HelperData<H>> = pickle::Fields{"Helper",
                                                                    pickle::field("x", &HelperData<H>::x),
                                                                    pickle::field("y", &HelperData<H>::y),
                                                                    pickle::field("z", &HelperData<H>::z),
                                                                    pickle::field("r", &HelperData<H>::r),
                                                                    pickle::field("len", &HelperData<H>::len)};

// A point tree's form: its arrays and the x, y and z lanes of its afforded points.
template <class H>
struct CaptData {
    ArrayOf<H, float> tests;
    ArrayOf<H, Aabb> aabbs;
    ArrayOf<H, std::uint32_t> starts;
    ArrayOf<H, typename H::Lane> afforded;
    float r_point = 0.0f;
    std::uint32_t lanes_log2 = 0;
};

template <class H>
inline constexpr auto record_fields<CaptData<H>> =
    pickle::Fields{"CaptData",
                   pickle::field("tests", &CaptData<H>::tests),
                   pickle::field("aabbs", &CaptData<H>::aabbs),
                   pickle::field("starts", &CaptData<H>::starts),
                   pickle::field("afforded", &CaptData<H>::afforded),
                   pickle::field("r_point", &CaptData<H>::r_point),
                   pickle::field("lanes_log2", &CaptData<H>::lanes_log2)};

// A leaf's box; its corners are lists of exactly three floats.
template <>
inline constexpr auto record_fields<Aabb> =
    pickle::Fields{"AabbData", pickle::field("lo", &Aabb::lo), pickle::field("hi", &Aabb::hi)};

// A map without "inverse_transform" reads as a cloud without one.
template <>
inline constexpr auto record_fields<Pointcloud> =
    pickle::Fields{"Pointcloud",
                   pickle::field("tree", &Pointcloud::tree),
                   pickle::field("spheres", &Pointcloud::spheres),
                   pickle::field("point_radius", &Pointcloud::point_radius),
                   pickle::field("r_range", &Pointcloud::r_range),
                   pickle::optional_field("inverse_transform", &Pointcloud::inverse_transform)};

// A scene's collections, in declared order, under their kind names.
template <class PCL>
inline constexpr auto record_fields<Collider<PCL>> = []<std::size_t... K>(std::index_sequence<K...>) {
    return pickle::Fields{"ColliderHelper",
                          pickle::field(kind_name(order::declared[K]), std::get<K>(Collider<PCL>::members()))...};
}(std::make_index_sequence<KIND_COUNT>{});

// ---- writing and reading ----------------------------------------------------------------------

void write(pickle::Writer &w, const SpheresSoA &s);
void write(pickle::Writer &w, const Capt &t);
void write(pickle::Writer &w, const Pointcloud &c);
// Items only: bounds, the kind mask and the scene sphere are rebuilt when read. A scene that holds
// no point clouds (a swept scene) has the same form, with an empty "pointclouds" list, and reads
// back as a scene that can hold them.
void write(pickle::Writer &w, const Collider<Pointcloud> &c);
void write(pickle::Writer &w, const Collider<NoPcl> &c);

void read(pickle::Decoder &d, pickle::Node n, SpheresSoA &out);
void read(pickle::Decoder &d, pickle::Node n, Capt &out);
void read(pickle::Decoder &d, pickle::Node n, Pointcloud &out);
void read(pickle::Decoder &d, pickle::Node n, Collider<Pointcloud> &out);

// A cloud's state is read into its parts first, and the cloud is made whole (its index built) once
// the parsed state is gone, so that the two are never held at once.
template <>
std::expected<Pointcloud, pickle::Error> from_state<Pointcloud>(pickle::ByteView state);

}  // namespace brisel

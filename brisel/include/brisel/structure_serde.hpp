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

#include <brisel/capt.hpp>
#include <brisel/collider.hpp>
#include <brisel/pointcloud.hpp>
#include <brisel/serde.hpp>
#include <brisel/soa.hpp>

namespace brisel {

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
// A map without "inverse_transform" reads as a cloud without one.
void read(pickle::Decoder &d, pickle::Node n, Pointcloud &out);
void read(pickle::Decoder &d, pickle::Node n, Collider<Pointcloud> &out);

}  // namespace brisel

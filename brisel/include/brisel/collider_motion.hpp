// The motions of a whole scene, in place: every item moved by its own record's rule (motion.hpp; a
// bare point as a point, a cloud by its placement), and the scene's bookkeeping kept valid so that
// the queries' bound tests never reject an item they should test.
//
// After every motion each stored bound is its moved item's own, bit for bit: moved with the item
// where that gives the same bits, else made anew from the moved item, since a motion can change
// more of a bound than its centre (it re-derives z_aligned). A rigid motion (a translation, a
// matrix or quaternion that keeps lengths) then moves the scene sphere's centre, keeps its radius
// and grows it only where a bound is left out (hold_bounds); the loose flag is found again over the
// moved items, whose z_aligned, rdv and axis_aligned the motion may have re-derived (a translation
// re-derives none of them, so where no item was loose it asks only whether the moved bounds are
// finite, as the hold pass finds). Only the collections whose kind bit is set are visited. A
// quaternion turns the sphere set by its matrix, as the set's own rotation does.
//
// Scaling, and a matrix or quaternion that stretches some length (beyond the rounding of a
// rotation), rebuild the scene sphere from the bounds, as reading a scene does. Scaling leaves bare
// points and clouds where they are.
#pragma once

#include <brisel/collider.hpp>
#include <brisel/math.hpp>
#include <brisel/transforms.hpp>
#include <brisel/pointcloud.hpp>

namespace brisel {

void scale(Collider<Pointcloud> &scene, float f);
void translate(Collider<Pointcloud> &scene, Vec3 t);
void rotate_mat(Collider<Pointcloud> &scene, const Mat3 &m);
void rotate_quat(Collider<Pointcloud> &scene, const Quat &q);
void transform(Collider<Pointcloud> &scene, const Affine3 &a);

// Whether a linear map keeps every length within the rounding of single precision (its largest
// stretch at most 1 + 1e-6, contractions included), so that bounds moved with their items still
// enclose them.
bool keeps_lengths(const Mat3 &m);
// The same for a quaternion's rotation of a point: its squared length within 1e-6 of 1.
bool keeps_lengths(const Quat &q);

}  // namespace brisel

// What the four curve classes share: the state of a curve record, the comparison's other operand,
// and the ClassSpec every curve class starts from, with every member they have in common. Each class's
// file adds its constructor, its text and its own members (split, segments).
//
// The members name the curve library's operations directly: its member functions through
// method_of, its provided operations as the function templates they are.
#pragma once

#include <cstddef>
#include <format>
#include <span>
#include <string>
#include <vector>

#include <brisel/cuboid.hpp>
#include <wendle/control_points.hpp>
#include <wendle/curve.hpp>
#include <wendle/serde.hpp>

#include "brisel_wrappers/classes.hpp"
#include "frame/klass.hpp"
#include "frame/pickle_state.hpp"
#include "frame/sequence.hpp"
#include "frame/text.hpp"
#include "glam_wrappers/convert.hpp"
#include "wendle_wrappers/classes.hpp"

namespace verodavi::curve {

using linal::Vec3;

// ---- state ---------------------------------------------------------------------------------------

// By wendle's serde.
template <class T>
constexpr auto decode = &decode_record<&wendle::from_state<T>>;
template <class T>
constexpr auto getnewargs = &record_getnewargs<T, &wendle::to_state<T>>;

// ---- members -------------------------------------------------------------------------------------

// The box of the stored points as a world-aligned Cuboid.
template <class C>
brisel::Cuboid aabb(const C &c) {
    const auto [lo, hi] = wendle::bounds(c);
    return brisel::Cuboid::from_aabb(lo, hi);
}

// The other operand of abs_diff_eq: the stored points of an object of the receiver's own class,
// else the `points` attribute of any object read as a list of 3-vectors (narrowed). A Bezier
// curve needs exactly its own number of points.
template <class C>
struct OtherPoints {
    const C *exact = nullptr;  // an object of C's class, held by the call
    std::vector<Vec3> read;

    std::span<const Vec3> get() const noexcept { return exact ? std::span<const Vec3>(exact->points) : read; }
};

// The stored points, copied for a new list of Vec3.
template <class C>
auto control_points(const C &c) {
    return wendle::copied(c.points);
}

// How many points every curve of type C has; 0 for any number.
template <class C>
inline constexpr std::size_t fixed_points = 0;
template <std::size_t N>
inline constexpr std::size_t fixed_points<wendle::bezier::Bezier<N>> = N;

inline Interned name_points{"points"};

}  // namespace verodavi::curve

namespace verodavi {

template <class C>
struct Arg<curve::OtherPoints<C>> {
    static curve::OtherPoints<C> convert(PyObject *o) {
        if (is_exactly<C>(o)) return {&value_of<C>(o), {}};
        curve::OtherPoints<C> out{nullptr, attribute<std::vector<linal::Vec3>>(o, curve::name_points)};
        constexpr std::size_t fixed = curve::fixed_points<C>;
        if (fixed != 0 && out.read.size() != fixed)
            raise(PyExc_ValueError, std::format("{} requires exactly {} control points", class_name<C>(), fixed));
        return out;
    }
};

}  // namespace verodavi

namespace verodavi::curve {

template <class C>
bool abs_diff_eq(const C &c, const OtherPoints<C> &rhs, float max_abs_diff) {
    return wendle::abs_diff_eq(c.points, rhs.get(), max_abs_diff);
}

// ---- the class -----------------------------------------------------------------------------------

// The ClassSpec of the curve class over C: every member the four classes share.
template <class C, std::string (*Text)(const C &)>
ClassSpec spec(const char *doc) {
    using R = RowsOf<C>;
    ClassSpec s = value_class<C>(doc);
    s.with_fields({"points"});
    const MethodRow methods[] = {
        // Evaluation.
        R::template method<"point($self, t)", method_of<&C::point>>(),
        R::template method<"point_clamped($self, t)", &wendle::point_clamped<C>>(),
        R::template method<"velocity($self, t)", method_of<&C::velocity>>(),
        R::template method<"acceleration($self, t)", method_of<&C::acceleration>>(),
        R::template method<"tangent($self, t)", &wendle::tangent<C>>(),
        R::template method<"normal($self, t)", &wendle::normal<C>>(),
        R::template method<"binormal($self, t)", &wendle::binormal<C>>(),
        R::template method<"curvature($self, t)", &wendle::curvature<C>>(),
        // Measurement.
        R::template method<"length($self)", method_of<&C::length>>(),
        R::template method<"arc_length_to($self, t)", method_of<&C::arc_length_to>>(),
        R::template method<"t_at_distance($self, s)", &wendle::t_at_distance<C>>(),
        R::template method<"point_at_distance($self, s)", &wendle::point_at_distance<C>>(),
        R::template method<"nearest($self, query)", method_of<&C::nearest>>(),
        R::template method<"distance($self, query)", &wendle::distance<C>>(),
        R::template method<"distance_sq($self, query)", &wendle::distance_sq<C>>(),
        R::template method<"endpoints($self)", &wendle::endpoints<C>>(),
        R::template method<"control_points($self)", &control_points<C>>(),
        R::template method<"domain($self)", &wendle::domain<C>>(),
        // Editing.
        R::template method<"subcurve($self, t0, t1)", method_of<&C::subcurve>>(),
        R::template method<"split_at($self, t)", &wendle::split_at<C>>(),
        R::template method<"truncate_start($self, t0)", &wendle::truncate_start<C>>(),
        R::template method<"truncate_end($self, t1)", &wendle::truncate_end<C>>(),
        R::template method<"reversed($self)", method_of<&C::reversed>>(),
        // Bounds, motions, comparison.
        R::template method<"aabb($self)", &aabb<C>>(),
        R::template method<"scaled($self, factor)", &wendle::scaled<C>>(),
        R::template method<"translated($self, offset)", &wendle::translated<C>>(),
        R::template method<"rotated_mat($self, mat)", &wendle::rotated_mat<C>>(),
        R::template method<"rotated_quat($self, quat)", &wendle::rotated_quat<C>>(),
        R::template method<"transformed($self, mat)", &wendle::transformed<C>>(),
        R::template method<"abs_diff_eq($self, rhs, max_abs_diff)", &abs_diff_eq<C>>(),
        R::template method<"__getnewargs_ex__($self)", getnewargs<C>>(),
    };
    const PropertyRow properties[] = {property<"points", &control_points<C>>()};
    const SlotRow slots[] = {slot<Py_tp_repr, &repr_slot<C, Text>>()};
    s.add(methods).add(properties).add(slots);
    return s;
}

}  // namespace verodavi::curve

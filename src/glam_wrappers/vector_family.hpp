// The vector method family shared by Vec2, Vec3 and Vec4: one table of rows, instantiated per class.
// The formulas live in linal; a row binds a method name and text signature to one of them. Rows that
// only some classes have are chosen by the component count.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include <linal/vec.hpp>

#include "frame/klass.hpp"
#include "glam_wrappers/convert.hpp"

namespace verodavi::family {

// The component type is fixed at double for every row here (rows() also sets T to double), so each
// row binds a linal template instantiated at <double, N>.
template <std::size_t N>
using DVec = linal::Vector<double, N>;

// A copy with component I replaced: linal has no such function.
template <std::size_t N, std::size_t I>
DVec<N> with(const DVec<N> &v, double c) {
    // The argument is taken by const reference and copied, so the receiver is never changed:
    // with_x(5) on (1, 2, 3) returns (5, 2, 3) and the receiver stays (1, 2, 3).
    DVec<N> out = v;
    out[I] = c;
    return out;
}

// The rows of class `Cls` with N components.
template <FixedString Cls, std::size_t N>
std::vector<MethodRow> rows() {
    using T = double;
    // These rows go to every class, whatever N is. Each row pairs a Python name and text signature
    // with one function, and the rows that depend on N are appended after this list.
    std::vector<MethodRow> r = {
        // component-wise functions
        method<Cls, "abs($self)", &linal::abs<T, N>>(),
        method<Cls, "signum($self)", &linal::signum<T, N>>(),
        method<Cls, "floor($self)", &linal::floor<T, N>>(),
        method<Cls, "ceil($self)", &linal::ceil<T, N>>(),
        method<Cls, "trunc($self)", &linal::trunc<T, N>>(),
        method<Cls, "round($self)", &linal::round<T, N>>(),
        method<Cls, "fract($self)", &linal::fract<T, N>>(),
        method<Cls, "fract_gl($self)", &linal::fract_gl<T, N>>(),
        method<Cls, "exp($self)", &linal::exp<T, N>>(),
        method<Cls, "exp2($self)", &linal::exp2<T, N>>(),
        method<Cls, "ln($self)", &linal::ln<T, N>>(),
        method<Cls, "log2($self)", &linal::log2<T, N>>(),
        method<Cls, "sqrt($self)", &linal::sqrt<T, N>>(),
        method<Cls, "sin($self)", &linal::sin<T, N>>(),
        method<Cls, "cos($self)", &linal::cos<T, N>>(),
        method<Cls, "recip($self)", &linal::recip<T, N>>(),
        method<Cls, "saturate($self)", &linal::saturate<T, N>>(),
        method<Cls, "sin_cos($self)", &linal::sin_cos<T, N>>(),
        method<Cls, "powf($self, n)", &linal::powf<T, N>>(),
        method<Cls, "copysign($self, rhs)", &linal::copysign<T, N>>(),
        method<Cls, "step($self, rhs)", &linal::step<T, N>>(),
        method<Cls, "min($self, rhs)", &linal::min<T, N>>(),
        method<Cls, "max($self, rhs)", &linal::max<T, N>>(),
        method<Cls, "clamp($self, min, max)", &linal::clamp<T, N>>(),
        method<Cls, "div_euclid($self, rhs)", &linal::div_euclid<T, N>>(),
        method<Cls, "rem_euclid($self, rhs)", &linal::rem_euclid<T, N>>(),
        method<Cls, "mul_add($self, a, b)", &linal::mul_add<T, N>>(),
        method<Cls, "with_x($self, x)", &with<N, 0>>(),
        method<Cls, "with_y($self, y)", &with<N, 1>>(),
        static_method<Cls, "splat(v)", &DVec<N>::splat>(),
        // products, lengths and distances
        method<Cls, "dot($self, rhs)", &linal::dot<T, N>>(),
        method<Cls, "length($self)", &linal::length<T, N>>(),
        method<Cls, "length_squared($self)", &linal::length_squared<T, N>>(),
        method<Cls, "length_recip($self)", &linal::length_recip<T, N>>(),
        method<Cls, "distance($self, rhs)", &linal::distance<T, N>>(),
        method<Cls, "distance_squared($self, rhs)", &linal::distance_squared<T, N>>(),
        method<Cls, "element_sum($self)", &linal::element_sum<T, N>>(),
        method<Cls, "element_product($self)", &linal::element_product<T, N>>(),
        method<Cls, "min_element($self)", &linal::min_element<T, N>>(),
        method<Cls, "max_element($self)", &linal::max_element<T, N>>(),
        method<Cls, "min_position($self)", &linal::min_position<T, N>>(),
        method<Cls, "max_position($self)", &linal::max_position<T, N>>(),
        // normalisation and length clamps
        method<Cls, "normalize($self)", &linal::normalize<T, N>>(),
        method<Cls, "try_normalize($self)", &linal::try_normalize<T, N>>(),
        method<Cls, "normalize_or($self, fallback)", &linal::normalize_or<T, N>>(),
        method<Cls, "normalize_or_zero($self)", &linal::normalize_or_zero<T, N>>(),
        method<Cls, "normalize_and_length($self)", &linal::normalize_and_length<T, N>>(),
        method<Cls, "is_normalized($self)", &linal::is_normalized<T, N>>(),
        method<Cls, "clamp_length($self, min, max)", &linal::clamp_length<T, N>>(),
        method<Cls, "clamp_length_max($self, max)", &linal::clamp_length_max<T, N>>(),
        method<Cls, "clamp_length_min($self, min)", &linal::clamp_length_min<T, N>>(),
        // interpolation, projection and optics
        method<Cls, "lerp($self, rhs, s)", &linal::lerp<T, N>>(),
        method<Cls, "midpoint($self, rhs)", &linal::midpoint<T, N>>(),
        method<Cls, "move_towards($self, rhs, d)", &linal::move_towards<T, N>>(),
        method<Cls, "project_onto($self, rhs)", &linal::project_onto<T, N>>(),
        method<Cls, "reject_from($self, rhs)", &linal::reject_from<T, N>>(),
        method<Cls, "project_onto_normalized($self, rhs)", &linal::project_onto_normalized<T, N>>(),
        method<Cls, "reject_from_normalized($self, rhs)", &linal::reject_from_normalized<T, N>>(),
        method<Cls, "reflect($self, normal)", &linal::reflect<T, N>>(),
        method<Cls, "refract($self, normal, eta)", &linal::refract<T, N>>(),
        // tests
        method<Cls, "is_finite($self)", &linal::is_finite<T, N>>(),
        method<Cls, "is_nan($self)", &linal::is_nan<T, N>>(),
        method<Cls, "abs_diff_eq($self, rhs, max_abs_diff)", &linal::abs_diff_eq<T, N>>(),
    };
    // with_z exists only where there is a z component (Vec3 and Vec4), and with_w only on Vec4, so
    // each class gets one with_ method per component it has.
    if constexpr (N >= 3) r.push_back(method<Cls, "with_z($self, z)", &with<N, 2>>());
    // Only Vec4 has a w component, so only Vec4 gets with_w.
    if constexpr (N == 4) r.push_back(method<Cls, "with_w($self, w)", &with<N, 3>>());
    // Dimension changes: Vec2 and Vec3 extend by one component; Vec3 and Vec4 drop their last.
    if constexpr (N == 2) r.push_back(method<Cls, "extend($self, z)", &linal::extend<T, N>>());
    // Both extend rows bind the same linal::extend<T, N>. Only the parameter name in the signature
    // differs, naming the component that is added: Vec2 gains z and Vec3 gains w. Vec4 gets no
    // extend row.
    if constexpr (N == 3) r.push_back(method<Cls, "extend($self, w)", &linal::extend<T, N>>());
    // truncate drops the last component: Vec3 becomes 2 components and Vec4 becomes 3. Vec2 has no
    // truncate row.
    if constexpr (N >= 3) r.push_back(method<Cls, "truncate($self)", &linal::truncate<T, N>>());
    // Only Vec3 gets these two rows.
    if constexpr (N == 3) {
        // cross is instantiated on the component type alone, not on N, because it is the
        // 3-component product only.
        r.push_back(method<Cls, "cross($self, rhs)", &linal::cross<T>>());
        // angle_between is also bound only for Vec3, under this N == 3 branch.
        r.push_back(method<Cls, "angle_between($self, rhs)", &linal::angle_between<T, N>>());
    }
    // The vector is returned by value, and spec() adds it with s.add(family::rows<name, N>()).
    return r;
}

}  // namespace verodavi::family

// The curve classes: the value type each class's objects hold and the class's name (its ClassOf).
// Each class's own .cpp defines its LazyClass; src/module.cpp adds them to the module in its order.
#pragma once

#include <wendle/bezier.hpp>
#include <wendle/curve.hpp>
#include <wendle/polyline.hpp>
#include <wendle/spline.hpp>

#include "frame/klass.hpp"

namespace verodavi {

// One wendle record each.
template <>
struct ClassOf<wendle::Interval> {
    static constexpr FixedString name = "Interval";
    static LazyClass cls;
};
template <>
struct ClassOf<wendle::Nearest> {
    static constexpr FixedString name = "Nearest";
    static LazyClass cls;
};
template <>
struct ClassOf<wendle::bezier::Bezier<3>> {
    static constexpr FixedString name = "QuadraticBezier";
    static LazyClass cls;
};
template <>
struct ClassOf<wendle::bezier::Bezier<4>> {
    static constexpr FixedString name = "CubicBezier";
    static LazyClass cls;
};
template <>
struct ClassOf<wendle::polyline::Polyline> {
    static constexpr FixedString name = "Polyline";
    static LazyClass cls;
};
template <>
struct ClassOf<wendle::spline::Spline> {
    static constexpr FixedString name = "Spline";
    static LazyClass cls;
};

}  // namespace verodavi

// Polyline and Spline: one record layout (a list of points), so one constructor rule and one text,
// each class naming itself.
#pragma once

#include <optional>
#include <vector>

#include "wendle_wrappers/curve.hpp"

namespace verodavi::point_list {

using linal::Vec3;

template <class C>
constexpr auto signature = RowsOf<C>::template signature<"(points=None, *, __pickle_state__=None)">;

// The state wins; no points (or None) is the empty curve.
template <class C>
C make(std::optional<std::vector<Vec3>> points, std::optional<StateBytes> state) {
    if (state) return curve::decode<C>(*state);
    C c;
    if (points) c.points = std::move(*points);
    return c;
}

// The number of points, never the coordinates.
template <class C>
std::string text(const C &c) {
    return text_of(ClassOf<C>::name.data, "(points=", c.points.size(), ")");
}

template <class C>
ClassSpec spec() {
    ClassSpec s = curve::spec<C, &text<C>>(doc<signature<C>>());
    s.add(RowsOf<C>::template constructor<signature<C>, &make<C>>());
    return s;
}

}  // namespace verodavi::point_list

// Line and Ray: one record layout (origin, dir), so one constructor, one pair of properties and
// one text form, each class naming itself.
#pragma once

#include <optional>

#include "brisel_wrappers/shape.hpp"

namespace verodavi::line_kinds {

using linal::Vec3;

template <class L>
constexpr auto signature = RowsOf<L>::template signature<"(origin=None, dir=None, *, __pickle_state__=None)">;

template <class L>
L make(std::optional<Vec3> origin, std::optional<Vec3> dir, std::optional<StateBytes> state) {
    if (state) return shape::decode<L>(*state);
    require<signature<L>>(origin, dir);
    return {*origin, *dir};
}

template <class L>
std::string text(const L &l) {
    return text_of(ClassOf<L>::name.data, "(origin: ", l.origin, ", dir: ", l.dir, ")");
}

template <class L>
ClassSpec spec() {
    ClassSpec s = shape::spec<L, &text<L>>(doc<signature<L>>(), {"origin", "dir"});
    const PropertyRow properties[] = {
        property<"origin", &member<&L::origin>>(),
        property<"dir", &member<&L::dir>>(),
    };
    s.add(properties).add(RowsOf<L>::template constructor<signature<L>, &make<L>>());
    return s;
}

}  // namespace verodavi::line_kinds

// Line and Ray: one record layout (origin, dir), so one constructor, one pair of properties and
// one text form, each class naming itself.
#pragma once

#include <optional>

#include "brisel_wrappers/shape.hpp"

namespace verodavi::line_kinds {

using linal::Vec3;

template <class L>
struct Names;

template <class L>
L make(std::optional<Vec3> origin, std::optional<Vec3> dir, std::optional<StateBytes> state) {
    if (state) return shape::decode<L>(*state);
    if (!origin || !dir) raise(PyExc_ValueError, Names<L>::missing);
    return {*origin, *dir};
}

template <class L>
std::string text(const L &l) {
    return text_of(Names<L>::name.data, "(origin: ", l.origin, ", dir: ", l.dir, ")");
}

template <class L>
ClassSpec spec() {
    constexpr auto &name = Names<L>::name;
    ClassSpec s = shape::spec<L, name, &text<L>>(doc<Names<L>::signature>(), {"origin", "dir"});
    const PropertyRow properties[] = {
        property<"origin", &member<&L::origin>>(),
        property<"dir", &member<&L::dir>>(),
    };
    s.add(properties).add(Rows<name>::template constructor<Names<L>::signature, &make<L>>());
    return s;
}

}  // namespace verodavi::line_kinds

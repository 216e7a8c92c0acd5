// The SphereCollection parameter kind, for the classes that take a collection (abs_diff_eq, the
// Collider's reader).
#pragma once

#include "brisel_wrappers/classes.hpp"

namespace verodavi {

// An object of the class gives a copy of its set, taken under a shared borrow; anything else
// raises TypeError "'{}' object is not an instance of 'SphereCollection'".
template <>
struct Arg<brisel::SpheresSoA> {
    static brisel::SpheresSoA convert(PyObject *o);
};

}  // namespace verodavi

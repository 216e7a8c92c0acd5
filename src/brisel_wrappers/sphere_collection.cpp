// SphereCollection: a growable set of spheres in lanes of x, y, z and r, tested against a query
// sphere eight slots at a time. One of the two mutable classes: push and clear take the exclusive
// borrow, everything else a shared one, each before its argument converts.
#include <algorithm>
#include <format>
#include <optional>
#include <vector>

#include <brisel/soa.hpp>
#include <brisel/sphere.hpp>
#include <brisel/structure_serde.hpp>

#include "brisel_wrappers/classes.hpp"
#include "brisel_wrappers/convert.hpp"
#include "brisel_wrappers/sphere_collection.hpp"
#include "brisel_wrappers/shape.hpp"
#include "frame/sequence.hpp"

namespace verodavi {

using brisel::Sphere;
using brisel::SpheresSoA;

// Another collection given as an argument: a copy of its set, taken under a shared borrow.
SpheresSoA Arg<SpheresSoA>::convert(PyObject *o) {
    if (!is_exactly<SpheresSoA>(o)) raise_not_instance(o, ClassOf<SpheresSoA>::name.view());
    return *SharedBorrow<SpheresSoA>(o);
}

namespace {

using Self = Shared<SpheresSoA>;

SpheresSoA make(std::optional<StateBytes> state) { return state ? shape::decode<SpheresSoA>(*state) : SpheresSoA{}; }

// The reservation is only address space until pushes use it, and the storage grows geometrically
// past it, so an absurd request is held to 2^24 spheres (256 MiB) rather than refused.
SpheresSoA with_capacity(std::size_t cap) {
    return SpheresSoA::with_capacity(std::min<std::size_t>(cap, std::size_t{1} << 24));
}

SpheresSoA from_slice(std::vector<Sphere> spheres) { return SpheresSoA::from_spheres(spheres); }

std::size_t len(Self self) { return self->len(); }
Py_ssize_t length(PyObject *self) { return static_cast<Py_ssize_t>((*SharedBorrow<SpheresSoA>(self)).len()); }
bool is_empty(Self self) { return self->empty(); }

void push(Exclusive<SpheresSoA> self, Sphere sphere) { self->push(sphere); }
void clear(Exclusive<SpheresSoA> self) { self->clear(); }

PyObject *out_of_range() {
    PyErr_SetString(PyExc_IndexError, "SphereCollection index out of range");
    return nullptr;
}

PyObject *get(Self self, std::size_t index) {
    if (index >= self->len()) return out_of_range();
    return to_python(self->sphere(index));
}

// c[index]: a negative index counts from the end.
PyObject *item(Self self, Py_ssize_t index) {
    const auto n = static_cast<Py_ssize_t>(self->len());
    if (index < 0) index += n;
    if (index < 0 || index >= n) return out_of_range();
    return to_python(self->sphere(static_cast<std::size_t>(index)));
}

bool any_collides_sphere(Self self, const Sphere *sphere) {
    return !self->empty() && self->any_collides_sphere_f32x8(*sphere);
}

bool abs_diff_eq(Self self, SpheresSoA rhs, float max_abs_diff) { return self->abs_diff_eq(rhs, max_abs_diff); }

PyObject *getnewargs(Self self) { return shape::getnewargs<SpheresSoA>(*self); }

PyObject *repr(PyObject *self) {
    return to_python(std::format("SphereCollection(len={})", (*SharedBorrow<SpheresSoA>(self)).len()));
}

ClassSpec sphere_collection_spec() {
    using R = RowsOf<SpheresSoA>;
    constexpr auto signature = R::signature<"(*, __pickle_state__=None)">;
    ClassSpec s = value_class<SpheresSoA>(doc<signature>());
    s.with_fields({});
    const MethodRow methods[] = {
        R::static_method<"with_capacity(cap)", &with_capacity>(),
        R::static_method<"from_slice(spheres)", &from_slice>(),
        R::method<"len($self)", &len>(),
        R::method<"is_empty($self)", &is_empty>(),
        R::method<"push($self, sphere)", &push>(),
        R::method<"clear($self)", &clear>(),
        R::method<"get($self, index)", &get>(),
        R::method<"any_collides_sphere($self, sphere)", &any_collides_sphere>(),
        R::method<"abs_diff_eq($self, rhs, max_abs_diff)", &abs_diff_eq>(),
        R::method<"__getnewargs_ex__($self)", &getnewargs>(),
    };
    s.add(methods);
    s.add(R::constructor<signature, &make>());
    s.add(item_access<&item, "index">());
    const SlotRow slots[] = {
        slot<Py_sq_length, &length>(),
        slot<Py_mp_length, &length>(),
        slot<Py_tp_repr, &repr>(),
    };
    s.add(slots);
    return s;
}

}  // namespace

constinit LazyClass ClassOf<SpheresSoA>::cls{&sphere_collection_spec};

}  // namespace verodavi

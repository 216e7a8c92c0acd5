#include "brisel_wrappers/any_shape.hpp"

#include <optional>

namespace verodavi {

namespace {

template <class R>
Held<R> hold(const R &r) noexcept {
    if constexpr (std::is_trivially_copyable_v<R>) return r;
    else return &r;
}

// A reader's failure is dropped (unless it is not an Exception: KeyboardInterrupt goes on). An
// object of another kind usually lacks the reader's attributes: that failure raises nothing.
template <class R>
bool read(PyObject *o, AnyShape &out) {
    try {
        const std::optional<R> r = try_read<R>(o);
        if (!r) return false;
        out = *r;
        return true;
    } catch (const PyError &) {
        discard_error();
        return false;
    }
}

}  // namespace

bool try_read_shape(PyObject *o, AnyShape &out) {
    return read<brisel::Sphere>(o, out) || read<brisel::Capsule>(o, out) || read<brisel::Cuboid>(o, out) ||
           read<brisel::Cylinder>(o, out);
}

// The shape classes and the variant classes are final and unrelated, so testing the shape classes
// first answers as testing for Shape first would.
bool try_any_shape(PyObject *o, AnyShape &out) {
    const auto take = [&]<class R>(const R &record) { out.emplace<Held<R>>(hold(record)); };
    return visit_shape_object(o, take) || try_read_shape(o, out);
}

AnyShape Arg<AnyShape>::convert(PyObject *o) {
    AnyShape out;
    if (try_any_shape(o, out)) return out;
    raise(PyExc_TypeError, "expected a Shape (Sphere, Cuboid, Cylinder, etc.)");
}

}  // namespace verodavi

// The vector classes Vec2, Vec3 and Vec4 from one template: construction, properties, constants,
// operators, comparison, hash, text forms, item access, pickling, the list and NumPy forms and the
// vector method family. What tells the classes apart is their constructor (Constructor<N>) and the
// parameter conversion each class has (convert_vector<N>: Vec2's has no sequence step); everything
// else is shared, with the other math classes too (glue.hpp). Each class's .cpp adds the rows only it
// has and defines its LazyClass.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <linal/vec.hpp>

#include "frame/pickle_state.hpp"
#include "glam_wrappers/convert.hpp"
#include "glam_wrappers/glue.hpp"
#include "glam_wrappers/vector_family.hpp"

namespace verodavi::vector {

template <std::size_t N>
using DVec = linal::Vector<double, N>;

// ---- construction --------------------------------------------------------------------------------

using Opt = std::optional<double>;

// The fields were converted (and must be valid) even when a state replaces them. Each field is read
// where it is (no array of optionals: one would be written and read back through memory).
template <std::size_t N, class... Fields>
DVec<N> build(const std::optional<StateBytes> &state, Fields... fields) {
    if (state) {
        Flat<DVec<N>> c;
        decode_math_state(*state, c);
        return from_flat<DVec<N>>(c);
    }
    return from_flat<DVec<N>>(Flat<DVec<N>>{fields.value_or(0.0)...});
}

inline DVec<2> new2(Opt x, Opt y, std::optional<StateBytes> state) { return build<2>(state, x, y); }
inline DVec<3> new3(Opt x, Opt y, Opt z, std::optional<StateBytes> state) { return build<3>(state, x, y, z); }
inline DVec<4> new4(Opt x, Opt y, Opt z, Opt w, std::optional<StateBytes> state) { return build<4>(state, x, y, z, w); }

// The class's constructor: its signature and its body.
template <std::size_t N>
struct Constructor {
    using R = RowsOf<DVec<N>>;
    static constexpr auto signature = [] {
        if constexpr (N == 2) return R::template signature<"(x=0.0, y=0.0, *, __pickle_state__=None)">;
        else if constexpr (N == 3) return R::template signature<"(x=0.0, y=0.0, z=0.0, *, __pickle_state__=None)">;
        else return R::template signature<"(x=0.0, y=0.0, z=0.0, w=0.0, *, __pickle_state__=None)">;
    }();
    static constexpr auto body = [] {
        if constexpr (N == 2) return &new2;
        else if constexpr (N == 3) return &new3;
        else return &new4;
    }();
};

// ---- constants -----------------------------------------------------------------------------------

constexpr std::uint64_t P0 = 0, P1 = 0x3FF0000000000000, N1 = 0xBFF0000000000000, PINF = 0x7FF0000000000000,
                        NINF = 0xFFF0000000000000, QNAN = 0x7FF8000000000000;

template <std::size_t N, std::uint64_t Bits>
DVec<N> splat_bits() {
    return DVec<N>::splat(std::bit_cast<double>(Bits));
}

// Zero but for component I, which holds Bits.
template <std::size_t N, std::size_t I, std::uint64_t Bits>
DVec<N> axis() {
    DVec<N> v{};
    v[I] = std::bit_cast<double>(Bits);
    return v;
}

// ZERO, ONE, NEG_ONE, the unit axes, their negatives, INFINITY, NEG_INFINITY, NAN, in this order.
template <std::size_t N>
std::vector<ClassAttrRow> constants() {
    std::vector<ClassAttrRow> r = {
        class_attr<"ZERO", &splat_bits<N, P0>>(),    class_attr<"ONE", &splat_bits<N, P1>>(),
        class_attr<"NEG_ONE", &splat_bits<N, N1>>(), class_attr<"X", &axis<N, 0, P1>>(),
        class_attr<"Y", &axis<N, 1, P1>>(),
    };
    if constexpr (N >= 3) r.push_back(class_attr<"Z", &axis<N, 2, P1>>());
    if constexpr (N == 4) r.push_back(class_attr<"W", &axis<N, 3, P1>>());
    r.push_back(class_attr<"NEG_X", &axis<N, 0, N1>>());
    r.push_back(class_attr<"NEG_Y", &axis<N, 1, N1>>());
    if constexpr (N >= 3) r.push_back(class_attr<"NEG_Z", &axis<N, 2, N1>>());
    if constexpr (N == 4) r.push_back(class_attr<"NEG_W", &axis<N, 3, N1>>());
    r.push_back(class_attr<"INFINITY", &splat_bits<N, PINF>>());
    r.push_back(class_attr<"NEG_INFINITY", &splat_bits<N, NINF>>());
    r.push_back(class_attr<"NAN", &splat_bits<N, QNAN>>());
    return r;
}

// ---- operators -----------------------------------------------------------------------------------

// The other operand of a vector operator made a vector: the class's conversion, else a number on
// every component, else TypeError "unsupported operand type for {op}". The failed steps' errors
// are dropped.
template <std::size_t N>
DVec<N> operand(PyObject *o, const char *unsupported) {
    if (is_exactly<DVec<N>>(o)) return value_of<DVec<N>>(o);
    // An exact float or int has neither items nor attributes: skip straight to the number step.
    if (!PyFloat_CheckExact(o) && !PyLong_CheckExact(o)) {
        DVec<N> w;
        if (convert_vector<N>(o, w)) return w;
        discard_error();
    }
    double s;
    if (try_double(o, s)) return DVec<N>::splat(s);
    discard_error();
    raise(PyExc_TypeError, unsupported);
}

// The slot serves both the forward case (a vector on the left) and the reflected one; the operand
// order is kept: 2 - v is (2 - x, 2 - y, ...). Op is linal's component-wise operator on two vectors
// (the parameter's type picks it among the overloads that take a number).
// The operand's vector, with the two common cases (a vector of the class, an exact float) first.
template <std::size_t N>
inline DVec<N> operand_fast(PyTypeObject *cls, PyObject *o, const char *unsupported) {
    if (Py_TYPE(o) == cls) return value_of<DVec<N>>(o);
    if (PyFloat_CheckExact(o)) return DVec<N>::splat(PyFloat_AS_DOUBLE(o));
    return operand<N>(o, unsupported);
}

template <std::size_t N, DVec<N> (*Op)(const DVec<N> &, const DVec<N> &), FixedString Unsupported,
          bool Reflected = true>
PyObject *binary(PyObject *a, PyObject *b) {
    PyTypeObject *cls = ClassOf<DVec<N>>::cls.peek();
    if (Py_TYPE(a) == cls)
        return new_value_of(cls, Op(value_of<DVec<N>>(a), operand_fast<N>(cls, b, Unsupported.data)));
    if (Reflected && Py_TYPE(b) == cls)
        return new_value_of(cls, Op(operand_fast<N>(cls, a, Unsupported.data), value_of<DVec<N>>(b)));
    Py_RETURN_NOTIMPLEMENTED;
}

template <std::size_t N>
PyObject *negative(PyObject *self) {
    return new_value_from<DVec<N>>([&] { return -value_of<DVec<N>>(self); });
}

template <std::size_t N>
PyObject *positive(PyObject *self) {
    return new_value_from<DVec<N>>([&] { return value_of<DVec<N>>(self); });
}

// ---- item access ---------------------------------------------------------------------------------

template <std::size_t N>
PyObject *item(const DVec<N> &v, Py_ssize_t i) {
    if (i < 0) i += static_cast<Py_ssize_t>(N);
    if (i < 0 || i >= static_cast<Py_ssize_t>(N)) return index_error();  // ends every iteration: no unwinding
    return PyFloat_FromDouble(v[static_cast<std::size_t>(i)]);
}

// ---- the class -----------------------------------------------------------------------------------

// The ClassSpec every vector class starts from; the class's .cpp adds the rows only it has.
template <std::size_t N>
ClassSpec spec() {
    constexpr auto &name = ClassOf<DVec<N>>::name;
    using Ctor = Constructor<N>;
    ClassSpec s = value_class<DVec<N>>(doc<Ctor::signature>());
    if constexpr (N == 2) s.with_fields({"x", "y"});
    else if constexpr (N == 3) s.with_fields({"x", "y", "z"});
    else s.with_fields({"x", "y", "z", "w"});

    std::vector<PropertyRow> props = {property<"x", &member<&DVec<N>::x>>(), property<"y", &member<&DVec<N>::y>>()};
    if constexpr (N >= 3) props.push_back(property<"z", &member<&DVec<N>::z>>());
    if constexpr (N == 4) props.push_back(property<"w", &member<&DVec<N>::w>>());

    const MethodRow methods[] = {
        method<name, "__getnewargs_ex__($self)", &getnewargs<DVec<N>>>(),
        method<name, "to_array($self)", &to_list<DVec<N>>>(),
        method<name, "to_list($self)", &to_list<DVec<N>>>(),
        method<name, "to_numpy($self)", &to_numpy_flat<DVec<N>>>(),
        method<name, "__array__($self, dtype=None, copy=None)", &array_flat<DVec<N>>>(),
        static_method<name, "from_array(a)", &from_array<DVec<N>>>(),
        static_method<name, "from_numpy(array)", &from_numpy_flat<DVec<N>>>(),
    };
    const SlotRow slots[] = {
        slot<Py_nb_add, &binary<N, &linal::operator+ <double, N>, "unsupported operand type for +">>(),
        slot<Py_nb_subtract, &binary<N, &linal::operator- <double, N>, "unsupported operand type for -">>(),
        slot<Py_nb_multiply, &binary<N, &linal::operator* <double, N>, "unsupported operand type for *">>(),
        slot<Py_nb_true_divide, &binary<N, &linal::operator/ <double, N>, "unsupported operand type for /">>(),
        slot<Py_nb_remainder, &binary<N, &linal::fmod<double, N>, "unsupported operand type for %", false>>(),
        slot<Py_nb_negative, &negative<N>>(),
        slot<Py_nb_positive, &positive<N>>(),
        slot<Py_tp_richcompare, &richcompare<DVec<N>, &convert_vector<N>>>(),
        slot<Py_tp_hash, &hash<DVec<N>>>(),
        slot<Py_tp_repr, &flat_repr<DVec<N>>>(),
        slot<Py_tp_str, &flat_str<DVec<N>>>(),
    };
    s.add(methods).add(family::rows<name, N>());
    s.add(std::span<const PropertyRow>(props)).add(std::span<const ClassAttrRow>(constants<N>()));
    s.add(slots).add(constructor<name, Ctor::signature, Ctor::body>());
    s.add(item_access<&item<N>>()).add(fixed_length<N>());
    return s;
}

}  // namespace verodavi::vector

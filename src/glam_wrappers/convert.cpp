#include "glam_wrappers/convert.hpp"

#include <array>
#include <bit>

#include "glam_wrappers/exchange.hpp"

namespace verodavi {

namespace {

// Reads n items already held (new references) into out.
bool convert_items(PyObject *const *items, std::span<double> out) {
    for (std::size_t i = 0; i < out.size(); ++i)
        if (!try_double(items[i], out[i])) return false;
    return true;
}

}  // namespace

bool read_sequence(PyObject *o, std::span<double> out) {
    const auto n = static_cast<Py_ssize_t>(out.size());
    if (PyTuple_CheckExact(o)) {
        if (PyTuple_GET_SIZE(o) != n) return false;
        return convert_items(&PyTuple_GET_ITEM(o, 0), out);
    }
    if (PyList_CheckExact(o)) {
        // One consistent snapshot of the items, taken inside the list's critical section; the float
        // conversions (which may run Python code) come after it.
        Ref items[4];
        if (out.size() > std::size(items)) return false;
        bool fits = false;
        Py_BEGIN_CRITICAL_SECTION(o);
        if (PyList_GET_SIZE(o) == n) {
            fits = true;
            for (Py_ssize_t i = 0; i < n; ++i) items[i] = Ref::borrow(PyList_GET_ITEM(o, i));
        }
        Py_END_CRITICAL_SECTION();
        if (!fits) return false;
        PyObject *raw[4];
        for (Py_ssize_t i = 0; i < n; ++i) raw[i] = items[i].get();
        return convert_items(raw, out);
    }
    if (!PySequence_Check(o)) return false;
    const Py_ssize_t len = PySequence_Size(o);
    if (len != n) return false;
    for (Py_ssize_t i = 0; i < n; ++i) {
        Ref item(PySequence_GetItem(o, i));
        if (!item || !try_double(item.get(), out[static_cast<std::size_t>(i)])) return false;
    }
    return true;
}

bool read_attributes(PyObject *o, std::span<Interned *const> names, std::span<double> out) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        Ref attr(PyObject_GetAttr(o, names[i]->get()));
        if (!attr || !try_double(attr.get(), out[i])) return false;
    }
    return true;
}

namespace {

Interned name_x{"x"}, name_y{"y"}, name_z{"z"}, name_w{"w"};
Interned *const attribute_names[] = {&name_x, &name_y, &name_z, &name_w};

// The vector and quaternion conversions differ only in their value type (its length) and in
// whether a sequence is tried before the attributes.
template <class V, bool SequenceStep>
bool convert_components(PyObject *o, V &out) {
    if (is_exactly<V>(o)) {
        out = value_of<V>(o);
        return true;
    }
    Flat<V> c;
    if constexpr (SequenceStep) {
        if (read_sequence(o, c)) {
            out = from_flat<V>(c);
            return true;
        }
        discard_error();
    }
    if (!read_attributes(o, std::span(attribute_names).first(c.size()), c)) return false;
    out = from_flat<V>(c);
    return true;
}

}  // namespace

bool convert_vec2(PyObject *o, DVec2 &out) { return convert_components<DVec2, false>(o, out); }
bool convert_vec3(PyObject *o, DVec3 &out) { return convert_components<DVec3, true>(o, out); }
bool convert_vec4(PyObject *o, DVec4 &out) { return convert_components<DVec4, true>(o, out); }
bool convert_quat(PyObject *o, DQuat &out) { return convert_components<DQuat, true>(o, out); }

namespace {
Interned name_to_cols_array{"to_cols_array"}, name_matrix3{"matrix3"}, name_translation{"translation"};

// Reads what `o.to_cols_array()` returns as out.size() numbers; false with the failure set.
bool read_cols_array(PyObject *o, std::span<double> out) {
    PyObject *args[] = {o};
    Ref cols(PyObject_VectorcallMethod(name_to_cols_array.get(), args, 1 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
    if (!cols) return false;
    try {
        read_flat_sequence(cols.get(), out);
    } catch (const PyError &) {
        return false;
    }
    return true;
}
}  // namespace

namespace {
// The two matrix conversions differ only in their size.
template <class M>
bool convert_matrix(PyObject *o, M &out) {
    if (is_exactly<M>(o)) {
        out = value_of<M>(o);
        return true;
    }
    Flat<M> c;
    if (!read_cols_array(o, c)) return false;
    out = from_flat<M>(c);
    return true;
}
}  // namespace

bool convert_mat3(PyObject *o, DMat3 &out) { return convert_matrix(o, out); }
bool convert_mat4(PyObject *o, DMat4 &out) { return convert_matrix(o, out); }

MatIndex Arg<MatIndex>::convert(PyObject *o) { return {to_size(o)}; }

bool convert_affine3(PyObject *o, DAffine3 &out) {
    if (is_exactly<DAffine3>(o)) {
        out = value_of<DAffine3>(o);
        return true;
    }
    // A bad matrix3 ends the conversion before translation is read.
    Ref m(PyObject_GetAttr(o, name_matrix3.get()));
    if (!m || !convert_mat3(m.get(), out.matrix3)) return false;
    Ref t(PyObject_GetAttr(o, name_translation.get()));
    return t && convert_vec3(t.get(), out.translation);
}

EulerRot Arg<EulerRot>::convert(PyObject *o) {
    PyTypeObject *type = ClassOf<EulerRot>::cls.peek();
    if (!type || !PyObject_TypeCheck(o, type)) raise_not_instance(o, ClassOf<EulerRot>::name.view());
    return value_of<EulerRot>(o);
}

}  // namespace verodavi

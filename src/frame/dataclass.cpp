/*
 * Builds a throwaway class through dataclasses.make_dataclass from the field names and returns its
 * __dataclass_fields__ dict as a new reference. Each intermediate sits in a Ref, so a failing step
 * throws with the Python error set and drops them all; a fields attribute that is not a dict
 * raises RuntimeError.
 */
#include "frame/dataclass.hpp"

#include <format>

namespace verodavi {

PyObject *make_dataclass_fields(std::span<const char *const> names) {
    Ref module = Ref::checked(PyImport_ImportModule("dataclasses"));
    Ref make = Ref::checked(PyObject_GetAttrString(module.get(), "make_dataclass"));
    Ref list = Ref::checked(PyList_New(static_cast<Py_ssize_t>(names.size())));
    // PyList_SET_ITEM steals each string, so release hands ownership to the list.
    for (std::size_t i = 0; i < names.size(); ++i)
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), Ref::checked(PyUnicode_FromString(names[i])).release());
    Ref class_name = Ref::checked(PyUnicode_FromString("_VerodaviDataclassShape"));
    Ref shape = Ref::checked(PyObject_CallFunctionObjArgs(make.get(), class_name.get(), list.get(), nullptr));
    Ref fields = Ref::checked(PyObject_GetAttrString(shape.get(), "__dataclass_fields__"));
    if (!PyDict_Check(fields.get()))
        raise(PyExc_RuntimeError,
              std::format("make_dataclass did not expose __dataclass_fields__: '{}' object is not an instance of '{}'",
                          Py_TYPE(fields.get())->tp_name, "dict"));
    return fields.release();
}

}  // namespace verodavi

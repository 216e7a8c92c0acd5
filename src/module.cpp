// The module's entry: PyInit__verodavi returns the definition; the exec step adds the classes.
#include <format>

#include "classes.hpp"
#include "frame/guard.hpp"
#include "frame/klass.hpp"

namespace verodavi {

namespace {

// Appends `name` to the module's __all__ (made by the first add) and sets the attribute.
void add_class(PyObject *module, const char *name, PyTypeObject *cls) {
    Ref all(PyObject_GetAttrString(module, "__all__"));
    if (!all) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw_py();
        PyErr_Clear();
        all = Ref::checked(PyList_New(0));
        check_status(PyObject_SetAttrString(module, "__all__", all.get()));
    }
    if (!PyList_Check(all.get())) raise_not_instance(all.get(), "list");
    Ref text = Ref::checked(PyUnicode_FromString(name));
    check_status(PyList_Append(all.get(), text.get()));
    check_status(PyObject_SetAttr(module, text.get(), reinterpret_cast<PyObject *>(cls)));
}

int exec_module(PyObject *module) {
    // Class objects and caches are made once per process and belong to the main interpreter; an
    // object of one interpreter must never reach another.
    if (PyInterpreterState_Get() != PyInterpreterState_Main())
        raise(PyExc_ImportError,
              "_verodavi cannot be imported in a subinterpreter: its classes exist once per process, in the "
              "main interpreter");
    if (!PyModule_Check(module)) raise(PyExc_TypeError, "expected a module");
    for (const ModuleClass &c : module_classes) add_class(module, c.name, c.cls->get());
    return 0;
}

PyModuleDef_Slot slots[] = {
    {Py_mod_exec, reinterpret_cast<void *>(&Guarded<&exec_module>::call)},
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
    {0, nullptr},
};

PyModuleDef definition = {
    PyModuleDef_HEAD_INIT, "_verodavi", "", 0, nullptr, slots, nullptr, nullptr, nullptr,
};

}  // namespace

}  // namespace verodavi

PyMODINIT_FUNC PyInit__verodavi() { return PyModuleDef_Init(&verodavi::definition); }

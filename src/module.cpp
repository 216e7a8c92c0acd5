// The module's entry: PyInit__verodavi returns the definition; the exec step adds the classes.
#include "brisel_wrappers/classes.hpp"
#include "frame/guard.hpp"
#include "frame/klass.hpp"
#include "glam_wrappers/classes.hpp"
#include "wendle_wrappers/classes.hpp"

namespace verodavi {

namespace {

// ---- the module's order: the classes and their names, added to the module and to __all__ ----------

struct ModuleClass {
    const char *name;
    LazyClass *cls;
};

template <class V>
constexpr ModuleClass module_class{ClassOf<V>::name.data, &ClassOf<V>::cls};

constexpr ModuleClass module_classes[] = {
    module_class<linal::EulerRot>,
    module_class<linal::DVec2>,
    module_class<linal::DVec3>,
    module_class<linal::DVec4>,
    module_class<linal::DQuat>,
    module_class<linal::DMat3>,
    module_class<linal::DMat4>,
    module_class<linal::DAffine3>,
    module_class<brisel::Sphere>,
    module_class<brisel::Capsule>,
    module_class<brisel::Cuboid>,
    module_class<brisel::Cylinder>,
    module_class<brisel::ConvexPolytope>,
    module_class<brisel::ConvexPolygon>,
    module_class<wendle::Line>,
    module_class<wendle::Ray>,
    module_class<wendle::LineSegment>,
    module_class<brisel::Plane>,
    module_class<brisel::Pointcloud>,
    module_class<brisel::SpheresSoA>,
    module_class<ShapeBase>,
    module_class<brisel::Collider<brisel::Pointcloud>>,
    // The curve classes come after every other class.
    module_class<wendle::Interval>,
    module_class<wendle::Nearest>,
    module_class<wendle::bezier::Bezier<3>>,
    module_class<wendle::bezier::Bezier<4>>,
    module_class<wendle::polyline::Polyline>,
    module_class<wendle::spline::Spline>,
};

// ---- the exec step -------------------------------------------------------------------------------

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

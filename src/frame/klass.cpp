#include "frame/klass.hpp"

#include <cstring>
#include <string>

#include "frame/dataclass.hpp"

namespace verodavi {

namespace {

// Objects whose value needs no destructor: give the memory back and drop the class reference that
// every instance of a heap type holds. Objects of a final class come from the free lists, each of
// exactly its class's size; a base class's subclasses may allocate otherwise, so its objects go
// back through tp_free.
void dealloc_plain(PyObject *self) noexcept {
    PyTypeObject *type = Py_TYPE(self);
    freelist::give(self, static_cast<std::size_t>(type->tp_basicsize));
    Py_DECREF(type);
}

void dealloc_base(PyObject *self) noexcept {
    PyTypeObject *type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

// An object's class cannot be swapped: another class of the same size would reinterpret the stored
// value. A data descriptor on the class stops the assignment before object's own __class__ runs.
PyObject *class_of(PyObject *self, void *) { return Py_NewRef(reinterpret_cast<PyObject *>(Py_TYPE(self))); }

int refuse_class_assignment(PyObject *self, PyObject *, void *) {
    PyErr_Format(PyExc_TypeError, "__class__ assignment is not supported for %s objects", Py_TYPE(self)->tp_name);
    return -1;
}

// __dict__: a new dict from the field names to the attributes of those names, read on each access.
PyObject *dict_of(PyObject *self, void *closure) {
    const auto &names = static_cast<const LazyClass *>(closure)->field_names();
    Ref dict = Ref::checked(PyDict_New());
    for (PyObject *name : names) {
        Ref value = Ref::checked(PyObject_GetAttr(self, name));
        check_status(PyDict_SetItem(dict.get(), name, value.get()));
    }
    return dict.release();
}

// RuntimeError "An error occurred while initializing `{class}.{attr}`" caused by the current one.
[[noreturn]] void raise_attribute_failure(const char *cls, const char *attr) {
    PyObject *cause = PyErr_GetRaisedException();
    PyErr_Format(PyExc_RuntimeError, "An error occurred while initializing `%s.%s`", cls, attr);
    PyObject *exc = PyErr_GetRaisedException();
    PyException_SetCause(exc, cause);  // steals cause
    PyErr_SetRaisedException(exc);
    throw_py();
}

bool has_slot(const ClassSpec &spec, int id) {
    for (const SlotRow &s : spec.slots)
        if (s.id == id) return true;
    return false;
}

}  // namespace

PyTypeObject *LazyClass::create() {
    return cell_.get([this](OnceCell<PyTypeObject> &cell) -> PyTypeObject * {
        const ClassSpec spec = make_spec_();

        // The tables a heap type points into live as long as the type: for the process's life.
        auto *methods = new PyMethodDef[spec.methods.size() + 1]{};
        for (std::size_t i = 0; i < spec.methods.size(); ++i) {
            const MethodRow &m = spec.methods[i];
            methods[i] = {m.name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(m.fn)),
                          METH_FASTCALL | METH_KEYWORDS | (m.is_static ? METH_STATIC : 0), m.doc};
        }
        auto *getset = new PyGetSetDef[spec.properties.size() + 3]{};
        std::size_t n_getset = 0;
        getset[n_getset++] = {"__class__", &class_of, &refuse_class_assignment, nullptr, nullptr};
        for (const PropertyRow &p : spec.properties) getset[n_getset++] = {p.name, p.get, nullptr, nullptr, nullptr};
        if (spec.dataclass) getset[n_getset++] = {"__dict__", &Guarded<&dict_of>::call, nullptr, nullptr, this};

        std::vector<PyType_Slot> slots;
        for (const SlotRow &s : spec.slots) slots.push_back({s.id, s.fn});
        slots.push_back({Py_tp_doc, const_cast<char *>(spec.doc)});
        slots.push_back({Py_tp_methods, methods});
        slots.push_back({Py_tp_getset, getset});
        if (!has_slot(spec, Py_tp_dealloc))
            slots.push_back({Py_tp_dealloc, spec.base_type ? reinterpret_cast<void *>(&dealloc_base)
                                                           : reinterpret_cast<void *>(&dealloc_plain)});
        slots.push_back({0, nullptr});

        // Named after this module so that pickle and copy find the class again.
        const std::string qualified = std::string("_verodavi.") + spec.name;
        unsigned long flags = Py_TPFLAGS_DEFAULT;
        if (spec.base_type) flags |= Py_TPFLAGS_BASETYPE;
        if (!has_slot(spec, Py_tp_new)) flags |= Py_TPFLAGS_DISALLOW_INSTANTIATION;
        PyType_Spec type_spec{qualified.c_str(), static_cast<int>(spec.basicsize), 0, static_cast<unsigned>(flags),
                              slots.data()};
        PyObject *bases = spec.base ? reinterpret_cast<PyObject *>(spec.base->get()) : nullptr;
        Ref type = Ref::checked(PyType_FromMetaclass(nullptr, nullptr, &type_spec, bases));
        // A class held by another (Shape.Sphere) keeps its whole path in its type name, so that
        // messages name it as pickle does; the interpreter took the path's head for its module.
        if (std::strchr(spec.name, '.')) {
            const Ref module = Ref::checked(PyUnicode_FromString("_verodavi"));
            const Ref path = Ref::checked(PyUnicode_FromString(spec.name));
            check_status(PyObject_SetAttrString(type.get(), "__module__", module.get()));
            check_status(PyObject_SetAttrString(type.get(), "__qualname__", path.get()));
        }

        field_names_.clear();
        for (const char *f : spec.fields) field_names_.push_back(Ref::checked(PyUnicode_InternFromString(f)).release());

        // The class's constants are objects of the class: let this thread use it from here on.
        auto *partial = reinterpret_cast<PyTypeObject *>(type.get());
        cell.expose(partial);
        for (const ClassAttrRow &a : spec.class_attrs) {
            try {
                Ref value = Ref::checked(a.make(partial));
                check_status(PyObject_SetAttrString(type.get(), a.name, value.get()));
            } catch (...) {
                translate_exception();
                raise_attribute_failure(spec.name, a.name);
            }
        }
        if (spec.dataclass) {
            try {
                Ref fields = Ref::checked(make_dataclass_fields(spec.fields));
                check_status(PyObject_SetAttrString(type.get(), "__dataclass_fields__", fields.get()));
            } catch (...) {
                translate_exception();
                raise_attribute_failure(spec.name, "__dataclass_fields__");
            }
        }
        return reinterpret_cast<PyTypeObject *>(type.release());
    });
}

}  // namespace verodavi

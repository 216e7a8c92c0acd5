// EulerRot: the 24 Euler-angle orders, one cached object per order.
#include <array>
#include <string>

#include <linal/euler.hpp>

#include "glam_wrappers/glue.hpp"

namespace verodavi {

namespace {

// Each order's object is made once, the first time it is needed, and kept: EulerRot.XYZ is always
// the same object.
std::array<OnceCell<PyObject>, linal::euler_rot_count> members;

template <int N>
PyObject *order(PyTypeObject *cls) {
    PyObject *o = members[N].get([cls](OnceCell<PyObject> &) { return new_value_of(cls, static_cast<EulerRot>(N)); });
    return Py_NewRef(o);
}

PyObject *repr(PyObject *self) { return to_python(std::string("EulerRot.") + linal::name(value_of<EulerRot>(self))); }

PyObject *to_int(PyObject *self) { return PyLong_FromLong(static_cast<long>(value_of<EulerRot>(self))); }

// Equal to an order of the same value, or to anything that converts to that integer (so
// EulerRot.XYZ == 4); other objects answer NotImplemented. No ordering.
PyObject *richcompare(PyObject *self, PyObject *other, int op) {
    if (op != Py_EQ && op != Py_NE) Py_RETURN_NOTIMPLEMENTED;
    long theirs;
    PyTypeObject *type = ClassOf<EulerRot>::cls.peek();
    if (type && PyObject_TypeCheck(other, type)) {
        theirs = static_cast<long>(value_of<EulerRot>(other));
    } else {
        theirs = PyLong_AsLong(other);
        if (theirs == -1 && PyErr_Occurred()) {
            discard_error();
            Py_RETURN_NOTIMPLEMENTED;
        }
    }
    const bool equal = static_cast<long>(value_of<EulerRot>(self)) == theirs;
    return Py_NewRef((op == Py_EQ) == equal ? Py_True : Py_False);
}

const ClassAttrRow orders[] = {
    class_attr<"ZYX", &order<0>>(),    class_attr<"ZXY", &order<1>>(),    class_attr<"YXZ", &order<2>>(),
    class_attr<"YZX", &order<3>>(),    class_attr<"XYZ", &order<4>>(),    class_attr<"XZY", &order<5>>(),
    class_attr<"ZYZ", &order<6>>(),    class_attr<"ZXZ", &order<7>>(),    class_attr<"YXY", &order<8>>(),
    class_attr<"YZY", &order<9>>(),    class_attr<"XYX", &order<10>>(),   class_attr<"XZX", &order<11>>(),
    class_attr<"ZYXEx", &order<12>>(), class_attr<"ZXYEx", &order<13>>(), class_attr<"YXZEx", &order<14>>(),
    class_attr<"YZXEx", &order<15>>(), class_attr<"XYZEx", &order<16>>(), class_attr<"XZYEx", &order<17>>(),
    class_attr<"ZYZEx", &order<18>>(), class_attr<"ZXZEx", &order<19>>(), class_attr<"YXYEx", &order<20>>(),
    class_attr<"YZYEx", &order<21>>(), class_attr<"XYXEx", &order<22>>(), class_attr<"XZXEx", &order<23>>(),
};

// Without a hash slot beside the comparison the class is unhashable.
const SlotRow slots[] = {
    slot<Py_tp_repr, &repr>(),
    slot<Py_tp_str, &repr>(),
    slot<Py_nb_int, &to_int>(),
    slot<Py_tp_richcompare, &richcompare>(),
};

ClassSpec euler_spec() {
    ClassSpec s = value_class<EulerRot>(nullptr);
    s.add(orders).add(slots);
    return s;
}

}  // namespace

constinit LazyClass ClassOf<EulerRot>::cls{&euler_spec};

}  // namespace verodavi

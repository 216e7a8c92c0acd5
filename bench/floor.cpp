// _bench_floor: the least a C extension type can do for the calls that bench.py times, written
// straight against the C API with no frame, no conversions beyond the exact types and no checks
// beyond what keeps it safe. bench.py measures the module's rows beside it in one run, so that a
// row's distance from it is what the binding layer adds. Built with the benchmarks, never shipped.
//
//   FloorN(x, ...)   N = 2, 3, 4: a vectorcall constructor of N numbers, positional only
//   a + b, -a, a == b, a.x, a.dot(b) (fast call), a.length() (no arguments; length_kw() the same
//   in the fast call with keywords)
//   FloorMatN(c0, ...)   N = 3, 4: N column vectors of FloorN; -m, m - n, m * n, m == n
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cmath>
#include <cstddef>

namespace {

// Object layout of a FloorN instance: the Python header followed by N doubles. as_vec only hands
// out this view when the object's type is exactly vec_types[N].
template <int N>
struct Vec {
    PyObject_HEAD double v[N];
};

template <int N>
struct Mat {
    // Row r of column c sits at c * N + r, so for N = 3 row 1 of column 2 is m[7].
    PyObject_HEAD double m[N * N];  // column by column
};

// Indexed by N itself, so only slots 2 to 4 (vectors) and 3 to 4 (matrices) are ever filled, by
// exec_floor; until then they are null and every type test fails.
PyTypeObject *vec_types[5];
PyTypeObject *mat_types[5];

template <class T>
T *alloc(PyTypeObject *type) {
    // Raw allocation with no GC header. PyObject_Init sets the reference count and type, and for a
    // heap type it also takes a reference to the type, which dealloc gives back. On failure
    // PyErr_NoMemory sets MemoryError and yields null.
    auto *o = static_cast<T *>(PyObject_Malloc(sizeof(T)));
    if (!o) return reinterpret_cast<T *>(PyErr_NoMemory());
    PyObject_Init(reinterpret_cast<PyObject *>(o), type);
    return o;
}

void dealloc(PyObject *self) {
    // The type is read before the memory is freed, because Py_TYPE cannot be read afterwards. The
    // decrement balances the type reference taken in alloc.
    PyTypeObject *type = Py_TYPE(self);
    PyObject_Free(self);
    Py_DECREF(type);
}

// Exact floats are read directly. Anything else goes through PyFloat_AsDouble, so an int 2 becomes
// 2.0, while a string raises TypeError and returns false. A result of -1.0 is only an error if an
// exception is set.
bool number(PyObject *o, double &out) {
    if (PyFloat_CheckExact(o)) {
        out = PyFloat_AS_DOUBLE(o);
        return true;
    }
    out = PyFloat_AsDouble(o);
    return !(out == -1.0 && PyErr_Occurred());
}

// ---- vectors ----

template <int N>
PyObject *vec_vectorcall(PyObject *type, PyObject *const *args, size_t nargsf, PyObject *kwnames) {
    // Exactly N positional arguments and no keywords. PyVectorcall_NARGS strips the offset flag
    // from nargsf.
    if (PyVectorcall_NARGS(nargsf) != N || kwnames) {
        PyErr_SetString(PyExc_TypeError, "wrong arguments");
        return nullptr;
    }
    // Every argument is converted before allocating, so a failing one leaves nothing to free.
    double c[N];
    for (int i = 0; i < N; ++i)
        if (!number(args[i], c[i])) return nullptr;
    auto *o = alloc<Vec<N>>(reinterpret_cast<PyTypeObject *>(type));
    if (!o) return nullptr;
    for (int i = 0; i < N; ++i) o->v[i] = c[i];
    return reinterpret_cast<PyObject *>(o);
}

// tp_new of a type whose constructor is the vectorcall entry V: the tuple's items as its arguments.
template <PyObject *(*V)(PyObject *, PyObject *const *, size_t, PyObject *)>
PyObject *new_from_tuple(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
    // An empty keyword dict is accepted; a non-empty one is rejected with the same message as the
    // vectorcall path.
    if (kwargs && PyDict_GET_SIZE(kwargs)) {
        PyErr_SetString(PyExc_TypeError, "wrong arguments");
        return nullptr;
    }
    // Passes the tuple's own item array as the argument vector. With an empty tuple the count
    // check in V fails before any item is read, since N is at least 2.
    return V(reinterpret_cast<PyObject *>(type), &PyTuple_GET_ITEM(args, 0),
             static_cast<size_t>(PyTuple_GET_SIZE(args)), nullptr);
}

// Exact type identity: other sizes, matrices and any other type give null.
template <int N>
const Vec<N> *as_vec(PyObject *o) {
    return Py_TYPE(o) == vec_types[N] ? reinterpret_cast<const Vec<N> *>(o) : nullptr;
}

template <int N>
PyObject *vec_add(PyObject *a, PyObject *b) {
    // NotImplemented lets Python try the reflected operation or raise TypeError. The result is
    // always of vec_types[N].
    const Vec<N> *x = as_vec<N>(a), *y = as_vec<N>(b);
    if (!x || !y) Py_RETURN_NOTIMPLEMENTED;
    auto *o = alloc<Vec<N>>(vec_types[N]);
    if (!o) return nullptr;
    for (int i = 0; i < N; ++i) o->v[i] = x->v[i] + y->v[i];
    return reinterpret_cast<PyObject *>(o);
}

template <int N>
PyObject *vec_negative(PyObject *a) {
    // No type check: this unary slot is only reached through an object of its own type.
    const Vec<N> *x = reinterpret_cast<const Vec<N> *>(a);
    auto *o = alloc<Vec<N>>(vec_types[N]);
    if (!o) return nullptr;
    for (int i = 0; i < N; ++i) o->v[i] = -x->v[i];
    return reinterpret_cast<PyObject *>(o);
}

template <int N>
PyObject *vec_richcompare(PyObject *a, PyObject *b, int op) {
    const Vec<N> *x = as_vec<N>(a), *y = as_vec<N>(b);
    // Only == and != are answered; ordering comparisons return NotImplemented and so raise
    // TypeError. A NaN component makes == false and != true.
    if (!x || !y || (op != Py_EQ && op != Py_NE)) Py_RETURN_NOTIMPLEMENTED;
    bool eq = true;
    for (int i = 0; i < N; ++i) eq = eq && x->v[i] == y->v[i];
    return Py_NewRef((op == Py_EQ) == eq ? Py_True : Py_False);
}

template <int N>
double dot(const Vec<N> *x, const Vec<N> *y) {
    // Starts from the first product, so N must be at least 1. For (1,2,3)·(4,5,6) the sum is 4 +
    // 10 + 18 = 32.
    double s = x->v[0] * y->v[0];
    for (int i = 1; i < N; ++i) s = s + x->v[i] * y->v[i];
    return s;
}

template <int N>
PyObject *vec_dot(PyObject *self, PyObject *const *args, Py_ssize_t nargs) {
    // Exactly one argument, of the same vector type; anything else is a TypeError.
    const Vec<N> *y = nargs == 1 ? as_vec<N>(args[0]) : nullptr;
    if (!y) {
        PyErr_SetString(PyExc_TypeError, "dot takes one vector");
        return nullptr;
    }
    return PyFloat_FromDouble(dot(reinterpret_cast<const Vec<N> *>(self), y));
}

template <int N>
PyObject *vec_length(PyObject *self, PyObject *) {
    const auto *x = reinterpret_cast<const Vec<N> *>(self);
    // For (3, 4) this is sqrt(9 + 16) = 5. The unused second parameter is the null that
    // METH_NOARGS passes.
    return PyFloat_FromDouble(std::sqrt(dot(x, x)));
}

// length() in the calling convention of a method that must word its own argument errors (fast call
// with keywords), which costs the interpreter more than METH_NOARGS does.
template <int N>
PyObject *vec_length_kw(PyObject *self, PyObject *const *, Py_ssize_t nargs, PyObject *kwnames) {
    if (nargs || kwnames) {
        PyErr_SetString(PyExc_TypeError, "length takes no arguments");
        return nullptr;
    }
    return vec_length<N>(self, nullptr);
}

template <int N>
PyObject *vec_x(PyObject *self, void *) {
    // Read-only: the getset entry has no setter, so assigning x fails.
    return PyFloat_FromDouble(reinterpret_cast<const Vec<N> *>(self)->v[0]);
}

template <int N>
PyMethodDef vec_methods[] = {
    {"dot", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&vec_dot<N>)), METH_FASTCALL, nullptr},
    {"length", &vec_length<N>, METH_NOARGS, nullptr},
    {"length_kw", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&vec_length_kw<N>)),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

template <int N>
PyGetSetDef vec_getset[] = {
    {"x", &vec_x<N>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

template <int N>
PyType_Slot vec_slots[] = {
    {Py_tp_new, reinterpret_cast<void *>(&new_from_tuple<&vec_vectorcall<N>>)},
    {Py_tp_vectorcall, reinterpret_cast<void *>(&vec_vectorcall<N>)},
    {Py_tp_dealloc, reinterpret_cast<void *>(&dealloc)},
    {Py_nb_add, reinterpret_cast<void *>(&vec_add<N>)},
    {Py_nb_negative, reinterpret_cast<void *>(&vec_negative<N>)},
    {Py_tp_richcompare, reinterpret_cast<void *>(&vec_richcompare<N>)},
    {Py_tp_methods, vec_methods<N>},
    {Py_tp_getset, vec_getset<N>},
    {0, nullptr},
};

// ---- matrices ----

template <int N>
PyObject *mat_vectorcall(PyObject *type, PyObject *const *args, size_t nargsf, PyObject *kwnames) {
    if (PyVectorcall_NARGS(nargsf) != N || kwnames) {
        PyErr_SetString(PyExc_TypeError, "wrong arguments");
        return nullptr;
    }
    // Every column is checked before allocating, so a bad one leaves nothing to free.
    for (int i = 0; i < N; ++i)
        if (!as_vec<N>(args[i])) {
            PyErr_SetString(PyExc_TypeError, "columns must be vectors");
            return nullptr;
        }
    auto *o = alloc<Mat<N>>(reinterpret_cast<PyTypeObject *>(type));
    if (!o) return nullptr;
    for (int c = 0; c < N; ++c)
        for (int r = 0; r < N; ++r) o->m[c * N + r] = as_vec<N>(args[c])->v[r];
    return reinterpret_cast<PyObject *>(o);
}

template <int N>
const Mat<N> *as_mat(PyObject *o) {
    return Py_TYPE(o) == mat_types[N] ? reinterpret_cast<const Mat<N> *>(o) : nullptr;
}

template <int N>
PyObject *mat_subtract(PyObject *a, PyObject *b) {
    const Mat<N> *x = as_mat<N>(a), *y = as_mat<N>(b);
    if (!x || !y) Py_RETURN_NOTIMPLEMENTED;
    auto *o = alloc<Mat<N>>(mat_types[N]);
    if (!o) return nullptr;
    // Elementwise over all N * N entries.
    for (int i = 0; i < N * N; ++i) o->m[i] = x->m[i] - y->m[i];
    return reinterpret_cast<PyObject *>(o);
}

template <int N>
PyObject *mat_multiply(PyObject *a, PyObject *b) {
    const Mat<N> *x = as_mat<N>(a), *y = as_mat<N>(b);
    if (!x || !y) Py_RETURN_NOTIMPLEMENTED;
    auto *o = alloc<Mat<N>>(mat_types[N]);
    if (!o) return nullptr;
    for (int c = 0; c < N; ++c)
        for (int r = 0; r < N; ++r) {
            // Entry (r, c) is the sum over k of x(r, k) * y(k, c), with x(r, k) at k * N + r and
            // y(k, c) at c * N + k. For N = 3, r = 0, c = 1 this is m[0]*m[3] + m[3]*m[4] +
            // m[6]*m[5] (x's entries first). Only matrix times matrix; a vector operand gives
            // NotImplemented.
            double s = x->m[r] * y->m[c * N];
            for (int k = 1; k < N; ++k) s = s + x->m[k * N + r] * y->m[c * N + k];
            o->m[c * N + r] = s;
        }
    return reinterpret_cast<PyObject *>(o);
}

template <int N>
PyObject *mat_negative(PyObject *a) {
    const Mat<N> *x = reinterpret_cast<const Mat<N> *>(a);
    auto *o = alloc<Mat<N>>(mat_types[N]);
    if (!o) return nullptr;
    for (int i = 0; i < N * N; ++i) o->m[i] = -x->m[i];
    return reinterpret_cast<PyObject *>(o);
}

template <int N>
PyObject *mat_richcompare(PyObject *a, PyObject *b, int op) {
    const Mat<N> *x = as_mat<N>(a), *y = as_mat<N>(b);
    if (!x || !y || (op != Py_EQ && op != Py_NE)) Py_RETURN_NOTIMPLEMENTED;
    bool eq = true;
    for (int i = 0; i < N * N; ++i) eq = eq && x->m[i] == y->m[i];
    return Py_NewRef((op == Py_EQ) == eq ? Py_True : Py_False);
}

template <int N>
PyType_Slot mat_slots[] = {
    {Py_tp_new, reinterpret_cast<void *>(&new_from_tuple<&mat_vectorcall<N>>)},
    {Py_tp_vectorcall, reinterpret_cast<void *>(&mat_vectorcall<N>)},
    {Py_tp_dealloc, reinterpret_cast<void *>(&dealloc)},
    {Py_nb_subtract, reinterpret_cast<void *>(&mat_subtract<N>)},
    {Py_nb_multiply, reinterpret_cast<void *>(&mat_multiply<N>)},
    {Py_nb_negative, reinterpret_cast<void *>(&mat_negative<N>)},
    {Py_tp_richcompare, reinterpret_cast<void *>(&mat_richcompare<N>)},
    {0, nullptr},
};

// ---- the module ----

template <class T>
bool add_type(PyObject *module, const char *qualified, PyType_Slot *slots, PyTypeObject *&out) {
    // Item size 0 and default flags only: no GC support and no subclassing.
    PyType_Spec spec{qualified, static_cast<int>(sizeof(T)), 0, Py_TPFLAGS_DEFAULT, slots};
    PyObject *type = PyType_FromSpec(&spec);
    if (!type) return false;
    // PyType_FromSpec's new reference stays in the global. PyModule_AddObjectRef takes its own
    // reference for the module.
    out = reinterpret_cast<PyTypeObject *>(type);
    // sizeof counts the terminating null, so the offset is 13, which skips the prefix and its dot:
    // "_bench_floor.Floor2" is added as "Floor2".
    return PyModule_AddObjectRef(module, qualified + sizeof("_bench_floor"), type) == 0;
}

int exec_floor(PyObject *module) {
    // The && chain stops at the first failure and leaves that call's exception set for the -1
    // return.
    bool ok = add_type<Vec<2>>(module, "_bench_floor.Floor2", vec_slots<2>, vec_types[2]) &&
              add_type<Vec<3>>(module, "_bench_floor.Floor3", vec_slots<3>, vec_types[3]) &&
              add_type<Vec<4>>(module, "_bench_floor.Floor4", vec_slots<4>, vec_types[4]) &&
              add_type<Mat<3>>(module, "_bench_floor.FloorMat3", mat_slots<3>, mat_types[3]) &&
              add_type<Mat<4>>(module, "_bench_floor.FloorMat4", mat_slots<4>, mat_types[4]);
    return ok ? 0 : -1;
}

PyModuleDef_Slot slots[] = {
    {Py_mod_exec, reinterpret_cast<void *>(&exec_floor)},
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
    {0, nullptr},
};

// m_size 0: no per-module state, with the types held in the globals above instead.
PyModuleDef definition = {
    PyModuleDef_HEAD_INIT, "_bench_floor", "", 0, nullptr, slots, nullptr, nullptr, nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit__bench_floor() { return PyModuleDef_Init(&definition); }

// The only translation unit that includes NumPy's headers: it owns the array interface table.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#define PY_ARRAY_UNIQUE_SYMBOL verodavi_numpy_api
#include <numpy/arrayobject.h>

#include <cstring>
#include <format>

#include "frame/numpy.hpp"
#include "frame/once.hpp"

namespace verodavi::numpy {

namespace {

// The table pointer is published once; PyArray_API and the runtime version are written before it,
// so a thread that sees the cell set sees them too.
OnceCell<void *> api_cell;

// NumPy 2 moved the module that carries the table; its version decides where to look.
const char *multiarray_module() {
    Ref np = Ref::checked(PyImport_ImportModule("numpy"));
    Ref version = Ref::checked(PyObject_GetAttrString(np.get(), "__version__"));
    Ref lib = Ref::checked(PyImport_ImportModule("numpy.lib"));
    Ref parsed = Ref::checked(PyObject_CallMethod(lib.get(), "NumpyVersion", "O", version.get()));
    Ref major = Ref::checked(PyObject_GetAttrString(parsed.get(), "major"));
    const long m = PyLong_AsLong(major.get());
    if (m == -1 && PyErr_Occurred()) throw_py();
    return m >= 2 ? "numpy._core.multiarray" : "numpy.core.multiarray";
}

void **import_table() {
    Ref module = Ref::checked(PyImport_ImportModule(multiarray_module()));
    Ref capsule = Ref::checked(PyObject_GetAttrString(module.get(), "_ARRAY_API"));
    if (!PyCapsule_CheckExact(capsule.get())) raise(PyExc_RuntimeError, "_ARRAY_API is not a capsule");
    auto **table = static_cast<void **>(PyCapsule_GetPointer(capsule.get(), nullptr));
    if (!table) throw_py();
    return table;
}

void ensure_api() {
    if (api_cell.peek()) return;
    api_cell.get([](OnceCell<void *> &) -> void ** {
        void **table = nullptr;
        try {
            table = import_table();
        } catch (const PyError &) {
            // Say what is missing, keeping NumPy's own failure as the cause.
            if (!PyErr_ExceptionMatches(PyExc_ImportError)) throw;
            PyObject *cause = PyErr_GetRaisedException();
            PyErr_SetString(PyExc_ImportError, "NumPy is required for the array forms but cannot be imported");
            PyObject *exc = PyErr_GetRaisedException();
            PyException_SetCause(exc, cause);  // steals cause
            PyErr_SetRaisedException(exc);
            throw;
        }
        verodavi_numpy_api = table;
        if (PyArray_GetNDArrayCVersion() > NPY_VERSION)
            raise(PyExc_ImportError,
                  std::format("NumPy's array interface version {:#x} is newer than this build's {:#x}",
                              PyArray_GetNDArrayCVersion(), NPY_VERSION));
        PyArray_RUNTIME_VERSION = static_cast<int>(PyArray_GetNDArrayCFeatureVersion());
        return table;
    });
}

PyArrayObject *as_array(const Ref &r) noexcept { return reinterpret_cast<PyArrayObject *>(r.get()); }

Ref new_float64(int nd, npy_intp *dims) {
    ensure_api();
    return Ref::checked(PyArray_NewFromDescr(&PyArray_Type, PyArray_DescrFromType(NPY_FLOAT64), nd, dims, nullptr,
                                             nullptr, 0, nullptr));
}

bool is_native_float64(PyObject *o, int ndim) {
    if (!PyArray_Check(o)) return false;
    auto *a = reinterpret_cast<PyArrayObject *>(o);
    return PyArray_NDIM(a) == ndim && PyArray_TYPE(a) == NPY_FLOAT64 && PyArray_ISNOTSWAPPED(a);
}

// NumPy's failure to convert becomes a TypeError carrying NumPy's text, with NumPy's exception as
// its cause: the argument is of an unusable type whatever NumPy calls it. KeyboardInterrupt and the
// other BaseExceptions, and MemoryError, go on as they are.
[[noreturn]] void raise_conversion_failure() {
    PyObject *type = PyErr_Occurred();
    if (!type || PyErr_GivenExceptionMatches(type, PyExc_TypeError) ||
        PyErr_GivenExceptionMatches(type, PyExc_MemoryError) || !PyErr_GivenExceptionMatches(type, PyExc_Exception))
        throw_py();
    PyObject *cause = PyErr_GetRaisedException();
    Ref text(PyObject_Str(cause));
    if (!text) {
        Py_DECREF(cause);
        throw_py();
    }
    PyErr_SetObject(PyExc_TypeError, text.get());
    PyObject *exc = PyErr_GetRaisedException();
    PyException_SetCause(exc, cause);  // steals cause
    PyErr_SetRaisedException(exc);
    throw_py();
}

// As numpy.asarray(obj, dtype=numpy.float64): arrays of any dtype NumPy casts to float64 pass
// (object and extended-precision arrays too), like the lists and tuples NumPy reads item by item.
// The matrices (two dimensions) pass NumPy's own failure on unchanged; the vectors make it a
// TypeError.
// numpy.asarray(obj, dtype=numpy.float64), of any dimension; null with NumPy's error set.
PyObject *as_float64(PyObject *obj, int ndim) {
    ensure_api();
    if (is_native_float64(obj, ndim)) return Py_NewRef(obj);
    return PyArray_FromAny(obj, PyArray_DescrFromType(NPY_FLOAT64), 0, 0,
                           NPY_ARRAY_ALIGNED | NPY_ARRAY_NOTSWAPPED | NPY_ARRAY_FORCECAST, nullptr);
}

Ref to_float64(PyObject *obj, int ndim) {
    Ref converted(as_float64(obj, ndim));
    if (!converted) {
        if (ndim == 2) throw_py();
        raise_conversion_failure();
    }
    const int got = PyArray_NDIM(as_array(converted));
    if (got != ndim) {
        if (ndim == 1) raise(PyExc_TypeError, std::format("expected a one-dimensional array, got {} dimensions", got));
        raise(PyExc_TypeError, "'ndarray' object is not an instance of 'ndarray'");
    }
    return converted;
}

// Unaligned-safe load of the element at `p`.
double load(const char *p) noexcept {
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

Ref array1_from(std::span<const double> values) {
    npy_intp dims[1] = {static_cast<npy_intp>(values.size())};
    Ref a = new_float64(1, dims);
    if (!values.empty()) std::memcpy(PyArray_DATA(as_array(a)), values.data(), values.size_bytes());
    return a;
}

Ref array2_from_rows(std::size_t rows, std::size_t cols, std::span<const double> row_major) {
    npy_intp dims[2] = {static_cast<npy_intp>(rows), static_cast<npy_intp>(cols)};
    Ref a = new_float64(2, dims);
    if (!row_major.empty()) std::memcpy(PyArray_DATA(as_array(a)), row_major.data(), rows * cols * sizeof(double));
    return a;
}

Ref array_protocol(Ref array, PyObject *dtype, PyObject *copy) {
    if (copy && copy != Py_None) {
        const int wants_copy = PyObject_IsTrue(copy);
        if (wants_copy < 0) throw_py();
        if (!wants_copy) raise(PyExc_ValueError, "Unable to avoid copy while creating an array as requested.");
    }
    if (!dtype || dtype == Py_None) return array;
    PyArray_Descr *descr = nullptr;
    if (!PyArray_DescrConverter(dtype, &descr)) throw_py();
    if (PyArray_EquivTypes(PyArray_DESCR(as_array(array)), descr)) {
        Py_DECREF(descr);
        return array;
    }
    return Ref::checked(PyArray_CastToType(as_array(array), descr, 0));  // steals descr
}

Array1 to_array1(PyObject *obj) { return Array1{to_float64(obj, 1)}; }
Array2 to_array2(PyObject *obj) { return Array2{to_float64(obj, 2)}; }

Array2 to_rows(PyObject *obj, std::size_t cols, std::string_view shape_error) {
    Array2 rows{Ref::checked(as_float64(obj, 2))};
    PyArrayObject *a = as_array(rows.array);
    if (PyArray_NDIM(a) != 2 || static_cast<std::size_t>(PyArray_DIM(a, 1)) != cols)
        raise(PyExc_ValueError, shape_error);
    return rows;
}

bool FloatRows::open(PyObject *o, std::size_t width) {
    PyTypeObject *type = Py_TYPE(o);
    if (std::strcmp(type->tp_name, "numpy.ndarray") != 0) return false;
    try {
        ensure_api();
    } catch (const PyError &) {
        discard_error();
        return false;
    }
    if (type != &PyArray_Type) return false;
    auto *a = reinterpret_cast<PyArrayObject *>(o);
    if (PyArray_NDIM(a) != 2 || PyArray_DIM(a, 1) != static_cast<npy_intp>(width) || !PyArray_ISNOTSWAPPED(a))
        return false;
    if (const int t = PyArray_TYPE(a); t != NPY_FLOAT64 && t != NPY_FLOAT32) return false;
    check_status(PyObject_GetBuffer(o, &view_, PyBUF_RECORDS_RO));
    held_ = true;
    return true;
}

std::size_t Array1::size() const noexcept { return static_cast<std::size_t>(PyArray_DIM(as_array(array), 0)); }

double Array1::operator[](std::size_t i) const noexcept {
    auto *a = as_array(array);
    return load(PyArray_BYTES(a) + static_cast<npy_intp>(i) * PyArray_STRIDE(a, 0));
}

void Array1::read_exactly(std::span<double> out, std::string_view cls) const {
    if (size() != out.size())
        raise(PyExc_ValueError, std::format("{}.from_numpy expected shape ({},)", cls, out.size()));
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = (*this)[i];
}

std::size_t Array2::rows() const noexcept { return static_cast<std::size_t>(PyArray_DIM(as_array(array), 0)); }
std::size_t Array2::cols() const noexcept { return static_cast<std::size_t>(PyArray_DIM(as_array(array), 1)); }

double Array2::at(std::size_t r, std::size_t c) const noexcept {
    auto *a = as_array(array);
    return load(PyArray_BYTES(a) + static_cast<npy_intp>(r) * PyArray_STRIDE(a, 0) +
                static_cast<npy_intp>(c) * PyArray_STRIDE(a, 1));
}

void Array2::expect_shape(std::size_t r, std::size_t c, std::string_view cls) const {
    if (rows() != r || cols() != c)
        raise(PyExc_ValueError, std::format("{}.from_numpy expected shape ({}, {})", cls, r, c));
}

}  // namespace verodavi::numpy

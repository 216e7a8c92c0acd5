/*
 * Sets Python errors from C++ code and carries them outward as a thrown PyError; at the boundary,
 * translate_exception turns whatever C++ exception arrives back into a Python error. Internal
 * failures become a panic exception type that is made on first use and derives from BaseException.
 * An index error reuses one argument tuple, also made on first use. The file also holds the
 * argument note added to a failed conversion, the rule for dropping a trial's error, and the
 * conversion of an int to an unsigned size.
 */
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <format>
#include <new>

#include "frame/convert.hpp"
#include "frame/guard.hpp"
#include "frame/klass.hpp"
#include "frame/once.hpp"

namespace verodavi {

void raise(PyObject *type, std::string_view message) {
    PyObject *text = PyUnicode_FromStringAndSize(message.data(), static_cast<Py_ssize_t>(message.size()));
    // If the message cannot be made into a str, the error from that attempt stays set and PyError
    // is still thrown.
    if (text) {
        PyErr_SetObject(type, text);
        Py_DECREF(text);
    }
    throw PyError{};
}

void raise_object(PyObject *type, PyObject *obj) {
    PyErr_SetObject(type, obj);
    throw PyError{};
}

void panic(std::string message) { throw Panic{std::move(message)}; }

double to_double_slow(PyObject *o) {
    const double v = PyFloat_AsDouble(o);
    // -1.0 is also a valid result, so only a set error marks failure.
    if (v == -1.0 && PyErr_Occurred()) throw_py();
    return v;
}

void raise_borrowed(bool exclusive_wanted) {
    // A request for exclusive access fails on any existing borrow, while a shared request fails
    // only on a mutable one.
    raise(PyExc_RuntimeError, exclusive_wanted ? "Already borrowed" : "Already mutably borrowed");
}

namespace {
// The argument tuple ("index out of range",), made once: an exception built from a tuple takes it
// as its args as it is, which saves a tuple on every iteration's end.
OnceCell<PyObject> index_error_args;
}  // namespace

PyObject *index_error() noexcept {
    try {
        PyObject *args = index_error_args.get(
            [](OnceCell<PyObject> &) { return Ref::checked(Py_BuildValue("(s)", "index out of range")).release(); });
        PyErr_SetObject(PyExc_IndexError, args);
    } catch (...) {
        // The text could not be made; that error is set instead.
    }
    // Always null, so a caller can return this call directly as its error result.
    return nullptr;
}

std::string type_name(PyObject *obj) {
    Ref name(PyType_GetName(Py_TYPE(obj)));
    // If the name lookup fails, tp_name is used and the error is cleared so the message can still
    // be built.
    if (!name) {
        PyErr_Clear();
        return Py_TYPE(obj)->tp_name;
    }
    const char *text = PyUnicode_AsUTF8(name.get());
    if (!text) {
        PyErr_Clear();
        return Py_TYPE(obj)->tp_name;
    }
    return text;
}

std::string not_instance_text(PyObject *obj, std::string_view expected) {
    // None is named without the word object.
    if (obj == Py_None) return std::format("'None' is not an instance of '{}'", expected);
    return std::format("'{}' object is not an instance of '{}'", type_name(obj), expected);
}

void raise_not_instance(PyObject *obj, std::string_view expected) {
    raise(PyExc_TypeError, not_instance_text(obj, expected));
}

namespace {

OnceCell<PyObject> panic_type_cell;

void raise_panic(const std::string &message) {
    PyObject *type = panic_exception_type();
    PyObject *text = PyUnicode_FromStringAndSize(message.data(), static_cast<Py_ssize_t>(message.size()));
    // When the message cannot be made, the MemoryError from that step stays set in place of the
    // panic.
    if (!text) return;
    PyErr_SetObject(type, text);
    Py_DECREF(text);
}

[[noreturn]] void ffi_boundary_abort() noexcept {
    std::fputs("uncaught panic at ffi boundary\n", stderr);
    std::fflush(stderr);
    std::abort();
}

}  // namespace

PyObject *panic_exception_type() {
    return panic_type_cell.get([](OnceCell<PyObject> &) {
        // Not an Exception: a broken invariant must not be swallowed by `except Exception`.
        return Ref::checked(PyErr_NewExceptionWithDoc("pyo3_runtime.PanicException",
                                                      "An internal assertion of _verodavi failed.", PyExc_BaseException,
                                                      nullptr))
            .release();
    });
}

void translate_exception() noexcept {
    // Must run inside a catch handler, because the bare throw rethrows the exception being
    // handled. An exception thrown by a handler itself, such as a failure to create the panic
    // type, reaches the outer catch and aborts the process.
    try {
        try {
            throw;
        } catch (const PyError &) {
            // A PyError only signals that an error was set; if none is, the SystemError ensures
            // the caller never reports failure with no exception.
            if (!PyErr_Occurred())
                PyErr_SetString(PyExc_SystemError, "_verodavi: an error was reported without an exception set");
        } catch (const std::bad_alloc &) {
            PyErr_NoMemory();
        } catch (const Panic &p) {
            raise_panic(p.message);
        } catch (const std::exception &e) {
            raise_panic(e.what());
        } catch (...) {
            raise_panic("unknown C++ exception");
        }
    } catch (...) {
        ffi_boundary_abort();
    }
}

void discard_error() {
    PyObject *type = PyErr_Occurred();
    if (!type) return;
    // A BaseException that is not an Exception stays set and is thrown on.
    if (!PyErr_GivenExceptionMatches(type, PyExc_Exception)) throw_py();
    PyErr_Clear();
}

namespace {
Interned add_note_name{"add_note"};
}

void add_argument_note(std::string_view param) noexcept {
    // The exception is taken out so that add_note runs with no error pending, and it is put back
    // unchanged at the end whatever happened.
    PyObject *exc = PyErr_GetRaisedException();
    if (!exc) return;
    PyObject *name = nullptr;
    PyObject *note = nullptr;
    try {
        name = add_note_name.get();
        note = PyUnicode_FromFormat("while processing '%.*s'", static_cast<int>(param.size()), param.data());
    } catch (...) {
        // If interning the name throws, the call is skipped, and the note, if it was made, is
        // still released.
        name = nullptr;
    }
    PyObject *r = (name && note) ? PyObject_CallMethodOneArg(exc, name, note) : nullptr;
    Py_XDECREF(note);
    if (r) Py_DECREF(r);
    else PyErr_Clear();  // the note is lost; the conversion's own exception goes on unchanged
    PyErr_SetRaisedException(exc);
}

}  // namespace verodavi

namespace verodavi {

std::size_t to_size(PyObject *o) {
    Ref index;
    if (!PyLong_Check(o)) {
        // PyLong_AsUnsignedLongLong takes only an int, so any other object goes through __index__
        // first, and the temporary int is kept alive in index.
        index = Ref::checked(PyNumber_Index(o));
        o = index.get();
    }
    const unsigned long long v = PyLong_AsUnsignedLongLong(o);
    // All ones is both the error marker and the largest valid value, so only a set error means
    // failure; a negative int raises OverflowError there.
    if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw_py();
    return static_cast<std::size_t>(v);
}

}  // namespace verodavi

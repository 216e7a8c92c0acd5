// The binding frame's ground rules: how a failure travels from a body to the entry guard, and an
// owned reference. Bodies throw; exactly one guard per Python-facing function catches.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>
#include <string_view>
#include <utility>

namespace verodavi {

// Thrown when a Python exception is already set: the guard leaves it in place and returns the
// slot's error value. Carries nothing, so throwing it costs no allocation.
struct PyError {};

// An internal assertion that failed. The guard raises it as pyo3_runtime.PanicException.
struct Panic {
    std::string message;
};

[[noreturn]] inline void throw_py() { throw PyError{}; }

// Sets `type(message)` as the current exception and unwinds to the guard.
[[noreturn]] void raise(PyObject *type, std::string_view message);

// Sets `type(obj)` (obj a message string or any argument object, borrowed).
[[noreturn]] void raise_object(PyObject *type, PyObject *obj);

[[noreturn]] void panic(std::string message);

// Sets IndexError "index out of range" and returns nullptr, without unwinding: item access ends
// every iteration this way.
PyObject *index_error() noexcept;

// The name of an object's type as Python shows it ("int", "Vec3").
std::string type_name(PyObject *obj);

// The cast error shared by several conversions: "'{}' object is not an instance of '{}'" (the
// object's type name, the expected one), and for None "'None' is not an instance of '{}'".
std::string not_instance_text(PyObject *obj, std::string_view expected);
// The cast error as a TypeError.
[[noreturn]] void raise_not_instance(PyObject *obj, std::string_view expected);

// A new reference owned by this handle.
class Ref {
public:
    Ref() noexcept = default;
    explicit Ref(PyObject *owned) noexcept : p_(owned) {}
    // Takes a new reference from a C-API call; throws when the call failed.
    static Ref checked(PyObject *owned) {
        if (!owned) throw_py();
        return Ref(owned);
    }
    static Ref borrow(PyObject *borrowed) noexcept { return Ref(Py_XNewRef(borrowed)); }
    Ref(const Ref &) = delete;
    Ref &operator=(const Ref &) = delete;
    Ref(Ref &&o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Ref &operator=(Ref &&o) noexcept {
        Ref tmp(std::move(o));
        std::swap(p_, tmp.p_);
        return *this;
    }
    ~Ref() { Py_XDECREF(p_); }

    PyObject *get() const noexcept { return p_; }
    PyObject *release() noexcept { return std::exchange(p_, nullptr); }
    explicit operator bool() const noexcept { return p_ != nullptr; }

private:
    PyObject *p_ = nullptr;
};

// Throws when a C-API call that reports failure as -1 failed.
inline int check_status(int status) {
    if (status < 0) throw_py();
    return status;
}

}  // namespace verodavi

// The entry guard: every function the interpreter calls (method, property, class attribute, type
// slot, the module's exec step) runs its body inside one, so that no C++ exception ever unwinds
// into the interpreter.
#pragma once

#include <type_traits>

#include "frame/core.hpp"

namespace verodavi {

// Called inside a catch block: turns the exception in flight into the current Python exception.
// PyError keeps what is set, std::bad_alloc becomes MemoryError, a Panic or any other C++
// exception becomes pyo3_runtime.PanicException. If even that fails, the process ends with
// "uncaught panic at ffi boundary".
void translate_exception() noexcept;

// The type of pyo3_runtime.PanicException (a BaseException subclass), created once.
PyObject *panic_exception_type();

template <class R>
constexpr R error_value() noexcept {
    if constexpr (std::is_pointer_v<R>) return nullptr;
    else return static_cast<R>(-1);
}

// Guarded<F>::call has F's C signature and returns F's result, or the slot's error value with the
// Python exception set. The frame's entries are always_inline, so that each call is one function:
// a call layer in between shows beside the cheapest calls.
template <auto F>
struct Guarded;

template <class R, class... A, R (*F)(A...)>
struct Guarded<F> {
    static R call(A... a) noexcept {
        try {
            return F(a...);
        } catch (...) {
            translate_exception();
            return error_value<R>();
        }
    }
};

}  // namespace verodavi

// The one argument parser: binds positional and keyword arguments (fast-call form, or a
// constructor's tuple and dict) to a signature's parameters, with the exact TypeError texts.
#pragma once

#include <cstddef>
#include <utility>

#include "frame/signature.hpp"

namespace verodavi {

// Fills out[0..sig.count) with borrowed references (the caller holds them for the call), nullptr
// for a parameter not given. Throws PyError with a TypeError set when the arguments do not fit the
// signature.
void bind_arguments_slow(const SignatureView &sig, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames,
                         PyObject **out);

inline void bind_arguments(const SignatureView &sig, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames,
                           PyObject **out) {
    // The common call: positional arguments only, as many as the signature takes.
    if (!kwnames && !sig.required_keyword_only && static_cast<std::size_t>(nargs) <= sig.positional &&
        static_cast<std::size_t>(nargs) >= sig.required_positional) {
        std::size_t i = 0;
        for (; i < static_cast<std::size_t>(nargs); ++i) out[i] = args[i];
        for (; i < sig.count; ++i) out[i] = nullptr;
        return;
    }
    bind_arguments_slow(sig, args, nargs, kwnames, out);
}

// Strong references to the arguments bound from a keyword dict, released when the call ends. A
// fast call's arguments are held by the caller, and so is a constructor's argument tuple; a keyword
// dict is not: the unpickler passes NEWOBJ_EX's dict as it is, that dict may be reachable from
// Python, and a conversion could empty it.
class HeldArguments {
public:
    HeldArguments() noexcept = default;
    HeldArguments(PyObject **bound, std::size_t count) noexcept : bound_(bound), count_(count) {}
    HeldArguments(HeldArguments &&o) noexcept : bound_(o.bound_), count_(std::exchange(o.count_, 0)) {}
    HeldArguments &operator=(HeldArguments &&) = delete;
    ~HeldArguments() {
        for (std::size_t i = 0; i < count_; ++i) Py_XDECREF(bound_[i]);
    }

private:
    PyObject **bound_ = nullptr;
    std::size_t count_ = 0;
};

// The constructor form: an argument tuple and a keyword dict (either may be NULL). The result holds
// what came from the dict; keep it until the call ends.
[[nodiscard]] HeldArguments bind_arguments_dict(const SignatureView &sig, PyObject *args, PyObject *kwargs,
                                                PyObject **out);

}  // namespace verodavi

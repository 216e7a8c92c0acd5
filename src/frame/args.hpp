// The one argument parser: binds positional and keyword arguments (fast-call form, or a
// constructor's tuple and dict) to a signature's parameters, with the exact TypeError texts.
#pragma once

#include "frame/signature.hpp"

namespace verodavi {

// Fills out[0..sig.count) with borrowed references, nullptr for a parameter not given. Throws
// PyError with a TypeError set when the arguments do not fit the signature.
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

// The constructor form: an argument tuple and a keyword dict (either may be NULL).
void bind_arguments_dict(const SignatureView &sig, PyObject *args, PyObject *kwargs, PyObject **out);

}  // namespace verodavi

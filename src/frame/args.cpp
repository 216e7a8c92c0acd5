#include "frame/args.hpp"

#include <format>
#include <string>
#include <vector>

namespace verodavi {

namespace {

std::string full_name(const SignatureView &sig) { return std::format("{}.{}()", sig.class_name, sig.function); }

// 'a'; 'a' and 'b'; 'a', 'b', and 'c'
std::string quoted_list(const std::vector<std::string_view> &names) {
    std::string s;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            if (names.size() > 2) s += ",";
            if (i + 1 == names.size())
                s += " and ";
            else
                s += " ";
        }
        s += std::format("'{}'", names[i]);
    }
    return s;
}

[[noreturn]] void missing(const SignatureView &sig, const std::vector<std::string_view> &names, bool keyword) {
    raise(PyExc_TypeError, std::format("{} missing {} required {} {}: {}", full_name(sig), names.size(),
                                       keyword ? "keyword" : "positional", names.size() == 1 ? "argument" : "arguments",
                                       quoted_list(names)));
}

[[noreturn]] void too_many_positional(const SignatureView &sig, Py_ssize_t given) {
    const char *verb = given == 1 ? "was" : "were";
    if (sig.required_positional == sig.positional)
        raise(PyExc_TypeError, std::format("{} takes {} positional arguments but {} {} given", full_name(sig),
                                           sig.positional, given, verb));
    raise(PyExc_TypeError, std::format("{} takes from {} to {} positional arguments but {} {} given", full_name(sig),
                                       sig.required_positional, sig.positional, given, verb));
}

std::string_view utf8_of(PyObject *name) {
    Py_ssize_t size = 0;
    const char *text = PyUnicode_AsUTF8AndSize(name, &size);
    if (!text) throw_py();
    return {text, static_cast<std::size_t>(size)};
}

void bind_keyword(const SignatureView &sig, PyObject *name, PyObject *value, PyObject **out) {
    const std::string_view key = utf8_of(name);
    for (std::size_t i = 0; i < sig.count; ++i) {
        if (sig.params[i].name != key) continue;
        if (out[i]) raise(PyExc_TypeError, std::format("{} got multiple values for argument '{}'", full_name(sig), key));
        out[i] = value;
        return;
    }
    raise(PyExc_TypeError, std::format("{} got an unexpected keyword argument '{}'", full_name(sig), key));
}

void check_required(const SignatureView &sig, PyObject **out) {
    std::vector<std::string_view> absent;
    for (std::size_t i = 0; i < sig.positional; ++i)
        if (!out[i] && !sig.params[i].has_default) absent.push_back(sig.params[i].name);
    if (!absent.empty()) missing(sig, absent, false);
    for (std::size_t i = sig.positional; i < sig.count; ++i)
        if (!out[i] && !sig.params[i].has_default) absent.push_back(sig.params[i].name);
    if (!absent.empty()) missing(sig, absent, true);
}

void bind_positional(const SignatureView &sig, PyObject *const *args, Py_ssize_t nargs, PyObject **out) {
    if (static_cast<std::size_t>(nargs) > sig.positional) too_many_positional(sig, nargs);
    for (std::size_t i = 0; i < sig.count; ++i) out[i] = i < static_cast<std::size_t>(nargs) ? args[i] : nullptr;
}

}  // namespace

void bind_arguments_slow(const SignatureView &sig, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames,
                         PyObject **out) {
    bind_positional(sig, args, nargs, out);
    if (kwnames) {
        const Py_ssize_t nkw = PyTuple_GET_SIZE(kwnames);
        for (Py_ssize_t k = 0; k < nkw; ++k) bind_keyword(sig, PyTuple_GET_ITEM(kwnames, k), args[nargs + k], out);
    }
    check_required(sig, out);
}

void bind_arguments_dict(const SignatureView &sig, PyObject *args, PyObject *kwargs, PyObject **out) {
    const Py_ssize_t nargs = args ? PyTuple_GET_SIZE(args) : 0;
    PyObject *const *items = args ? &PyTuple_GET_ITEM(args, 0) : nullptr;
    if (!kwargs || PyDict_GET_SIZE(kwargs) == 0) {
        bind_arguments(sig, items, nargs, nullptr, out);
        return;
    }
    bind_positional(sig, items, nargs, out);
    // The dict belongs to this call alone (the interpreter builds it), so iterating it is safe.
    Py_ssize_t pos = 0;
    PyObject *key = nullptr;
    PyObject *value = nullptr;
    while (PyDict_Next(kwargs, &pos, &key, &value)) bind_keyword(sig, key, value, out);
    check_required(sig, out);
}

}  // namespace verodavi

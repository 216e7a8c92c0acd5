/*
 * Binds a call's arguments to a signature's parameter slots and raises the interpreter-style
 * TypeError when they do not fit. The fast-call path runs bind_positional, then bind_keyword for
 * each name in kwnames, then check_required. The constructor path does the same over a keyword
 * dict, but takes a strong reference for every dict value it stores and returns them as a
 * HeldArguments. Each path leaves a slot nullptr for a parameter not given, and that is how both a
 * repeated and a missing argument are detected.
 */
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
            // The comma appears only in lists of three or more, so two names read 'a' and 'b'. At
            // i = 2 of three the step appends ',' then ' and ', giving 'a', 'b', and 'c'.
            if (names.size() > 2) s += ",";
            if (i + 1 == names.size()) s += " and ";
            else s += " ";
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
    // With no optional positionals a single count is given; otherwise the message gives the range,
    // e.g. takes from 1 to 3 positional arguments but 4 were given.
    if (sig.required_positional == sig.positional)
        raise(PyExc_TypeError, std::format("{} takes {} positional arguments but {} {} given", full_name(sig),
                                           sig.positional, given, verb));
    raise(PyExc_TypeError, std::format("{} takes from {} to {} positional arguments but {} {} given", full_name(sig),
                                       sig.required_positional, sig.positional, given, verb));
}

// The parameter named `name` (a str), or sig.count. Parameter names are ASCII, so a name with any
// other character is none of them; such a name may have no UTF-8 form at all (a lone surrogate).
std::size_t param_index(const SignatureView &sig, PyObject *name) noexcept {
    if (!PyUnicode_IS_ASCII(name)) return sig.count;
    // An ASCII str stores one byte per character, so its data can be read as a string_view of its
    // length with no conversion.
    const std::string_view key(static_cast<const char *>(PyUnicode_DATA(name)),
                               static_cast<std::size_t>(PyUnicode_GET_LENGTH(name)));
    for (std::size_t i = 0; i < sig.count; ++i)
        if (sig.params[i].name == key) return i;
    return sig.count;
}

constexpr const char *unexpected_keyword = "got an unexpected keyword argument";
constexpr const char *repeated_keyword = "got multiple values for argument";

// "{function} {what} '{name}'", the name as it is (the interpreter's own types say it so).
[[noreturn]] void keyword_error(const SignatureView &sig, const char *what, PyObject *name) {
    // %U inserts the key object itself, so a name with no UTF-8 form still appears in the message.
    Ref text = Ref::checked(PyUnicode_FromFormat("%s %s '%U'", full_name(sig).c_str(), what, name));
    raise_object(PyExc_TypeError, text.get());
}

void bind_keyword(const SignatureView &sig, PyObject *name, PyObject *value, PyObject **out) {
    const std::size_t i = param_index(sig, name);
    // An unknown name is reported before a repeat; a slot already filled, by position or by an
    // earlier keyword, is a repeat.
    if (i == sig.count) keyword_error(sig, unexpected_keyword, name);
    if (out[i]) keyword_error(sig, repeated_keyword, name);
    out[i] = value;
}

void check_required(const SignatureView &sig, PyObject **out) {
    std::vector<std::string_view> absent;
    for (std::size_t i = 0; i < sig.positional; ++i)
        if (!out[i] && !sig.params[i].has_default) absent.push_back(sig.params[i].name);
    // Positional gaps are reported first and throw. Keyword-only gaps are reported only when every
    // positional parameter was given, and absent is still empty then.
    if (!absent.empty()) missing(sig, absent, false);
    for (std::size_t i = sig.positional; i < sig.count; ++i)
        if (!out[i] && !sig.params[i].has_default) absent.push_back(sig.params[i].name);
    if (!absent.empty()) missing(sig, absent, true);
}

void bind_positional(const SignatureView &sig, PyObject *const *args, Py_ssize_t nargs, PyObject **out) {
    // Surplus positionals fail before any slot is written. Every slot past nargs is reset to
    // nullptr so the later steps can tell a parameter that was not given.
    if (static_cast<std::size_t>(nargs) > sig.positional) too_many_positional(sig, nargs);
    for (std::size_t i = 0; i < sig.count; ++i) out[i] = i < static_cast<std::size_t>(nargs) ? args[i] : nullptr;
}

}  // namespace

void bind_arguments_slow(const SignatureView &sig, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames,
                         PyObject **out) {
    bind_positional(sig, args, nargs, out);
    if (kwnames) {
        const Py_ssize_t nkw = PyTuple_GET_SIZE(kwnames);
        // In the fast-call form the keyword values follow the nargs positional values in args, in
        // the order of the names in kwnames.
        for (Py_ssize_t k = 0; k < nkw; ++k) bind_keyword(sig, PyTuple_GET_ITEM(kwnames, k), args[nargs + k], out);
    }
    check_required(sig, out);
}

HeldArguments bind_arguments_dict(const SignatureView &sig, PyObject *args, PyObject *kwargs, PyObject **out) {
    const Py_ssize_t nargs = args ? PyTuple_GET_SIZE(args) : 0;
    PyObject *const *items = args ? &PyTuple_GET_ITEM(args, 0) : nullptr;
    // With no keywords the tuple holds every argument for the call, so the borrowed-reference
    // binder is enough and nothing needs holding.
    if (!kwargs || PyDict_GET_SIZE(kwargs) == 0) {
        bind_arguments(sig, items, nargs, nullptr, out);
        return {};
    }
    bind_positional(sig, items, nargs, out);
    // A keyword can only fill a parameter after the positional ones: the rest is a repeat.
    HeldArguments held(out + nargs, sig.count - static_cast<std::size_t>(nargs));
    // Inside the dict's critical section nothing may throw: the first misfit is kept and raised after.
    const char *misfit = nullptr;
    PyObject *misfit_key = nullptr;
    // The dict stays locked while it is walked. A C++ exception here would leave the section
    // without its end, so a failure is only recorded in misfit.
    Py_BEGIN_CRITICAL_SECTION(kwargs);
    Py_ssize_t pos = 0;
    PyObject *key = nullptr;
    PyObject *value = nullptr;
    while (PyDict_Next(kwargs, &pos, &key, &value)) {
        if (!PyUnicode_Check(key)) {
            misfit = "keywords must be strings";
            break;
        }
        const std::size_t i = param_index(sig, key);
        if (i == sig.count || out[i]) {
            misfit = i == sig.count ? unexpected_keyword : repeated_keyword;
            // The key gets its own reference, so the message can still name it after the lock is
            // released, even if the dict has changed.
            misfit_key = Py_NewRef(key);
            break;
        }
        // Each value stored from the dict is a new reference; held releases them when the call
        // ends, or when an error raised below unwinds past it.
        out[i] = Py_NewRef(value);
    }
    Py_END_CRITICAL_SECTION();
    if (misfit) {
        Ref name(misfit_key);
        // A key that is not a str has no name to quote, so misfit_key stays null and the plain
        // message is raised.
        if (!name) raise(PyExc_TypeError, std::format("{} {}", full_name(sig), misfit));
        keyword_error(sig, misfit, name.get());
    }
    check_required(sig, out);
    return held;
}

}  // namespace verodavi

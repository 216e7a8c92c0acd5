/*
 * Implements the shared exchange steps, which report failure in two ways. read_flat_sequence
 * serves from_array and raises as soon as something does not fit. read_dict_form and
 * read_flat_json return a message and leave no Python error set, and their _or_raise forms turn
 * that message into ValueError. take_error_message turns a pending Python error into that text.
 * The collections.abc.Sequence class is imported on first use and cached for all later dictionary
 * reads.
 */
#include "glam_wrappers/exchange.hpp"

#include <format>

#include "frame/once.hpp"
#include "glam_wrappers/json.hpp"

namespace verodavi {

namespace {

// Holds collections.abc.Sequence once it has been imported. release() hands the attribute's
// reference to the cell, which keeps it.
OnceCell<PyObject> sequence_abc_cell;

PyObject *sequence_abc() {
    return sequence_abc_cell.get([](OnceCell<PyObject> &) {
        Ref module = Ref::checked(PyImport_ImportModule("collections.abc"));
        return Ref::checked(PyObject_GetAttrString(module.get(), "Sequence")).release();
    });
}

// The message of the error in flight, which is dropped; with_type puts "{type name}: " before it.
// An exception that is not an Exception is thrown instead.
std::string take_error_message(bool with_type = false) {
    PyObject *type = PyErr_Occurred();
    // A non-Exception error such as KeyboardInterrupt stays set and is thrown, so it is never
    // turned into a message.
    if (type && !PyErr_GivenExceptionMatches(type, PyExc_Exception)) throw_py();
    // Fetching the exception clears the error indicator. With no error pending, the message is
    // empty.
    Ref exc(PyErr_GetRaisedException());
    if (!exc) return {};
    std::string message = with_type ? type_name(exc.get()) + ": " : std::string();
    Ref text(PyObject_Str(exc.get()));
    // If str() or the UTF-8 conversion fails, that new error is cleared and only the type prefix
    // (possibly empty) is returned.
    if (!text) {
        PyErr_Clear();
        return message;
    }
    const char *utf8 = PyUnicode_AsUTF8(text.get());
    if (!utf8) {
        PyErr_Clear();
        return message;
    }
    return message + utf8;
}

}  // namespace

void read_flat_sequence(PyObject *o, std::span<double> out) {
    // The length is checked before any item is read, so a wrong length leaves out untouched.
    expect_sequence_length(o, out.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        Ref item = Ref::checked(PySequence_GetItem(o, static_cast<Py_ssize_t>(i)));
        out[i] = to_double(item.get());
    }
}

PyObject *flat_tuple(std::span<const double> values) {
    // PyTuple_SET_ITEM takes over each float's reference, hence the release().
    Ref tuple = Ref::checked(PyTuple_New(static_cast<Py_ssize_t>(values.size())));
    for (std::size_t i = 0; i < values.size(); ++i)
        PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(i),
                         Ref::checked(PyFloat_FromDouble(values[i])).release());
    return tuple.release();
}

std::optional<std::string> read_dict_form(PyObject *obj, std::span<double> out, DictFormTexts texts) {
    // Lists and tuples skip the isinstance check. Any other object must be registered as a
    // collections.abc.Sequence.
    if (!PyList_Check(obj) && !PyTuple_Check(obj)) {
        const int is_seq = PyObject_IsInstance(obj, sequence_abc());
        if (is_seq < 0) return take_error_message();
        if (!is_seq) {
            const std::string text = not_instance_text(obj, "Sequence");
            return texts.unexpected_type_prefix ? "unexpected type: " + text : text;
        }
    }
    const Py_ssize_t len = PyObject_Length(obj);
    if (len < 0) return take_error_message();
    // For example, a 3-item list read for 12 values gives "expected sequence of length 12, got 3".
    if (static_cast<std::size_t>(len) != out.size())
        return std::format("expected sequence of length {}, got {}", out.size(), len);
    for (std::size_t i = 0; i < out.size(); ++i) {
        Ref item(PySequence_GetItem(obj, static_cast<Py_ssize_t>(i)));
        // A failed item fetch and a failed float conversion both become the pending error's
        // message. Quat, Mat3 and Affine3 prefix it with the exception's type name.
        if (!item || !try_double(item.get(), out[i])) return take_error_message(texts.item_error_type);
    }
    return std::nullopt;
}

void read_dict_form_or_raise(PyObject *obj, std::span<double> out, DictFormTexts texts) {
    if (auto message = read_dict_form(obj, out, texts)) raise(PyExc_ValueError, *message);
}

JsonText Arg<JsonText>::convert(PyObject *o) {
    if (!PyUnicode_Check(o)) raise_not_instance(o, "str");
    Py_ssize_t size = 0;
    // Taking the size keeps any embedded NUL characters in the view.
    const char *text = PyUnicode_AsUTF8AndSize(o, &size);
    if (!text) throw_py();
    return {std::string_view(text, static_cast<std::size_t>(size))};
}

std::string flat_json(std::span<const double> values) { return json::write_array(values); }

std::optional<std::string> read_flat_json(JsonText json, std::span<double> out, std::string_view expecting) {
    auto r = json::read_array(json.text, out, expecting);
    if (r) return std::nullopt;
    return std::move(r.error());
}

void read_flat_json_or_raise(JsonText json, std::span<double> out, std::string_view expecting) {
    if (auto message = read_flat_json(json, out, expecting)) raise(PyExc_ValueError, *message);
}

}  // namespace verodavi

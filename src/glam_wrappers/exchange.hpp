// The exchange forms the math classes share (besides NumPy, which is frame/numpy.hpp): the flat
// sequence parameter of from_array, the dictionary form (a flat tuple of floats) and the JSON form
// (a compact flat array). Each class passes its own length and the name of its value in messages.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "frame/convert.hpp"
#include "frame/sequence.hpp"

namespace verodavi {

// ---- from_array ------------------------------------------------------------------------------------

// Reads exactly out.size() numbers from an object that passes the sequence check. Raises what
// expect_sequence_length (frame/sequence.hpp) raises, or an item's float conversion error.
void read_flat_sequence(PyObject *o, std::span<double> out);

// The parameter kind of from_array(a).
template <std::size_t N>
struct FlatSequence {
    double values[N];
};

template <std::size_t N>
struct Arg<FlatSequence<N>> {
    static FlatSequence<N> convert(PyObject *o) {
        FlatSequence<N> s;
        read_flat_sequence(o, s.values);
        return s;
    }
};

// ---- dictionary form -------------------------------------------------------------------------------

// The tuple of the values, as floats.
PyObject *flat_tuple(std::span<const double> values);

// How a class words the dictionary reader's failures. Vec3 and Quat begin a wrong type with
// "unexpected type: " (and name None by itself); Mat3 and Affine3 give the bare cast error. Quat,
// Mat3 and Affine3 put the exception's type name and ": " before an item's conversion message.
struct DictFormTexts {
    bool unexpected_type_prefix = true;
    bool item_error_type = false;
};

// Reads the dictionary form: a list, a tuple or a collections.abc.Sequence of exactly out.size()
// numbers. On failure returns the message ("unexpected type: ...", "expected sequence of length {},
// got {}" or the float conversion's message) with no Python error left set; an exception that is not
// an Exception (KeyboardInterrupt ...) is thrown.
std::optional<std::string> read_dict_form(PyObject *obj, std::span<double> out, DictFormTexts texts = {});

// read_dict_form, raising ValueError with the message.
void read_dict_form_or_raise(PyObject *obj, std::span<double> out, DictFormTexts texts = {});

// ---- JSON form -------------------------------------------------------------------------------------

// The parameter kind of from_json(json): a str, else TypeError "'{}' object is not an instance of
// 'str'". The view stays valid while the argument lives (the whole call).
struct JsonText {
    std::string_view text;
};

template <>
struct Arg<JsonText> {
    static JsonText convert(PyObject *o);
};

// "[v0,v1,...]" with the exchange number layout; non-finite values as null.
std::string flat_json(std::span<const double> values);

// Reads one JSON array of exactly out.size() numbers; `expecting` names the value in messages
// ("a sequence of 3 f64 values"). On failure returns the reader's message, positioned.
std::optional<std::string> read_flat_json(JsonText json, std::span<double> out, std::string_view expecting);

// read_flat_json, raising ValueError with the message.
void read_flat_json_or_raise(JsonText json, std::span<double> out, std::string_view expecting);

}  // namespace verodavi

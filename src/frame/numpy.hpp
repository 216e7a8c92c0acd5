// NumPy through its own C API, reached lazily: the module imports and works without NumPy, and
// only the array forms need it. The array interface table is fetched once per process, on the
// first call that needs it; when NumPy cannot be imported that call raises ImportError.
//
// Every class with a NumPy form uses these pieces: the makers for to_numpy/__array__, the array
// protocol's dtype/copy handling, the two array parameter kinds for from_numpy, and the rows of
// points that every list of points reads whole from an array (sequence.hpp).
#pragma once

#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>

#include <linal/narrow.hpp>

#include "frame/convert.hpp"
#include "frame/core.hpp"

namespace verodavi::numpy {

// A new C-ordered float64 array of shape (values.size(),).
Ref array1_from(std::span<const double> values);

// A new C-ordered float64 array of shape (rows, cols), filled row by row from `row_major`
// (rows * cols values).
Ref array2_from_rows(std::size_t rows, std::size_t cols, std::span<const double> row_major);

// The array protocol: `array` (a fresh float64 array made for this call) answered for
// __array__(dtype=None, copy=None). A dtype other than float64 casts; copy=False cannot be honoured
// (the array never existed before the call) and raises ValueError as NumPy itself does.
Ref array_protocol(Ref array, PyObject *dtype, PyObject *copy);

// A parameter holding a one- or two-dimensional float64 array: an existing float64 array of that
// dimension is used as it is, anything else goes through NumPy's float64 conversion (that of
// numpy.asarray(obj, dtype=numpy.float64)). A result of another dimension raises TypeError (Array1's
// names the dimensions; Array2's says "'ndarray' object is not an instance of 'ndarray'"), and so
// does a conversion that fails for Array1 (keeping NumPy's text); Array2 raises NumPy's own error.
struct Array1 {
    Ref array;
    std::size_t size() const noexcept;
    // Element i, read through the array's stride.
    double operator[](std::size_t i) const noexcept;
    // Reads exactly out.size() elements, else ValueError "{cls}.from_numpy expected shape ({n},)".
    void read_exactly(std::span<double> out, std::string_view cls) const;
};

struct Array2 {
    Ref array;
    std::size_t rows() const noexcept;
    std::size_t cols() const noexcept;
    // Element [r][c], read through the array's strides.
    double at(std::size_t r, std::size_t c) const noexcept;
    // Checks the shape, else ValueError "{cls}.from_numpy expected shape ({rows}, {cols})".
    void expect_shape(std::size_t rows, std::size_t cols, std::string_view cls) const;
};

Array1 to_array1(PyObject *obj);
Array2 to_array2(PyObject *obj);

// Rows of `cols` numbers: anything NumPy converts to float64 (failing with NumPy's own error) whose
// shape is (N, cols); any other shape raises ValueError `shape_error`.
Array2 to_rows(PyObject *obj, std::size_t cols, std::string_view shape_error);

// The rows of an exact NumPy array (not a subclass) of native float64 or float32 numbers whose shape
// is (N, width), read through the buffer protocol, which is held while this lives. Each number is
// narrowed on its own as reading the array row by row through the sequence protocol narrows it: a
// float64 by linal::narrow_f32, a float32 widened first (what float() of its scalar gives), so both
// roads give the same bits.
class FloatRows {
public:
    FloatRows() = default;
    FloatRows(const FloatRows &) = delete;
    FloatRows &operator=(const FloatRows &) = delete;
    ~FloatRows() {
        if (held_) PyBuffer_Release(&view_);
    }

    // Holds the buffer of `o` when it is such an array; false, with nothing raised, for any other
    // object. NumPy's table is fetched only for an object of a type named numpy.ndarray, so a
    // process that never imported NumPy never imports it here.
    bool open(PyObject *o, std::size_t width);

    std::size_t rows() const noexcept { return static_cast<std::size_t>(view_.shape[0]); }

    // The numbers of row r, narrowed, into out (width of them).
    void read(std::size_t r, float *out) const noexcept {
        const char *row = static_cast<const char *>(view_.buf) + static_cast<Py_ssize_t>(r) * view_.strides[0];
        const Py_ssize_t step = view_.strides[1];
        const auto width = static_cast<std::size_t>(view_.shape[1]);
        if (view_.itemsize == sizeof(double)) {
            for (std::size_t j = 0; j < width; ++j) {
                double v;
                std::memcpy(&v, row + static_cast<Py_ssize_t>(j) * step, sizeof v);
                out[j] = linal::narrow_f32(v);
            }
        } else {
            for (std::size_t j = 0; j < width; ++j) {
                float v;
                std::memcpy(&v, row + static_cast<Py_ssize_t>(j) * step, sizeof v);
                out[j] = linal::narrow_f32(static_cast<double>(v));
            }
        }
    }

private:
    Py_buffer view_{};
    bool held_ = false;
};

}  // namespace verodavi::numpy

namespace verodavi {

template <>
struct Arg<numpy::Array1> {
    static numpy::Array1 convert(PyObject *o) { return numpy::to_array1(o); }
};

template <>
struct Arg<numpy::Array2> {
    static numpy::Array2 convert(PyObject *o) { return numpy::to_array2(o); }
};

}  // namespace verodavi

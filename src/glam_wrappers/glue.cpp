/*
 * Formats doubles for debug text, and moves column-major component spans into nested Python lists,
 * back out of nested sequences, and into row-major NumPy arrays. Every span here lays a matrix out
 * column after column, with component j * rows + r being row r of column j. nested_list and
 * read_nested keep that order, while matrix_array transposes it for NumPy.
 */
#include "glam_wrappers/glue.hpp"

#include <cmath>
#include <format>
#include <string_view>

#include <linal/digits.hpp>

namespace verodavi {

void append_debug_number(std::string &out, double v) {
    if (std::isnan(v)) {
        out += "NaN";
        return;
    }
    // The sign goes out before the magnitude is examined, so -0.0 prints "-0.0" and negative
    // infinity prints "-inf"; NaN returns earlier and never carries a sign.
    if (std::signbit(v)) out += '-';
    const double a = std::fabs(v);
    if (std::isinf(a)) {
        out += "inf";
        return;
    }
    if (a == 0.0) {
        out += "0.0";
        return;
    }
    const linal::Digits d = linal::shortest_digits(a);
    const std::string_view digits = d.view();
    const int e = d.exp10;
    const int n = static_cast<int>(digits.size());
    // Digits "15" with exp10 -3 give "0.0015"; "12" with 4 give "12000.0"; "1234" with 1 give
    // "12.34".
    if (a >= 1e-4 && a < 1e16) {
        if (e < 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-e - 1), '0');
            out += digits;
        } else if (n <= e + 1) {
            out += digits;
            out.append(static_cast<std::size_t>(e + 1 - n), '0');
            out += ".0";
        } else {
            out.append(digits, 0, static_cast<std::size_t>(e + 1));
            out += '.';
            out.append(digits, static_cast<std::size_t>(e + 1));
        }
        return;
    }
    // Outside that range one digit leads: "15" with exp10 -5 gives "1.5e-5", and "1" with 16 gives
    // "1e16".
    out += digits[0];
    if (n > 1) {
        out += '.';
        out.append(digits, 1);
    }
    out += std::format("e{}", e);
}

PyObject *nested_list(std::span<const double> c, std::size_t cols, std::size_t rows) {
    // Each inner list goes into the outer one as soon as it exists, so the outer list holds every
    // inner list built so far when a later allocation fails.
    Ref outer = Ref::checked(PyList_New(static_cast<Py_ssize_t>(cols)));
    for (std::size_t j = 0; j < cols; ++j) {
        PyObject *inner = PyList_New(static_cast<Py_ssize_t>(rows));
        if (!inner) throw_py();
        PyList_SET_ITEM(outer.get(), static_cast<Py_ssize_t>(j), inner);
        for (std::size_t r = 0; r < rows; ++r)
            PyList_SET_ITEM(inner, static_cast<Py_ssize_t>(r), to_python(c[j * rows + r]));
    }
    return outer.release();
}

void read_nested(PyObject *o, std::span<double> out, std::size_t cols, std::size_t rows) {
    expect_sequence_length(o, cols);
    for (std::size_t j = 0; j < cols; ++j) {
        Ref item = Ref::checked(PySequence_GetItem(o, static_cast<Py_ssize_t>(j)));
        read_flat_sequence(item.get(), out.subspan(j * rows, rows));
    }
}

Ref matrix_array(std::span<const double> columns, std::size_t rows, std::size_t cols) {
    // Sixteen entries cover the largest shape, 4 by 4, so rows * cols must not exceed 16; for 3 by
    // 3, columns[c*3 + r] lands at row_major[r*3 + c].
    std::array<double, 16> row_major{};
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < cols; ++c) row_major[r * cols + c] = columns[c * rows + r];
    return numpy::array2_from_rows(rows, cols, std::span<const double>(row_major.data(), rows * cols));
}

}  // namespace verodavi

// The serialized forms of the curve records: a record is a map of its fields in declared order
// (read back from such a map or from a sequence of the fields), a 3-vector a tuple, a list of
// points a list (batched by 1000 when written). States are protocol-3 pickles; reading one is
// reading untrusted bytes, so every reader answers a value or a decoding error.
#pragma once

#include <cstddef>
#include <expected>
#include <utility>

#include <pickle/decoder.hpp>
#include <pickle/error.hpp>
#include <pickle/fields.hpp>
#include <pickle/writer.hpp>
#include <wendle/bezier.hpp>
#include <wendle/curve.hpp>
#include <wendle/polyline.hpp>
#include <wendle/spline.hpp>

namespace wendle {

// ---- field lists: one per record, walked by its writer and its reader ----------------------------

template <class T>
inline constexpr auto record_fields = nullptr;

template <>
inline constexpr auto record_fields<Interval> =
    pickle::Fields{"Interval", pickle::field("min", &Interval::min), pickle::field("max", &Interval::max)};

template <>
inline constexpr auto record_fields<Nearest> =
    pickle::Fields{"Nearest", pickle::field("t", &Nearest::t), pickle::field("point", &Nearest::point),
                   pickle::field("dist_sq", &Nearest::dist_sq)};

// Both Bezier curves are "Bezier": the state of either reads as the other where the points allow.
template <std::size_t N>
inline constexpr auto record_fields<bezier::Bezier<N>> =
    pickle::Fields{"Bezier", pickle::field("points", &bezier::Bezier<N>::points)};

template <>
inline constexpr auto record_fields<spline::Spline> =
    pickle::Fields{"Spline", pickle::field("points", &spline::Spline::points)};

template <>
inline constexpr auto record_fields<polyline::Polyline> =
    pickle::Fields{"Polyline", pickle::field("points", &polyline::Polyline::points)};

template <class T>
concept Record = !std::is_same_v<std::remove_cvref_t<decltype(record_fields<T>)>, std::nullptr_t>;

// ---- values of the fields ------------------------------------------------------------------------

void write(pickle::Writer &w, float v);
void write(pickle::Writer &w, Vec3 v);
// A Bezier curve's points are a list of exactly N vectors, like any other list of points.
template <std::size_t N>
void write(pickle::Writer &w, const std::array<Vec3, N> &points) {
    w.list(points, [&](Vec3 p) { write(w, p); });
}
void write(pickle::Writer &w, const std::vector<Vec3> &points);

void read(pickle::Decoder &d, pickle::Node n, float &out);
void read(pickle::Decoder &d, pickle::Node n, Vec3 &out);  // "a sequence of 3 f32 values"
// Any sequence of at least N vectors, of which the first N are read: "an array of length N".
void read_points(pickle::Decoder &d, pickle::Node n, std::span<Vec3> out);
template <std::size_t N>
void read(pickle::Decoder &d, pickle::Node n, std::array<Vec3, N> &out) {
    read_points(d, n, out);
}
void read(pickle::Decoder &d, pickle::Node n, std::vector<Vec3> &out);  // any length
// A polyline's points are written as the list they convert to and read as one, which makes the
// running sums.
void read(pickle::Decoder &d, pickle::Node n, polyline::Points &out);

// ---- records -------------------------------------------------------------------------------------

template <Record T>
void write(pickle::Writer &w, const T &value) {
    pickle::write_fields(w, record_fields<T>, value, [&](const auto &v) { write(w, v); });
}

template <Record T>
void read(pickle::Decoder &d, pickle::Node n, T &out) {
    pickle::read_fields(d, n, record_fields<T>, out, [&](pickle::Node v, auto &member) { read(d, v, member); });
}

// The whole state of one record: PROTO 3, the record, STOP.
template <Record T>
pickle::Bytes to_state(const T &value) {
    pickle::Writer w;
    write(w, value);
    return std::move(w).finish();
}

// One state (exactly one pickle, protocols 0 to 5) read as a record of kind T, or the first error.
template <Record T>
std::expected<T, pickle::Error> from_state(pickle::ByteView state) {
    return pickle::decode(state, [](pickle::Decoder &d, pickle::Node n) {
        T v{};
        read(d, n, v);
        return v;
    });
}

}  // namespace wendle

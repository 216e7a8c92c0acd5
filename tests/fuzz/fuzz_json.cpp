// The JSON form of flat number arrays: any text either reads as n numbers that write back to a text
// reading the same bits, or fails with a positioned message; and any n doubles written read back.
#include "../../src/glam_wrappers/json.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

template <std::size_t N>
void check_text(std::string_view text) {
    std::array<double, N> out{};
    auto r = verodavi::json::read_array(text, out, "a sequence of n f64 values");
    if (!r) {
        if (r.error().find(" at line ") == std::string::npos) std::abort();
        return;
    }
    std::array<double, N> again{};
    const std::string written = verodavi::json::write_array(out);
    if (!verodavi::json::read_array(written, again, "x")) std::abort();
    for (std::size_t i = 0; i < N; ++i)
        if (std::bit_cast<std::uint64_t>(again[i]) != std::bit_cast<std::uint64_t>(out[i])) std::abort();
}

template <std::size_t N>
void check_values(const std::uint8_t *data, std::size_t size) {
    if (size < N * 8) return;
    std::array<double, N> in{};
    std::memcpy(in.data(), data, N * 8);
    for (double &v : in)
        if (!std::isfinite(v)) v = 0.0;
    std::array<double, N> out{};
    if (!verodavi::json::read_array(verodavi::json::write_array(in), out, "x")) std::abort();
    for (std::size_t i = 0; i < N; ++i)
        if (std::bit_cast<std::uint64_t>(in[i]) != std::bit_cast<std::uint64_t>(out[i])) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    check_text<2>(text);
    check_text<3>(text);
    check_text<4>(text);
    check_values<3>(data, size);
    return 0;
}

// Python's own pickle as an oracle for the pickle machine's tests: runs pickle_oracle.py (next to
// this file) with the toolchain's Python, and renders value trees in the script's canonical form.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <format>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <pickle/pickle.hpp>

namespace oracle {

// The interpreter is the VERODAVI_PYTHON environment variable when it is set and non-empty;
// otherwise it is "python3.14", looked up by the shell.
inline std::string python() {
    const char *p = std::getenv("VERODAVI_PYTHON");
    return p && *p ? p : "python3.14";
}

// Runs the script in `mode` with `input` lines on standard input; returns its output lines.
inline std::vector<std::string> run(std::string_view mode, const std::vector<std::string> &input = {}) {
    // The process id plus this counter give each call its own temporary input file, so runs from
    // one process or from parallel test processes do not overwrite each other's input.
    static std::atomic<int> counter{0};
    auto script = std::filesystem::path(__FILE__).parent_path() / "pickle_oracle.py";
    auto in_path =
        std::filesystem::temp_directory_path() / std::format("pickle_oracle_{}_{}.txt", ::getpid(), counter++);
    {
        // The inner scope closes the stream, so every input line is flushed to disk before the
        // script is started and reads it.
        std::ofstream in(in_path);
        for (const auto &l : input) in << l << '\n';
    }
    // Standard input comes from the file, not a second pipe, so this process only ever reads from
    // the child and never has to write and read at once.
    std::string cmd = std::format("{} {} {} < {}", python(), script.string(), mode, in_path.string());
    FILE *p = ::popen(cmd.c_str(), "r");
    if (!p) throw std::runtime_error("cannot run " + cmd);
    std::string out;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int status = ::pclose(p);
    // The input file is removed before the exit status is checked, so a failing script still
    // leaves no file behind.
    std::filesystem::remove(in_path);
    if (status != 0) throw std::runtime_error("failed: " + cmd);
    std::vector<std::string> lines;
    std::size_t at = 0;
    // A trailing newline yields no empty last line: "a\nb\n" gives {"a","b"}, and empty output
    // gives no lines.
    while (at < out.size()) {
        std::size_t nl = out.find('\n', at);
        if (nl == std::string::npos) nl = out.size();
        lines.push_back(out.substr(at, nl - at));
        at = nl + 1;
    }
    return lines;
}

// Each two hex digits become one byte; an odd last digit is ignored, and a non-hex pair makes
// std::stoi throw.
inline pickle::Bytes from_hex(std::string_view hex) {
    pickle::Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

inline std::string to_hex(pickle::ByteView bytes) {
    std::string out;
    for (auto b : bytes) out += std::format("{:02x}", b);
    return out;
}

inline pickle::Bytes bytes_of(std::string_view s) { return pickle::Bytes(s.begin(), s.end()); }

// pickle.dumps(eval(expr), protocol) for each (protocol, expr), in one run of the script.
inline std::vector<pickle::Bytes> dumps(const std::vector<std::pair<int, std::string>> &exprs) {
    std::vector<std::string> lines;
    for (const auto &[proto, expr] : exprs) lines.push_back(std::format("{}\t{}", proto, expr));
    std::vector<pickle::Bytes> out;
    for (const auto &l : run("dumps", lines)) out.push_back(from_hex(l));
    return out;
}

// The canonical form of pickle_oracle.py, from our own value tree.
inline std::string canon(pickle::Node n, int depth = 0) {
    using pickle::Kind;
    // The depth cap stops recursion on cyclic trees, such as a list that contains itself, by
    // printing a marker instead.
    if (depth > 200) return "<too deep>";
    auto seq = [&](std::string open, std::string close, bool sorted) {
        std::vector<std::string> items;
        for (std::size_t i = 0; i < n.size(); ++i) items.push_back(canon(n[i], depth + 1));
        // Set members are sorted by their canonical strings because their order carries no
        // meaning; tuples and lists keep stream order.
        if (sorted) std::sort(items.begin(), items.end());
        std::string s = open;
        for (std::size_t i = 0; i < items.size(); ++i) s += (i ? "," : "") + items[i];
        return s + close;
    };
    switch (n.kind()) {
    case Kind::none: return "N";
    case Kind::boolean: return n.boolean() ? "T" : "F";
    case Kind::integer: return std::format("i{}", n.integer());
    case Kind::big_integer: {
        // Decimal of the two's complement bytes, by the schoolbook method (independent of the
        // library's own printer).
        std::string_view d = n.data();
        // The bytes are little-endian two's complement, so the sign is the top bit of the last
        // byte.
        bool neg = !d.empty() && (static_cast<unsigned char>(d.back()) & 0x80);
        std::vector<int> mag(d.begin(), d.end());
        for (auto &b : mag) b = static_cast<unsigned char>(b);
        // Negation inverts each byte and adds one: the single byte ff becomes 00 plus carry 1,
        // which is magnitude 1, printed as -1.
        if (neg) {
            int carry = 1;
            for (auto &b : mag) {
                b = (255 - b) + carry;
                carry = b >> 8;
                b &= 255;
            }
        }
        std::string dec;
        // Each pass divides the base-256 magnitude by 10, starting from the most significant byte,
        // and prepends the remainder. For {2c,01} (300), the passes give remainders 0, 0 and 3,
        // which reads "300".
        while (std::any_of(mag.begin(), mag.end(), [](int b) { return b != 0; })) {
            int rem = 0;
            for (std::size_t i = mag.size(); i-- > 0;) {
                int cur = rem * 256 + mag[i];
                mag[i] = cur / 10;
                rem = cur % 10;
            }
            dec.insert(dec.begin(), static_cast<char>('0' + rem));
        }
        // Empty data or all-zero bytes leave dec empty, which prints "i0".
        return "i" + std::string(neg ? "-" : "") + (dec.empty() ? "0" : dec);
    }
    // Floats print as their exact bit pattern, so -0.0 and NaN payloads stay distinct.
    case Kind::real: return std::format("f{:016x}", std::bit_cast<std::uint64_t>(n.real()));
    case Kind::text:
        return "u" + to_hex(pickle::ByteView(reinterpret_cast<const std::uint8_t *>(n.data().data()), n.data().size()));
    case Kind::bytes:
        return "b" + to_hex(pickle::ByteView(reinterpret_cast<const std::uint8_t *>(n.data().data()), n.data().size()));
    case Kind::tuple: return seq("(", ")", false);
    case Kind::list: return seq("[", "]", false);
    case Kind::set: return seq("S[", "]", true);
    case Kind::frozenset: return seq("Z[", "]", true);
    case Kind::dict: {
        std::string s = "{";
        for (std::size_t i = 0; i < n.size(); ++i)
            s += (i ? "," : "") + canon(n.key(i), depth + 1) + ":" + canon(n.value(i), depth + 1);
        return s + "}";
    }
    case Kind::global: return "<global>";
    }
    // This is reached only for a kind that the switch does not list.
    return "?";
}

}  // namespace oracle

// Text signatures, parsed at compile time. A method's table row gives its text signature once
// ("dot($self, rhs)"); the same text becomes the method's doc (Python shows it as
// __text_signature__) and, parsed here, the parameter list the argument parser binds against.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "frame/core.hpp"

namespace verodavi {

template <std::size_t N>
struct FixedString {
    char data[N]{};
    constexpr FixedString() = default;
    consteval FixedString(const char (&s)[N]) { std::copy_n(s, N, data); }
    constexpr std::string_view view() const { return {data, N - 1}; }
};

// "Shape." + "Sphere", at compile time.
template <std::size_t A, std::size_t B>
consteval FixedString<A + B - 1> operator+(const FixedString<A> &a, const FixedString<B> &b) {
    FixedString<A + B - 1> out;
    std::copy_n(a.data, A - 1, out.data);
    std::copy_n(b.data, B, out.data + (A - 1));
    return out;
}

struct Param {
    std::string_view name;
    bool has_default = false;   // "name=..." in the signature
    bool default_none = false;  // "name=None": passing None is the same as omitting it
    bool keyword_only = false;  // after "*"
};

// What the runtime parser needs; the parameters live in a static table.
struct SignatureView {
    std::string_view class_name;  // "Vec3"
    std::string_view function;    // "dot", or "__new__" for a constructor
    const Param *params;
    std::size_t count;
    std::size_t positional;           // parameters that can be given by position
    std::size_t required_positional;  // leading positional parameters without default
    bool required_keyword_only;       // some keyword-only parameter has no default
};

namespace sig_detail {

constexpr bool is_space(char c) { return c == ' '; }

// Index searches written out: the library's find compares pointers into the text, which a build
// with the address sanitizer cannot evaluate at compile time.
constexpr std::size_t find(std::string_view s, char c) {
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] == c) return i;
    return std::string_view::npos;
}
constexpr std::size_t rfind(std::string_view s, char c) {
    for (std::size_t i = s.size(); i > 0; --i)
        if (s[i - 1] == c) return i - 1;
    return std::string_view::npos;
}
constexpr bool starts_with(std::string_view s, char c) { return !s.empty() && s[0] == c; }

constexpr std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// The comma-separated items between the parentheses, "$self" and "*" included.
constexpr std::string_view inside(std::string_view sig) {
    const auto open = find(sig, '(');
    const auto close = rfind(sig, ')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        throw "text signature needs parentheses";
    return sig.substr(open + 1, close - open - 1);
}

template <class Fn>
constexpr void for_each_item(std::string_view sig, Fn fn) {
    std::string_view rest = inside(sig);
    if (trim(rest).empty()) return;
    while (true) {
        const auto comma = find(rest, ',');
        fn(trim(rest.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
}

}  // namespace sig_detail

// Number of real parameters: everything but "$self" and the "*" marker.
consteval std::size_t count_params(std::string_view sig) {
    std::size_t n = 0;
    sig_detail::for_each_item(sig, [&](std::string_view item) {
        if (item != "*" && !sig_detail::starts_with(item, '$')) ++n;
    });
    return n;
}

template <std::size_t N>
struct Signature {
    std::string_view function;
    bool has_self = false;
    std::array<Param, N> params{};
    std::size_t positional = 0;
    std::size_t required_positional = 0;
    bool required_keyword_only = false;
};

template <std::size_t N>
consteval Signature<N> parse_signature(std::string_view sig) {
    Signature<N> out{};
    out.function = sig_detail::trim(sig.substr(0, sig_detail::find(sig, '(')));
    std::size_t i = 0;
    bool keyword_only = false;
    bool seen_default = false;
    sig_detail::for_each_item(sig, [&](std::string_view item) {
        if (item == "*") {
            keyword_only = true;
            return;
        }
        if (sig_detail::starts_with(item, '$')) {
            if (i != 0) throw "$self must come first";
            out.has_self = true;
            return;
        }
        Param p{};
        const auto eq = sig_detail::find(item, '=');
        p.name = sig_detail::trim(item.substr(0, eq));
        // The argument parser matches keyword names as ASCII.
        for (char c : p.name)
            if (static_cast<unsigned char>(c) >= 0x80) throw "parameter names are ASCII";
        if (eq != std::string_view::npos) {
            p.has_default = true;
            p.default_none = sig_detail::trim(item.substr(eq + 1)) == "None";
        }
        p.keyword_only = keyword_only;
        if (keyword_only && !p.has_default) out.required_keyword_only = true;
        if (!keyword_only) {
            if (p.has_default) seen_default = true;
            else if (seen_default) throw "a required positional parameter follows an optional one";
            ++out.positional;
            if (!p.has_default) ++out.required_positional;
        }
        out.params[i++] = p;
    });
    return out;
}

// The parsed signature of a row, one static object per distinct text.
template <FixedString Text>
struct SignatureOf {
    static constexpr std::size_t count = count_params(Text.view());
    static constexpr Signature<count> value = parse_signature<count>(Text.view());
};

// The ValueError text of a constructor called without the values it cannot do without, its
// positional parameters whose default is None: "Sphere requires center argument", "Line requires
// origin, dir arguments" (the names joined by Join).
template <FixedString Text, FixedString Join = ", ">
struct MissingArguments {
    static constexpr auto &sig = SignatureOf<Text>::value;
    static constexpr std::size_t count = [] {
        std::size_t n = 0;
        for (std::size_t i = 0; i < sig.positional; ++i) n += sig.params[i].default_none;
        if (n == 0) throw "no positional parameter defaults to None";
        return n;
    }();

    // Writes the text to `out` (nothing when null); returns its length.
    static constexpr std::size_t write(char *out) {
        std::size_t n = 0, named = 0;
        auto put = [&](std::string_view s) {
            for (char c : s) {
                if (out) out[n] = c;
                ++n;
            }
        };
        put(sig.function);
        put(" requires ");
        for (std::size_t i = 0; i < sig.positional; ++i) {
            if (!sig.params[i].default_none) continue;
            if (named++) put(Join.view());
            put(sig.params[i].name);
        }
        put(count == 1 ? " argument" : " arguments");
        return n;
    }

    static constexpr auto value = [] {
        std::array<char, write(nullptr) + 1> out{};
        write(out.data());
        return out;
    }();
};

}  // namespace verodavi

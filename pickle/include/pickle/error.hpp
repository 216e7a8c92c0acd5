// The error of a failed pickle read: where it happened and its text.
//
// Two stages fail differently. While the stream is parsed (opcodes executed), a fault is reported
// with the byte offset at which parsing stopped: "eval error at offset {}: {}". Once the stream has
// parsed, a value that does not fit what the caller expects is reported without an offset:
// "decoding error: {}". The binding layer wraps `message()` in its own "pickle decode failed: {}".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace pickle {

class Error {
public:
    enum class Stage : std::uint8_t { eval, decoding };

    static Error eval(std::size_t offset, std::string text) { return Error(Stage::eval, offset, std::move(text)); }
    static Error decoding(std::string text) { return Error(Stage::decoding, 0, std::move(text)); }

    Stage stage() const noexcept { return stage_; }
    // Meaningful for the eval stage only: the number of bytes consumed when parsing stopped.
    std::size_t offset() const noexcept { return offset_; }
    // The reason alone, e.g. "trailing bytes found" or "missing field `radius`".
    const std::string &text() const noexcept { return text_; }
    // The full text: "eval error at offset 32: trailing bytes found", "decoding error: ...".
    std::string message() const;

    friend bool operator==(const Error &, const Error &) = default;

private:
    Error(Stage stage, std::size_t offset, std::string text) : stage_(stage), offset_(offset), text_(std::move(text)) {}
    Stage stage_;
    std::size_t offset_;
    std::string text_;
};

}  // namespace pickle

#pragma once
// UTF-8 text as the launcher meets it: names and settings from outside, which may be ill-formed.
// Helpers that take "text" expect well-formed UTF-8; an ill-formed byte there counts as one
// scalar value of its own and is never cut through.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ruvo::core {

// One step of decoding: the scalar value at the start of the bytes and how many bytes it took.
// An ill-formed sequence gives valid == false, value U+FFFD and the length of its maximal
// subpart (the bytes that one replacement character stands for).
struct Utf8Step {
    char32_t value;
    std::size_t length;
    bool valid;
};

// `bytes` must not be empty.
Utf8Step decode_utf8_step(std::string_view bytes);

// The scalar values of well-formed UTF-8, or nothing when any byte sequence is ill-formed.
std::optional<std::u32string> decode_utf8(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);
// Every ill-formed subpart replaced by one U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);
void append_utf8(std::string& out, char32_t scalar);

// The Unicode White_Space property.
bool is_unicode_white_space(char32_t scalar);
std::string_view trim_white_space(std::string_view text);

std::size_t count_scalar_values(std::string_view text);
// The first `count` scalar values.
std::string_view truncate_scalar_values(std::string_view text, std::size_t count);
// The longest prefix of at most `max_bytes` bytes that ends on a character boundary.
std::string_view truncate_utf8_bytes(std::string_view text, std::size_t max_bytes);

// Full Unicode lower-casing of the root locale (one character may become several).
std::string to_lower_unicode(std::string_view text);
// Full Unicode upper-casing of the root locale ("ß" becomes "SS").
std::string to_upper_unicode(std::string_view text);
// A text as a debug print shows it: in double quotes, with quotes, backslashes and control
// characters escaped ("a\"b" for a"b); `debug_option` gives Some("…") or None.
std::string debug_quoted(std::string_view text);
std::string debug_option(const std::optional<std::string>& text);
// A-Z only; every other byte stays.
std::string to_lower_ascii(std::string_view text);

}  // namespace ruvo::core

// The Retry-After reader against the rule it states: visible ASCII (tabs allowed), spaces and tabs
// trimmed, then whole seconds with an optional "+" that fit 64 bits; nothing else is a wait.

#include <charconv>

#include "accounts/microsoft_tokens.hpp"
#include "accounts/minecraft_login.hpp"
#include "fuzz_support.hpp"

namespace {

std::optional<std::uint64_t> expected_seconds(std::string_view value) {
    for (const char c : value) {
        if (c != '\t' && (c < 0x20 || c >= 0x7f)) return std::nullopt;
    }
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    if (value.starts_with('+')) value.remove_prefix(1);
    if (value.empty()) return std::nullopt;
    std::uint64_t seconds = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (seconds > (UINT64_MAX - digit) / 10) return std::nullopt;
        seconds = seconds * 10 + digit;
    }
    return seconds;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto value = ruvo::fuzz::as_text(data, size);
    const auto seconds = ruvo::accounts::parse_retry_after(value);
    const auto expected = expected_seconds(value);
    ruvo::fuzz::require(seconds == expected, "Retry-After rule", value);
    return 0;
}

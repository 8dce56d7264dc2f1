#pragma once
// The error convention of the whole launcher: an operation yields its value or an error text
// meant for the user. Header-only, so that the platform layers below core share it.

#include <cerrno>
#include <cstring>
#include <expected>
#include <string>
#include <string_view>

namespace ruvo {

template <class T>
using Result = std::expected<T, std::string>;

// A failure that carries only its text.
inline std::unexpected<std::string> fail(std::string text) {
    return std::unexpected<std::string>(std::move(text));
}

// "{system message} (os error {code})", the wording of every operating-system failure.
inline std::string os_error_text(int code) {
    char buffer[256];
    // The GNU strerror_r may return a static string instead of filling the buffer.
    const char* message = strerror_r(code, buffer, sizeof buffer);
    return std::string(message) + " (os error " + std::to_string(code) + ")";
}

// The failure for an explicit error code, or for the current errno.
inline std::unexpected<std::string> os_error(int code) {
    return std::unexpected<std::string>(os_error_text(code));
}
inline std::unexpected<std::string> os_error() { return os_error(errno); }

}  // namespace ruvo

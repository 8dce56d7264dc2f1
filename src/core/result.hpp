#pragma once
// The error convention of the whole launcher: an operation yields its value or an error text
// meant for the user.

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
std::string os_error_text(int code);

// The failure for the current errno, or for an explicit code.
std::unexpected<std::string> os_error();
std::unexpected<std::string> os_error(int code);

}  // namespace ruvo

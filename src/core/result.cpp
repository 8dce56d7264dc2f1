#include "core/result.hpp"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace ruvo {

std::string os_error_text(int code) {
    char buffer[256];
    // The GNU strerror_r may return a static string instead of filling the buffer.
    const char* message = strerror_r(code, buffer, sizeof buffer);
    return fmt::format("{} (os error {})", message, code);
}

std::unexpected<std::string> os_error() { return os_error(errno); }

std::unexpected<std::string> os_error(int code) {
    return std::unexpected<std::string>(os_error_text(code));
}

}  // namespace ruvo

/*
 * Turns a descriptor number found in the environment into a pipe end for this process, once the
 * number proves to be an open pipe.
 */
#include "app/roles/inherited_pipe.hpp"

#include <charconv>
#include <cstdlib>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>

namespace ruvo::app {
namespace {

std::optional<int> pipe_named_by(const char* value) {
    if (value == nullptr) return std::nullopt;
    const std::string_view text(value);
    int fd = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
    // The whole text must be the number: "7" passes, while "7x", "-1" and an empty value give
    // none.
    if (error != std::errc() || end != text.data() + text.size() || fd < 0) return std::nullopt;
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) return std::nullopt;
    return fd;
}

}  // namespace

std::optional<int> take_inherited_pipe(const char* variable) {
    const auto fd = pipe_named_by(std::getenv(variable));
    ::unsetenv(variable);
    if (fd) ::fcntl(*fd, F_SETFD, FD_CLOEXEC);
    return fd;
}

}  // namespace ruvo::app

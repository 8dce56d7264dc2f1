#pragma once
// The server process a test's start left running, found by its working folder.

#include <filesystem>
#include <string>
#include <system_error>

#include <sys/types.h>

namespace ruvo::server::test_support {

// The process whose working folder is `dir`; -1 when none is.
inline pid_t process_running_in(const std::filesystem::path& dir) {
    const auto wanted = std::filesystem::weakly_canonical(dir);
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::error_code error;
        const auto cwd = std::filesystem::read_symlink(entry.path() / "cwd", error);
        if (!error && cwd == wanted) return std::stoi(entry.path().filename().string());
    }
    return -1;
}

}  // namespace ruvo::server::test_support

#pragma once
// Whether anything at all stands at a path, a dangling or looping link included: the stores
// treat only a path with no entry as missing.

#include <filesystem>
#include <system_error>

namespace ruvo::settings {

inline bool no_entry_at(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found;
}

}  // namespace ruvo::settings

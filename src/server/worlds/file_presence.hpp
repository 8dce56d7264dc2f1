#pragma once
// "Exists" as the world parts mean it: the entry's metadata can be read. Any failure of the
// question counts as absent.

#include <filesystem>
#include <system_error>

namespace ruvo::server {

// Following links.
inline bool has_metadata(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    return !error && status.type() != std::filesystem::file_type::not_found;
}

// The entry itself, a dangling link included.
inline bool has_entry(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    return !error && status.type() != std::filesystem::file_type::not_found;
}

}  // namespace ruvo::server

#pragma once
// Small file questions of the extension code: whether anything stands at a path, and the
// SHA-256 of a content file streamed through one buffer under the content limit.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::server {

inline constexpr std::uint64_t content_file_limit = 134217728;  // 128 MiB

// Lower-case hex SHA-256 of the file's bytes; "File exceeds its size limit." past 128 MiB, the
// system's text when it cannot be opened or read.
Result<std::string> hash_content_file(const std::filesystem::path& path);

// Writes all bytes to an open file, repeating interrupted and short writes; a write that makes
// no progress fails.
Result<void> write_all(int fd, std::string_view bytes);

// Creates the file, which must not exist yet, and writes the bytes into it (a staged file:
// the commit's rename makes it durable enough).
Result<void> write_new_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace ruvo::server

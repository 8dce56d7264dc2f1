#pragma once
// Whole reads of the server's files, refused above a limit that each caller names.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::server {

inline constexpr std::string_view file_too_large_text = "File exceeds its size limit.";

// The file's bytes. A file larger than `limit` bytes is refused before any of it is read, and
// one that grows past the limit while it is read is refused too; at most `limit` + 1 bytes are
// ever held. A missing or unreadable file gives the system's error text.
Result<std::string> read_server_file_bounded(const std::filesystem::path& path, std::uint64_t limit);

}  // namespace ruvo::server

#pragma once
// A whole file's bytes, with the errno of the step that failed so that callers can tell a
// missing file from one that is there but cannot be read.

#include <expected>
#include <filesystem>
#include <string>

namespace ruvo::core {

std::expected<std::string, int> read_file_bytes(const std::filesystem::path& file);

}  // namespace ruvo::core

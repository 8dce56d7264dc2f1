#pragma once
// Whole files read into memory, with a bound on their size.

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/result.hpp"

namespace ruvo::desktop {

// The file's bytes; a file larger than `max_bytes` fails with "The file is too large.".
// Other failures give the system's text.
Result<std::string> read_file_bytes(const std::filesystem::path& file, std::uintmax_t max_bytes);

}  // namespace ruvo::desktop

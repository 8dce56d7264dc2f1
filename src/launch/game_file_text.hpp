#pragma once
// Small pieces the game file stages share: reading a downloaded record as text, and sizes in
// the log's megabytes.

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/result.hpp"

namespace ruvo::launch {

// The whole file as UTF-8 text; the system's error text, or "stream did not contain valid
// UTF-8".
Result<std::string> read_utf8_file(const std::filesystem::path& file);

// Bytes in MB of 1,048,576 bytes, for "{:.1} MB".
inline double megabytes(std::uint64_t bytes) { return static_cast<double>(bytes) / 1048576.0; }

}  // namespace ruvo::launch

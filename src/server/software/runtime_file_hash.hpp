#pragma once
// The SHA-256 of one file of a loader runtime, recorded at installation and compared before
// every start. Blocking: callers run it on the blocking pool.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::server::software {

inline constexpr std::uint64_t runtime_file_limit = 536870912;  // 512 MiB
inline constexpr std::string_view runtime_file_too_large_text = "Runtime file exceeds its size limit.";

// 64 lower-case hex digits. The file streams through one 64 KiB buffer; it is refused as soon
// as more than the limit has been read. An open or read failure gives the system's text.
Result<std::string> hash_runtime_file(const std::filesystem::path& file);

}  // namespace ruvo::server::software

#pragma once
// One manifest member out of a downloaded modpack archive.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/zip/archive.hpp"

namespace ruvo::mods {

// Larger manifests count as missing, so that no archive inflates into memory without end.
inline constexpr std::uint64_t archive_member_limit = 16ULL * 1024 * 1024;

// The whole content of the member stored under exactly `name` (case and folder included), its
// CRC-32 checked. Nothing when it is missing, encrypted, of an unknown method, damaged, failing
// its checksum, recorded above archive_member_limit or not valid UTF-8; the reason is not told.
std::optional<std::string> read_archive_member(const core::zip::Archive& archive, std::string_view name);

}  // namespace ruvo::mods

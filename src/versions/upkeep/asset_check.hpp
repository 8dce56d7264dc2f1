#pragma once
// The check of a version's downloaded asset objects against the digests of its asset index.

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace ruvo::versions {

// True for exactly 40 hex digits of either case.
bool is_sha1_hex(std::string_view text);

// Reads <assets>/indexes/<index id>.json and deletes every object under <assets>/objects that
// is a plain file whose content does not match its SHA-1; the number deleted. Each distinct
// hash is looked at once. An unreadable index, one without "objects", a missing object and a
// failed deletion all count nothing. `index_id` must already be a safe file name.
std::uint64_t check_asset_objects(const std::filesystem::path& assets, std::string_view index_id);

}  // namespace ruvo::versions

#pragma once
// The test of content bytes before they are stored: a ZIP or JAR whose central directory names
// the metadata file that the kind and the server software need. Nothing is unpacked.

#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::server {

inline constexpr std::string_view invalid_content_archive_text = "Content is not a valid ZIP/JAR.";
inline constexpr std::string_view missing_content_metadata_text =
    "The selected download does not contain the expected server content metadata.";

// The archive is opened from its file (staged or the owner's), so its bytes are never held twice.
Result<void> check_extension_archive(const std::filesystem::path& archive, std::string_view kind,
                                     std::string_view engine);

}  // namespace ruvo::server

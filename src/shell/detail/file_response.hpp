#pragma once
// Answers for files of the asset scope: one byte range at most, a type that is never a page,
// and headers that keep a served file from acting as one of the program's pages.

#include <filesystem>
#include <string_view>

#include "shell/asset_scope.hpp"
#include "shell/config.hpp"

namespace ruvo::shell::detail {

// `path` is the decoded absolute path asked for; `range` the Range header (empty for none).
AssetResponse answer_file_request(const AssetScope& scope, const std::filesystem::path& path, std::string_view range);

// The media type by extension; unknown kinds are application/octet-stream, never HTML.
std::string_view file_media_type(const std::filesystem::path& path);

}  // namespace ruvo::shell::detail

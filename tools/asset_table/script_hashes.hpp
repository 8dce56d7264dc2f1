#pragma once
// Policy hash sources: one per script file, and one per inline script of a page.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "asset_folder.hpp"

namespace ruvo::asset_table {

// "'sha256-<standard base64 of the SHA-256 digest>'".
std::string csp_hash_source(std::string_view bytes);

// A source for each ".js" file, in the order of the paths compared without regard to case.
std::vector<std::string> global_script_hashes(std::span<const AssetFile> files);

// The bodies of a page's <script> elements that have no "src".
std::vector<std::string_view> inline_scripts(std::string_view html);

}  // namespace ruvo::asset_table

#pragma once
// What the interface-mod installer accepts from the front end: download and versions addresses
// on the maker's site, jar names, digests, and the keys its records, cache folders and locks use.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/http/url.hpp"
#include "core/result.hpp"
#include "mods/ruvoui_records.hpp"

namespace ruvo::core {
class AppHandle;
}

namespace ruvo::mods {

inline constexpr std::string_view ruvoui_state_file_name = "ruvoui-external-state.json";

// <app data>/ruvoui-external-state.json. Nothing is created.
std::filesystem::path ruvoui_state_file_path(const core::AppHandle* app);

// The cache folder of one state key: the key trimmed, every character but ASCII letters,
// digits, "-", "." and "_" made "_", "unknown" for an empty or all-dots result.
std::filesystem::path ruvoui_cache_entry_dir(const std::filesystem::path& cache_dir, std::string_view state_key);

// "{loader}-{minecraft}" for Forge and NeoForge, else the game version unchanged.
std::string ruvoui_state_key(const RuvoUiExternalSpec& request);

// Trimmed, trailing "/" and "\" dropped, ASCII lower-cased.
std::string normalize_folder_key(std::string_view folder);

// An https address on the maker's site (its host or the "www." form), parsed by the WHATWG rules.
// "Invalid RuvoUI URL", "RuvoUI URL must be HTTPS" or "RuvoUI URL host is not allowed".
Result<core::http::Url> check_ruvoui_url(std::string_view address);
// And under one of the mod's download folders; "RuvoUI download URL path is not allowed".
Result<void> check_ruvoui_download_url(std::string_view address);
// The same path test for the versions list; gives the address serialised again.
Result<std::string> check_ruvoui_versions_url(std::string_view address);

// The path as the parser serialises it: percent-encoded, dot segments resolved, "/" when empty.
std::string url_path_text(const core::http::Url& url);

// A name of the form "ruvoui….jar" in any letter case, with no separator and no "..", tested
// trimmed.
bool is_safe_ruvoui_filename(std::string_view name);

// ASCII lower case "ruvoui" at the start and ".jar" at the end. Jars of the interface mod are
// found and cleared by it.
bool is_ruvoui_jar_file_name(std::string_view name);

// 64 hex digits, trimmed, in lower case; none for anything else.
std::optional<std::string> normalize_sha256(std::string_view text);

}  // namespace ruvo::mods

#pragma once
// The converter tool's jar: kept at <app data>/tools/ResourcePackConverter-2.2.6.jar, fetched
// once from its release download and accepted only with the configured SHA-256.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/app_handle.hpp"
#include "core/result.hpp"

namespace ruvo::resource_packs {

inline constexpr std::string_view converter_version = "2.2.6";
inline constexpr std::uint64_t converter_jar_min_size = 100'000;
// Far above any release of the tool; a bigger answer is no jar of it.
inline constexpr std::uint64_t converter_jar_max_size = 64ULL * 1024 * 1024;
inline constexpr std::string_view invalid_converter_jar_error = "Downloaded ResourcePackConverter is not a valid jar.";

// <app data>/tools/ResourcePackConverter-2.2.6.jar
std::filesystem::path converter_jar_path(const std::filesystem::path& app_data);

// At least 100,000 bytes and starting with "PK"; anything unreadable is not usable.
bool is_valid_converter_jar(const std::filesystem::path& path);

// The jar's full path: the one on disk when it is usable and has the configured digest,
// otherwise a fresh download. Blocks for the download; calls are serialised, so two commands
// never write the same partial file.
Result<std::filesystem::path> ensure_converter_jar(const core::AppHandle* app);

}  // namespace ruvo::resource_packs

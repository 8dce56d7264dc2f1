#pragma once
// The Java a launch would use now: the player's own executable, the launcher's runtime of the
// target major, or an exact match found on the machine; otherwise "NEEDS_DOWNLOAD:{major}".

#include <cstdint>
#include <string>
#include <string_view>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "settings/settings.hpp"
#include "versions/java/java_search.hpp"

namespace ruvo::versions {

inline constexpr std::string_view needs_download_prefix = "NEEDS_DOWNLOAD:";

struct JavaChoice {
    std::string path;
    std::string source;  // "manual", "local" or "system"
    std::uint32_t version = 0;
    bool operator==(const JavaChoice&) const = default;
};

// The settings' executable, trimmed; none when absent or blank.
std::optional<std::string> configured_java_executable(const settings::Settings& settings);

// The settings' major below what the version requires: the message that says so.
std::string settings_java_too_low_text(std::uint32_t chosen, std::uint32_t required);

Result<JavaChoice> resolve_configured_java(const core::AppHandle& app, const settings::Settings& settings,
                                           std::uint32_t required_major,
                                           const JavaSearchOptions& search = this_system_java_search());

// The executable for a local server of `major`: the settings' executable or a runtime of that
// major, the settings' major ignored. Blocking: run it on the blocking pool.
Result<std::string> resolve_server_java(core::AppHandle& app, std::uint32_t major,
                                        const JavaSearchOptions& search = this_system_java_search());

}  // namespace ruvo::versions

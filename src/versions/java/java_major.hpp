#pragma once
// Which Java major a Minecraft version needs: from its id, its record, or the record stored in
// the app data folder.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/app_handle.hpp"
#include "versions/records/version.hpp"

namespace ruvo::versions {

// An optional "+" and decimal digits only, fitting 32 bits; else nothing.
std::optional<std::uint32_t> parse_java_major_text(std::string_view text);

// The id rule: 1.21 and 1.20.5 need 21, 1.18 to 1.20 need 17, 1.17 needs 16, year versions and
// week snapshots after 25 need 25, everything else 8.
std::uint32_t required_java_major(std::string_view version_id);

// javaVersion.majorVersion raised to at least 8, else the id rule on the record's id.
std::uint32_t record_java_major(const VersionDetails& details);

// The record stored as versions/<id>/<id>.json (its bases not followed), else the id rule.
std::uint32_t local_required_java_major(const core::AppHandle& app, std::string_view version_id);

// Whether a Java `major` can run a version that asks for `target`: at least the target, and
// never a Java 26 or newer for a target of 25 or below.
constexpr bool is_compatible_java_major(std::uint32_t major, std::uint32_t target) {
    return major >= target && (target >= 26 || major <= 25);
}

}  // namespace ruvo::versions

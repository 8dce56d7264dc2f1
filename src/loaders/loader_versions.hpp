#pragma once
// Ordering and choosing loader versions as the Forge and NeoForge repositories list them.

#include <compare>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ruvo::loaders {

// True when the ASCII-lowered version holds "beta", "alpha", "rc" or "snapshot" anywhere.
bool is_prerelease_version(std::string_view version);

// By the runs of ASCII digits, as unsigned 64-bit numbers (a run too long for that is left out):
// 1.20.1-47.2.0 is 1,20,1,47,2,0 and 21.1.77-beta equals 21.1.77. A key that is a prefix of the
// other is the smaller.
std::strong_ordering compare_loader_versions(std::string_view a, std::string_view b);

// Among the versions that start with `prefix`, the greatest that is no prerelease, else the
// greatest of them; nothing when none starts with it. Equal keys keep their list order.
std::optional<std::string> pick_latest_stable_version(std::span<const std::string> versions, std::string_view prefix);

// The prefix NeoForge versions of a Minecraft version begin with: "1.21.1" -> "21.1.",
// "1.21" -> "21.0.", "26.1" -> "26.1.0."; nothing unless the version is dot-separated digits.
std::optional<std::string> neoforge_version_prefix(std::string_view minecraft_version);

// Whether a loader version may name the files made from it ("{V}-installer.jar", version ids,
// work folders): a version that fails this is treated as not listed.
bool is_safe_loader_version(std::string_view version);

}  // namespace ruvo::loaders

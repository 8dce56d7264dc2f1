/*
 * Compares versions by the numbers in them and picks the newest one for a given prefix. Each
 * version is reduced to a list of integers, so text between the numbers has no say in the order;
 * whether a version is a prerelease is tested separately on its text. A NeoForge caller first
 * derives the prefix from the Minecraft version and then passes it to the choice. The functions
 * keep no state.
 */
#include "loaders/loader_versions.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

#include "core/names.hpp"
#include "core/text/utf8.hpp"

namespace ruvo::loaders {

namespace loader_versions_detail {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Every character that is not a digit only separates runs, so "1.20.1-47.2.0" and "1.20.1.47.2.0"
// have the same key. A version without digits gives an empty key, which sorts before all others.
std::vector<std::uint64_t> version_key(std::string_view version) {
    std::vector<std::uint64_t> key;
    std::size_t i = 0;
    while (i < version.size()) {
        if (!is_ascii_digit(version[i])) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < version.size() && is_ascii_digit(version[i])) ++i;
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(version.data() + start, version.data() + i, value);
        // A run above the 64-bit range fails to parse and adds nothing, so the numbers after it
        // move one place forward in the key.
        if (error == std::errc{} && end == version.data() + i) key.push_back(value);
    }
    return key;
}

// The check for an empty part is needed because all_of is true for an empty range; without it
// "1..2" would pass as a version.
bool all_digits(std::string_view part) {
    return !part.empty() && std::ranges::all_of(part, is_ascii_digit);
}

}  // namespace loader_versions_detail

bool is_prerelease_version(std::string_view version) {
    const std::string lower = core::to_lower_ascii(version);
    for (const std::string_view mark : {"beta", "alpha", "rc", "snapshot"}) {
        if (lower.find(mark) != std::string::npos) return true;
    }
    return false;
}

std::strong_ordering compare_loader_versions(std::string_view a, std::string_view b) {
    const auto left = loader_versions_detail::version_key(a);
    const auto right = loader_versions_detail::version_key(b);
    // Numbers are compared in turn, so 47.10.0 comes after 47.9.0, where plain text order would
    // put it before.
    return std::lexicographical_compare_three_way(left.begin(), left.end(), right.begin(), right.end());
}

std::optional<std::string> pick_latest_stable_version(std::span<const std::string> versions, std::string_view prefix) {
    std::vector<std::string> matching;
    for (const auto& version : versions) {
        // The prefix should end in its separator: "21.1." keeps out "21.10.5", which "21.1" would
        // let in.
        if (version.starts_with(prefix)) matching.push_back(version);
    }
    if (matching.empty()) return std::nullopt;
    // Sorted in ascending order and then searched from the back. The stable sort keeps list order
    // among equal keys, so the one listed last wins.
    std::ranges::stable_sort(matching, [](const std::string& a, const std::string& b) {
        return compare_loader_versions(a, b) < 0;
    });
    const auto stable = std::find_if(matching.rbegin(), matching.rend(),
                                     [](const std::string& version) { return !is_prerelease_version(version); });
    // With 21.1.77 and 21.1.78-beta the result is 21.1.77; with betas alone it is the greatest
    // beta.
    return stable != matching.rend() ? *stable : matching.back();
}

std::optional<std::string> neoforge_version_prefix(std::string_view minecraft_version) {
    std::vector<std::string_view> parts;
    for (std::string_view rest = minecraft_version;;) {
        const auto dot = rest.find('.');
        // The last part has no dot after it, and substr then takes the rest. At least one part is
        // always added, even for an empty version, so parts[0] below exists.
        parts.push_back(rest.substr(0, dot));
        if (dot == std::string_view::npos) break;
        rest.remove_prefix(dot + 1);
    }
    if (!std::ranges::all_of(parts, loader_versions_detail::all_digits)) return std::nullopt;
    const auto part_or_zero = [&](std::size_t index) { return index < parts.size() ? parts[index] : "0"; };
    std::string prefix;
    // A leading 1 is dropped: "1.21.1" gives "21.1." and "1.21" gives "21.0.". Other versions keep
    // three numbers, so "26.1" gives "26.1.0.". Parts beyond the third are ignored.
    if (parts[0] == "1") {
        if (parts.size() == 1) return std::nullopt;
        prefix.append(parts[1]).append(".").append(part_or_zero(2));
    } else {
        prefix.append(parts[0]).append(".").append(part_or_zero(1)).append(".").append(part_or_zero(2));
    }
    return prefix + ".";
}

// Tests the complete installer name, not the bare version, because the rule for safe names applies
// to the file name as a whole.
bool is_safe_loader_version(std::string_view version) {
    std::string installer(version);
    installer += "-installer.jar";
    return core::is_safe_file_name(installer);
}

}  // namespace ruvo::loaders

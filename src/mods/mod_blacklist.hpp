#pragma once
// The maker's mod blacklist: for one Minecraft version, pairs of mods that must not be combined.
// Read strictly from the published text and handed to the front end unchanged; the core
// interprets none of its fields.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_handle.hpp"
#include "core/json/schema.hpp"
#include "core/result.hpp"

namespace ruvo::mods {

inline constexpr std::string_view blacklist_log_event = "blacklist:log";

struct IncompatiblePair {
    std::string mod_a;
    std::string version_a;
    std::string mod_b;
    std::string version_b;
    std::string action;
    std::optional<std::string> target_version;
};

constexpr auto json_fields(json::For<IncompatiblePair>) {
    return json::record<IncompatiblePair>(
        "IncompatiblePair", json::field("mod_a", &IncompatiblePair::mod_a),
        json::field("version_a", &IncompatiblePair::version_a), json::field("mod_b", &IncompatiblePair::mod_b),
        json::field("version_b", &IncompatiblePair::version_b), json::field("action", &IncompatiblePair::action),
        json::field("target_version", &IncompatiblePair::target_version));
}

struct ModBlacklist {
    std::string minecraft_version;
    std::vector<IncompatiblePair> incompatible_pairs;  // in the published order
};

constexpr auto json_fields(json::For<ModBlacklist>) {
    return json::record<ModBlacklist>("ModBlacklist",
                                      json::field("minecraft_version", &ModBlacklist::minecraft_version),
                                      json::field("incompatible_pairs", &ModBlacklist::incompatible_pairs).or_empty());
}

// One JSON value with white space around it at most; a key given twice, a missing text, a value
// of another kind or one bad pair makes the whole list unreadable.
Result<ModBlacklist> deserialize_mod_blacklist(std::string_view body);

// The fetch's answer as compact JSON: "null" when there is no list, every pair key always
// written (an absent target_version as null).
std::string serialize_mod_blacklist_result(const std::optional<ModBlacklist>& blacklist);

// One line of the fetch's log: on standard output, then as "blacklist:log" (a failed send is
// not reported).
void emit_blacklist_log(core::AppHandle& app, std::string_view line);

}  // namespace ruvo::mods

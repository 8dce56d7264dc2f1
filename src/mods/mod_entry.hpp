#pragma once
// One mod of a modpack: a project of a content service, or a jar the player brought in himself
// (its slug then begins with "local:").

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/json/json.hpp"

namespace ruvo::mods {

inline constexpr std::string_view local_slug_prefix = "local:";

struct ModEntry {
    std::string slug;
    std::string title;
    std::optional<std::string> icon_url;
    bool enabled = true;
    std::optional<std::string> local_file;  // the jar's name in the modpack's local-mods folder
    std::optional<std::string> version_id;  // none: the newest fitting version
    bool operator==(const ModEntry&) const = default;
};

constexpr auto json_fields(json::For<ModEntry>) {
    using json::field;
    return json::record<ModEntry>("ModEntry", field("slug", &ModEntry::slug), field("title", &ModEntry::title),
                                  field("icon_url", &ModEntry::icon_url),
                                  field("enabled", &ModEntry::enabled).or_value(true),
                                  field("local_file", &ModEntry::local_file),
                                  field("version_id", &ModEntry::version_id))
        .last_wins();
}

// The entry as a generic object: all six keys, absent values as null.
nlohmann::ordered_json mod_entry_to_json_value(const ModEntry& entry);

}  // namespace ruvo::mods

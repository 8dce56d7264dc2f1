#pragma once
// The modpack store's records: the store, each modpack, its automatic-default range and its
// base kind. One JSON form for the store file, command arguments and answers.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/json.hpp"
#include "core/result.hpp"
#include "loaders/basics/mod_loader.hpp"
#include "mods/mod_entry.hpp"

namespace ruvo::mods {

using loaders::ModLoader;

enum class ModpackBase : unsigned char { sodium, vulcan, custom };

constexpr auto json_variants(json::For<ModpackBase>) {
    return json::variants<ModpackBase>(
        {{"sodium", ModpackBase::sodium}, {"vulcan", ModpackBase::vulcan}, {"custom", ModpackBase::custom}})
        .or_one_key_object();
}

struct ModpackAutoDefault {
    std::string min;  // lowest Minecraft version of the range, included
    std::string max;  // highest, included
    std::string note;
    bool operator==(const ModpackAutoDefault&) const = default;
};

using DependencyOverrides = std::map<std::string, std::string>;  // project key -> version id

struct Modpack {
    std::string id;
    std::string name;
    ModpackBase base = ModpackBase::custom;
    bool performance_enabled = false;
    std::vector<ModEntry> mods;
    DependencyOverrides dependency_overrides;
    std::optional<ModpackAutoDefault> auto_default;
    ModLoader loader = ModLoader::fabric;
    std::optional<std::string> icon_url;
    bool operator==(const Modpack&) const = default;
};

struct ModsStore {
    std::vector<Modpack> modpacks;
    std::string active_modpack_id;
    bool modpack_explicitly_selected = false;
    bool operator==(const ModsStore&) const = default;
};

constexpr auto json_fields(json::For<ModpackAutoDefault>) {
    using json::field;
    using A = ModpackAutoDefault;
    return json::record<A>("ModpackAutoDefault", field("min", &A::min), field("max", &A::max),
                           field("note", &A::note))
        .last_wins();
}

constexpr auto json_fields(json::For<Modpack>) {
    using json::field;
    using M = Modpack;
    return json::record<M>("Modpack", field("id", &M::id), field("name", &M::name), field("base", &M::base),
                           field("performance_enabled", &M::performance_enabled).or_value(false),
                           field("mods", &M::mods).or_empty(),
                           field("dependency_overrides", &M::dependency_overrides).or_empty(),
                           field("auto_default", &M::auto_default),
                           field("loader", &M::loader).or_value(ModLoader::fabric),
                           field("icon_url", &M::icon_url))
        .last_wins();
}

constexpr auto json_fields(json::For<ModsStore>) {
    using json::field;
    using S = ModsStore;
    return json::record<S>("ModsStore", field("modpacks", &S::modpacks),
                           field("active_modpack_id", &S::active_modpack_id),
                           field("modpack_explicitly_selected", &S::modpack_explicitly_selected).or_value(false))
        .last_wins();
}

// The file layout (two-space indent, no final line break) and the compact layout of answers.
std::string mods_store_file_text(const ModsStore& store);
std::string mods_store_compact_text(const ModsStore& store);
std::string modpack_compact_text(const Modpack& modpack);

// A generic JSON value: read by the record rules; the error names the key, kind or record.
Result<ModsStore> read_mods_store_value(const nlohmann::ordered_json& value);
Result<Modpack> read_modpack_text(std::string_view text);

// The nine keys of the modpack as a generic object; mods through mod_entry_to_json_value.
nlohmann::ordered_json modpack_to_json_value(const Modpack& modpack);

}  // namespace ruvo::mods

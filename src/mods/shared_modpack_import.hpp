#pragma once
// Taking over a modpack another player shared: its contents under a name of the player's own,
// with a fresh id, without the sharer's local jars, made the active modpack.

#include <string_view>
#include <vector>

#include "core/app_handle.hpp"
#include "core/json/json.hpp"
#include "core/result.hpp"
#include "mods/modpack_records.hpp"

namespace ruvo::mods {

inline constexpr std::string_view shared_modpack_default_name = "Shared Modpack";

// The sharing side sends an array, whatever it holds, for "no overrides"; null stays an error.
struct SharedDependencyOverrides : DependencyOverrides {};

}  // namespace ruvo::mods

template <>
struct ruvo::json::detail::Codec<ruvo::mods::SharedDependencyOverrides> {
    using Map = ruvo::mods::DependencyOverrides;
    template <class Src>
    static bool read(Src& src, ruvo::mods::SharedDependencyOverrides& out) {
        if (src.kind() != Kind::array) return MapCodec<Map>::read(src, static_cast<Map&>(out));
        nlohmann::ordered_json ignored;
        out.clear();
        return src.read_raw(ignored);
    }
    static nlohmann::ordered_json write(const ruvo::mods::SharedDependencyOverrides& value) {
        return MapCodec<Map>::write(value);
    }
};

namespace ruvo::mods {

struct SharedModpackPayload {
    ModpackBase base = ModpackBase::custom;
    bool performance_enabled = false;
    std::vector<ModEntry> mods;
    SharedDependencyOverrides dependency_overrides;
    ModLoader loader = ModLoader::fabric;
};

// A key given twice is an error here, unlike in the store.
constexpr auto json_fields(json::For<SharedModpackPayload>) {
    using json::field;
    using P = SharedModpackPayload;
    return json::record<P>("SharedModpackPayload", field("base", &P::base),
                           field("performance_enabled", &P::performance_enabled), field("mods", &P::mods),
                           field("dependency_overrides", &P::dependency_overrides).or_empty(),
                           field("loader", &P::loader).or_value(ModLoader::fabric));
}

// Without the entries that stand for jars on the sharing side (a local file, or a "local:" slug).
std::vector<ModEntry> drop_local_entries(const std::vector<ModEntry>& mods);

Result<Modpack> import_shared_modpack(core::AppHandle& app, std::string_view name,
                                      const SharedModpackPayload& payload);

}  // namespace ruvo::mods

/*
 * Builds the world that a staged server of another version will run. The chosen world is converted
 * into a staging folder inside the staged server, checked against the new version there, and given
 * its height datapack, renamed rules and a new record. Only the finished folder is renamed to its
 * id and selected in the staged server's properties. A selected world that has no folder yet takes
 * a shorter path and is created new.
 */
#include "server/worlds/version_world.hpp"

#include <fmt/format.h>

#include <limits>
#include <optional>
#include <system_error>

#include "core/json/json.hpp"
#include "core/staging_dir.hpp"
#include "platform/rename.hpp"
#include "server/config/server_config.hpp"
#include "server/files/bounded_read.hpp"
#include "server/files/game_rule_schema.hpp"
#include "server/files/server_json.hpp"
#include "server/files/server_paths.hpp"
#include "server/worlds/file_presence.hpp"
#include "server/worlds/height_datapack.hpp"
#include "server/worlds/layout_migration.hpp"
#include "server/worlds/world_create.hpp"
#include "server/worlds/world_metadata.hpp"
#include "server/worlds/world_params.hpp"
#include "server/worlds/world_record.hpp"
#include "server/worlds/world_select.hpp"
#include "server/worlds/world_software.hpp"
#include "server/worlds/world_version_check.hpp"

namespace ruvo::server {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t overworld_limit = 65536;
constexpr std::string_view overworld_in_pack = "data/minecraft/dimension_type/overworld.json";

// A member that is an integer fitting 64 signed bits; fractions, texts and larger values are not.
std::optional<std::int64_t> signed_member(const nlohmann::ordered_json& object, std::string_view key) {
    if (!object.is_object()) return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer()) return std::nullopt;
    if (found->is_number_unsigned()) {
        const auto wide = found->get<std::uint64_t>();
        // The JSON library stores a parsed non-negative integer as unsigned, so ordinary values
        // such as 384 come through here. Anything above 9223372036854775807 would turn negative in
        // the cast below.
        if (wide > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return std::int64_t(wide);
    }
    return found->get<std::int64_t>();
}

// Separates two failures. An absent member, a fraction such as 1.5 or a number too wide for 64
// bits gives the `missing` text; 3000000000 fits 64 bits but not 32 and gives the `invalid` text.
Result<std::int32_t> height_value(const nlohmann::ordered_json& pack, std::string_view key, std::string_view missing,
                                  std::string_view invalid) {
    const auto value = signed_member(pack, key);
    if (!value) return fail(std::string(missing));
    if (*value < std::numeric_limits<std::int32_t>::min() || *value > std::numeric_limits<std::int32_t>::max())
        return fail(std::string(invalid));
    return std::int32_t(*value);
}

// The copy's build range from its height datapack, checked with the record, and the datapack
// written again in the new server's pack format.
Result<void> carry_custom_height(const fs::path& staged_dir, const fs::path& copy, WorldRecord& record) {
    // Without a height datapack the record keeps the range it came with: its own, or the defaults
    // of base_record.
    if (!has_metadata(copy / height_datapack_folder)) return {};
    auto bytes =
        read_server_file_bounded(copy / height_datapack_folder / std::string(overworld_in_pack), overworld_limit);
    if (!bytes) return fail(std::move(bytes.error()));
    auto pack = json::read_text<nlohmann::ordered_json>(*bytes);
    if (!pack) return fail(json_error_text(std::move(pack.error())));
    auto min_y = height_value(*pack, "min_y", "Missing custom minimum Y.", "Invalid custom minimum Y.");
    if (!min_y) return fail(std::move(min_y.error()));
    auto height = height_value(*pack, "height", "Missing custom build height.", "Invalid custom build height.");
    if (!height) return fail(std::move(height.error()));
    // Both values go into the record first, since the check judges them together with its name,
    // seed and world type. The name must therefore already be the final one when this is called.
    record.min_y = *min_y;
    record.height = *height;
    if (auto valid = validate_world_params(record.name, record.seed, record.world_type, record.min_y, record.height);
        !valid)
        return valid;
    return write_world_height_datapack(staged_dir, copy, record.min_y, record.height);
}

// Reads and rewrites the rules inside the copy, so the source world's file keeps its old names.
// `old_version` is the version the world last ran with, not the one the live server is set to.
Result<void> carry_game_rules(const fs::path& staged_dir, const fs::path& copy, std::string_view old_version) {
    auto staged_config = load_server_config(staged_dir);
    if (!staged_config) return fail(std::move(staged_config.error()));
    auto saved = read_server_json_bounded(copy / "ruvo-rules.json");
    if (!saved) return fail(std::move(saved.error()));
    return write_rules_json(copy / "ruvo-rules.json", translate_game_rules(*saved, old_version, staged_config->version));
}

// A world's own record is taken whole. Only a world without one gets values from its NBT, marked
// as copied, with the range -64 to 319 (384 blocks up from -64).
WorldRecord base_record(const std::optional<WorldRecord>& own, const WorldMetadata& metadata) {
    if (own) return *own;
    // Values from the world's own NBT follow the rules typed ones do.
    const std::string name = record_name_from_nbt(metadata.level_name);
    return {.name = name.empty() ? "World" : name,
            .seed = record_seed_from_nbt(metadata.seed.value_or("")),
            .world_type = "minecraft:normal",
            .min_y = -64,
            .height = 384,
            .copied = true};
}

// A name without a folder is accepted only if it is the active world, one selected but not
// generated yet. Any other such name is a world that has gone, and fails.
Result<std::string> fresh_world(const fs::path& live_dir, const fs::path& staged_dir, std::string_view world_name) {
    auto active = active_world_name(live_dir);
    if (!active) return fail(std::move(active.error()));
    if (*active != world_name) return fail(std::string(source_world_gone_text));
    return create_world_files(staged_dir, "New world", "", "minecraft:normal", -64, 384);
}

}  // namespace

// A rule whose name the new schema has keeps it. Otherwise its old schema entry is looked up and
// the new entry with the same label gives the name. If "a" is labelled "L" in the old schema and
// "b" is labelled "L" in the new one, a saved "a" becomes "b".
std::map<std::string, std::string> translate_game_rules(const std::map<std::string, std::string>& saved,
                                                        std::string_view old_version, std::string_view new_version) {
    // The schema's label names a rule alike in every version; only the rule's name changes.
    const auto old_schema = game_rule_schema(old_version);
    const auto new_schema = game_rule_schema(new_version);
    const auto new_name = [&](const std::string& name) -> std::optional<std::string> {
        for (const auto& entry : new_schema) {
            if (entry.key == name) return name;
        }
        for (const auto& old_entry : old_schema) {
            // Rules may have been saved without a namespace, so a saved "x" also matches the
            // schema key "minecraft:x".
            if (old_entry.key != name && old_entry.key != "minecraft:" + name) continue;
            for (const auto& entry : new_schema) {
                if (entry.label == old_entry.label) return entry.key;
            }
            return std::nullopt;
        }
        return std::nullopt;
    };
    std::map<std::string, std::string> translated;
    for (const auto& [name, value] : saved) {
        // Two saved names can lead to one new name. The map is walked in byte order and the later
        // one overwrites: with "minecraft:x" and "x" both ending as "minecraft:x", the value of
        // "x" stays.
        if (auto to = new_name(name)) translated[*to] = value;
    }
    return translated;
}

// The order of steps carries the guarantees: sources are read and checked first, all changes
// happen in the staging copy, and the staged server gets the new folder only when its contents are
// complete.
Result<std::string> prepare_world_for_version_change(const fs::path& live_dir, const fs::path& staged_dir,
                                                     std::string_view world_name) {
    auto world = resolve_server_path(live_dir, world_name);
    if (!world) return fail(std::move(world.error()));
    std::error_code error;
    if (!fs::is_directory(*world, error)) return fresh_world(live_dir, staged_dir, world_name);

    auto staged_config = load_server_config(staged_dir);
    if (!staged_config) return fail(std::move(staged_config.error()));
    auto own = read_world_record(*world);
    if (!own) return fail(std::move(own.error()));
    // A folder with neither level.dat nor a record is not accepted as a world. Either one is
    // enough.
    if (!has_metadata(*world / "level.dat") && !*own) return fail(std::string(choose_source_world_text));
    // Both are read even when the record names the version: a damaged file is reported, not skipped.
    if (auto versions = read_server_json_bounded(live_dir / world_versions_file); !versions)
        return fail(std::move(versions.error()));
    if (auto live_config = load_server_config(live_dir); !live_config) return fail(std::move(live_config.error()));
    // The version the world was last run with decides its layout, whatever the server runs now.
    auto old_version = world_minecraft_version(live_dir, *world);
    if (!old_version) return fail(std::move(old_version.error()));
    auto source_engine = world_engine(live_dir, *world);
    if (!source_engine) return fail(std::move(source_engine.error()));

    // The staging folder lies inside the staged server, next to the final place, so the last step
    // is a plain rename and not a second copy.
    auto stage = core::unique_stage_path(staged_dir);
    if (!stage) return fail(std::move(stage.error()));
    if (auto migrated = world_layout_migration(*world, stage->path(), *source_engine, staged_config->engine,
                                               version_at_least_26(*old_version));
        !migrated)
        return fail(std::move(migrated.error()));
    // The check runs on the converted copy and against the staged server, because that pair is
    // what will run together.
    if (auto fits = check_world_version(staged_dir, stage->path()); !fits) return fail(std::move(fits.error()));
    WorldMetadata metadata;
    // A world accepted on its record alone may have no level.dat. The metadata then stays empty,
    // and base_record returns the record without looking at it.
    if (has_metadata(stage->path() / "level.dat")) {
        auto read = read_world_metadata(stage->path());
        if (!read) return fail(std::move(read.error()));
        metadata = std::move(*read);
    }

    WorldRecord record = base_record(*own, metadata);
    record.id = new_world_id();
    // A world "Survival" moved to 1.21.4 goes in as "Survival (1.21.4)". The longer text passes
    // through the name rules again, since the suffix was not part of the name they saw before.
    record.name = record_name_from_nbt(fmt::format("{} ({})", record.name, staged_config->version));
    record.engine = staged_config->engine;
    record.minecraft_version = staged_config->version;
    if (auto height = carry_custom_height(staged_dir, stage->path(), record); !height) return fail(std::move(height.error()));
    if (auto rules = carry_game_rules(staged_dir, stage->path(), *old_version); !rules) return fail(std::move(rules.error()));
    // Written after the height step, which may still change the range in the record.
    if (auto written = write_world_records(stage->path() / world_record_file, record); !written)
        return fail(std::move(written.error()));
    // The new id is also the folder name. The rename does not replace, so an existing item of that
    // name makes this fail and is not overwritten.
    if (auto moved = platform::rename_no_replace(stage->path(), staged_dir / record.id); !moved)
        return fail(std::move(moved.error()));
    (void)stage->keep();
    // Selected last, when the folder the id names is already in place.
    if (auto selected = world_properties(staged_dir, record.id); !selected) return fail(std::move(selected.error()));
    return record.id;
}

}  // namespace ruvo::server

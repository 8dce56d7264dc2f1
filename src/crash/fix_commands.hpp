/*
 * Defines each repair step as a small struct, joins the structs into one variant, and describes
 * their JSON shape with json_fields overloads. A JSON object's "op" value picks the alternative,
 * and that struct's record then says which fields to read or write. The structs hold plain data
 * and check nothing; limits and refusals are applied when a command is executed. Adding a kind
 * means touching the struct, the variant, its record and the tag list together, and the summary
 * and executor visitors as well.
 */
#pragma once
// The repair steps that the crash analysis proposes and the player applies: a tagged union keyed
// by "op", read from the service's text or from a front-end argument, and written compact with
// every field present (absent optionals as null).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/json.hpp"
#include "core/result.hpp"

namespace ruvo::crash {

// Its own namespace: some kind names are also those of the local crash actions.
namespace fix {

// Whole gigabytes as requested. The executor raises or lowers the number to fit the range from 2
// to the machine's maximum, so 0 is accepted here and ends up as 2.
struct SetRamGb {
    std::uint32_t value = 0;
    // The variant can be compared with == only if every alternative can, which is why even the
    // structs without fields declare this.
    bool operator==(const SetRamGb&) const = default;
};
// Relative to the RAM setting at the moment the command runs, not at the start of the batch: after
// set_ram_gb 4, an increase by 2 gives 6 if the machine's limit allows it.
struct IncreaseRamGb {
    std::uint32_t by = 0;
    bool operator==(const IncreaseRamGb&) const = default;
};
struct SetJavaMajor {
    // Absent means automatic choice of the Java version, which also skips the check against the
    // selected game version.
    std::optional<std::uint32_t> version;
    bool operator==(const SetJavaMajor&) const = default;
};
struct SetJavaExecutable {
    // Absent removes the manually chosen path instead of leaving it as it was.
    std::optional<std::string> path;
    bool operator==(const SetJavaExecutable&) const = default;
};
// Arguments are kept per game version. Absent or blank args erase the entry for version_id, which
// has the same effect as ClearJvmArgs.
struct SetJvmArgs {
    std::string version_id;
    std::optional<std::string> args;
    bool operator==(const SetJvmArgs&) const = default;
};
// Erasing a version that has no entry changes nothing and still counts as applied.
struct ClearJvmArgs {
    std::string version_id;
    bool operator==(const ClearJvmArgs&) const = default;
};
// Order matters next to SetJavaMajor: the Java check uses the version selected at that moment, so
// a switch placed earlier in the batch decides which minimum applies.
struct SetSelectedVersion {
    std::string version_id;
    bool operator==(const SetSelectedVersion&) const = default;
};
// Names no modpack, like the other mod commands; the caller of the executor supplies the one to
// act on.
struct DisableMod {
    std::string slug;
    bool operator==(const DisableMod&) const = default;
};
struct EnableMod {
    std::string slug;
    bool operator==(const EnableMod&) const = default;
};
struct AddMod {
    std::string slug;
    // When absent, the slug serves as the title, both in the stored entry and in the summary line.
    std::optional<std::string> title;
    // Matches the fallback in the JSON record, so an entry built in code and one read without this
    // field agree.
    bool enabled = true;
    std::optional<std::string> version_id;
    bool operator==(const AddMod&) const = default;
};
// Counted as destructive along with the cache commands, so its summary is also listed separately
// in the undo entry.
struct RemoveMod {
    std::string slug;
    bool operator==(const RemoveMod&) const = default;
};
struct SetModVersion {
    std::string slug;
    // Absent unpins the mod, so its version is picked automatically again.
    std::optional<std::string> version_id;
    bool operator==(const SetModVersion&) const = default;
};
struct SetModpackPerformance {
    bool enabled = false;
    bool operator==(const SetModpackPerformance&) const = default;
};
// Does not redirect the mod commands that follow in the same batch; they keep acting on the
// modpack that was active when the batch began.
struct SetActiveModpack {
    std::string id;
    bool operator==(const SetActiveModpack&) const = default;
};
struct ClearDependencyOverride {
    std::string project_key;
    bool operator==(const ClearDependencyOverride&) const = default;
};
// Both fields are plain strings because dropping an override has its own command, unlike
// SetModVersion, where an absent version does that job.
struct SetDependencyOverride {
    std::string project_key;
    std::string version_id;
    bool operator==(const SetDependencyOverride&) const = default;
};
// Runs through the same launch cache wipe as ClearLaunchCaches; the separate kind changes nothing
// but the op name and how the array form is read.
struct ClearNativesCache {
    std::optional<std::string> version_id;
    bool operator==(const ClearNativesCache&) const = default;
};
// Carries no version, so the wipe is called without one. ClearJavaRuntimeCache behaves the same
// and differs in its summary text.
struct ClearModpackCache {
    bool operator==(const ClearModpackCache&) const = default;
};
struct ClearJavaRuntimeCache {
    bool operator==(const ClearJavaRuntimeCache&) const = default;
};
struct ClearLaunchCaches {
    std::optional<std::string> version_id;
    bool operator==(const ClearLaunchCaches&) const = default;
};
// The settings part of the batch's undo record still describes the folder that was active before
// the switch.
struct SetActiveGameInstance {
    std::string id;
    bool operator==(const SetActiveGameInstance&) const = default;
};

}  // namespace fix

// The order of the alternatives is the order of the op names in the reader's messages.
using CrashFixCommand =
    std::variant<fix::SetRamGb, fix::IncreaseRamGb, fix::SetJavaMajor, fix::SetJavaExecutable, fix::SetJvmArgs, fix::ClearJvmArgs,
                 fix::SetSelectedVersion, fix::DisableMod, fix::EnableMod, fix::AddMod, fix::RemoveMod, fix::SetModVersion,
                 fix::SetModpackPerformance, fix::SetActiveModpack, fix::ClearDependencyOverride, fix::SetDependencyOverride,
                 fix::ClearNativesCache, fix::ClearModpackCache, fix::ClearJavaRuntimeCache, fix::ClearLaunchCaches,
                 fix::SetActiveGameInstance>;

namespace fix {

// The parameter is an empty-handed type tag that selects the overload; the record ties JSON names
// to member pointers. Renaming a member is harmless, but changing a quoted name changes the format
// that is read and written.
constexpr auto json_fields(json::For<SetRamGb>) {
    return json::record<SetRamGb>("SetRamGb", json::field("value", &SetRamGb::value));
}
constexpr auto json_fields(json::For<IncreaseRamGb>) {
    return json::record<IncreaseRamGb>("IncreaseRamGb", json::field("by", &IncreaseRamGb::by));
}
// The field is optional in value, but the array form must still hold a place for it. Without the
// mark it could be left off the end, as in AddMod.
constexpr auto json_fields(json::For<SetJavaMajor>) {
    return json::record<SetJavaMajor>("SetJavaMajor",
                                      json::field("version", &SetJavaMajor::version).required_by_position());
}
constexpr auto json_fields(json::For<SetJavaExecutable>) {
    return json::record<SetJavaExecutable>(
        "SetJavaExecutable", json::field("path", &SetJavaExecutable::path).required_by_position());
}
// Field order is part of the format: it fixes the positions in the array form and the order of the
// written output, so version_id has to stay ahead of args.
constexpr auto json_fields(json::For<SetJvmArgs>) {
    return json::record<SetJvmArgs>("SetJvmArgs", json::field("version_id", &SetJvmArgs::version_id),
                                    json::field("args", &SetJvmArgs::args).required_by_position());
}
constexpr auto json_fields(json::For<ClearJvmArgs>) {
    return json::record<ClearJvmArgs>("ClearJvmArgs", json::field("version_id", &ClearJvmArgs::version_id));
}
constexpr auto json_fields(json::For<SetSelectedVersion>) {
    return json::record<SetSelectedVersion>("SetSelectedVersion",
                                            json::field("version_id", &SetSelectedVersion::version_id));
}
constexpr auto json_fields(json::For<DisableMod>) {
    return json::record<DisableMod>("DisableMod", json::field("slug", &DisableMod::slug));
}
constexpr auto json_fields(json::For<EnableMod>) {
    return json::record<EnableMod>("EnableMod", json::field("slug", &EnableMod::slug));
}
// An array form with just the slug "abc" gives no title, enabled true and no version. Reordering
// these fields would change the meaning of longer arrays.
constexpr auto json_fields(json::For<AddMod>) {
    // The three after the slug may be left off the end of the array form.
    return json::record<AddMod>("AddMod", json::field("slug", &AddMod::slug), json::field("title", &AddMod::title),
                                json::field("enabled", &AddMod::enabled).or_value(true),
                                json::field("version_id", &AddMod::version_id));
}
constexpr auto json_fields(json::For<RemoveMod>) {
    return json::record<RemoveMod>("RemoveMod", json::field("slug", &RemoveMod::slug));
}
constexpr auto json_fields(json::For<SetModVersion>) {
    return json::record<SetModVersion>(
        "SetModVersion", json::field("slug", &SetModVersion::slug),
        json::field("version_id", &SetModVersion::version_id).required_by_position());
}
constexpr auto json_fields(json::For<SetModpackPerformance>) {
    return json::record<SetModpackPerformance>("SetModpackPerformance",
                                               json::field("enabled", &SetModpackPerformance::enabled));
}
constexpr auto json_fields(json::For<SetActiveModpack>) {
    return json::record<SetActiveModpack>("SetActiveModpack", json::field("id", &SetActiveModpack::id));
}
constexpr auto json_fields(json::For<ClearDependencyOverride>) {
    return json::record<ClearDependencyOverride>(
        "ClearDependencyOverride", json::field("project_key", &ClearDependencyOverride::project_key));
}
constexpr auto json_fields(json::For<SetDependencyOverride>) {
    return json::record<SetDependencyOverride>(
        "SetDependencyOverride", json::field("project_key", &SetDependencyOverride::project_key),
        json::field("version_id", &SetDependencyOverride::version_id));
}
constexpr auto json_fields(json::For<ClearNativesCache>) {
    return json::record<ClearNativesCache>(
        "ClearNativesCache", json::field("version_id", &ClearNativesCache::version_id).required_by_position());
}
// A record without fields: written out, such a command consists of its "op" alone.
constexpr auto json_fields(json::For<ClearModpackCache>) {
    return json::record<ClearModpackCache>("ClearModpackCache");
}
constexpr auto json_fields(json::For<ClearJavaRuntimeCache>) {
    return json::record<ClearJavaRuntimeCache>("ClearJavaRuntimeCache");
}
// Here version_id lacks the positional mark that ClearNativesCache has, so the array form may omit
// it.
constexpr auto json_fields(json::For<ClearLaunchCaches>) {
    return json::record<ClearLaunchCaches>("ClearLaunchCaches",
                                           json::field("version_id", &ClearLaunchCaches::version_id));
}
constexpr auto json_fields(json::For<SetActiveGameInstance>) {
    return json::record<SetActiveGameInstance>("SetActiveGameInstance",
                                               json::field("id", &SetActiveGameInstance::id));
}

// This overload has to live in namespace fix. CrashFixCommand is an alias of std::variant, so
// argument-dependent lookup reaches the namespaces of its alternatives but not ruvo::crash, where
// the alias is declared.
constexpr auto json_fields(json::For<CrashFixCommand>) {
    using json::alternative;
    // The tags are listed in the same order as the variant's alternatives, so the index from
    // crash_fix_op_from_name matches command.index(): "set_ram_gb" is 0, "increase_ram_gb" is 1
    // and "add_mod" is 9. Insert a new kind at the same place in both lists.
    return json::tagged<CrashFixCommand>(
        "CrashFixCommand", "op", alternative<SetRamGb>("set_ram_gb"),
        alternative<IncreaseRamGb>("increase_ram_gb"), alternative<SetJavaMajor>("set_java_major"),
        alternative<SetJavaExecutable>("set_java_executable"), alternative<SetJvmArgs>("set_jvm_args"),
        alternative<ClearJvmArgs>("clear_jvm_args"), alternative<SetSelectedVersion>("set_selected_version"),
        alternative<DisableMod>("disable_mod"), alternative<EnableMod>("enable_mod"),
        alternative<AddMod>("add_mod"), alternative<RemoveMod>("remove_mod"),
        alternative<SetModVersion>("set_mod_version"),
        alternative<SetModpackPerformance>("set_modpack_performance"),
        alternative<SetActiveModpack>("set_active_modpack"),
        alternative<ClearDependencyOverride>("clear_dependency_override"),
        alternative<SetDependencyOverride>("set_dependency_override"),
        alternative<ClearNativesCache>("clear_natives_cache"),
        alternative<ClearModpackCache>("clear_modpack_cache"),
        alternative<ClearJavaRuntimeCache>("clear_java_runtime_cache"),
        alternative<ClearLaunchCaches>("clear_launch_caches"),
        alternative<SetActiveGameInstance>("set_active_game_instance"));
}

}  // namespace fix

// One command at the reader's position; the reader is left just after it.
Result<CrashFixCommand> deserialize_crash_fix_command(json::TextReader& reader);
// For JSON that is already parsed; there is no reader position to keep track of.
Result<CrashFixCommand> deserialize_crash_fix_command_value(const nlohmann::ordered_json& value);
// A whole list or nothing: the first element that fails fails the list.
Result<std::vector<CrashFixCommand>> deserialize_crash_fix_command_list(json::TextReader& reader);
// Same all-or-nothing result type as the reader overload, taken from a parsed value.
Result<std::vector<CrashFixCommand>> deserialize_crash_fix_command_list(const nlohmann::ordered_json& value);

// The index of the kind named `name`, compared byte for byte.
Result<std::size_t> crash_fix_op_from_name(std::string_view name);

// Appends the compact form: "op" first, then every field in declared order.
void serialize_crash_fix_command(const CrashFixCommand& command, std::string& out);

}  // namespace ruvo::crash

#pragma once
// The snapshot of the launcher's setup that goes with every crash-analysis request: memory, Java,
// the JVM arguments a launch would use, the active modpack and its mods, the jars really in its
// install folder, the game instance. It never fails: what cannot be read stays empty.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/app_handle.hpp"
#include "core/json/json.hpp"

namespace ruvo::crash {

struct CrashJavaContext {
    std::optional<std::uint32_t> settings_major_override;
    std::optional<std::string> settings_executable;
    std::optional<std::uint32_t> detected_system_version;
    std::optional<std::string> detected_system_path;
};

struct CrashJvmContext {
    std::optional<std::string> custom_override;
    std::vector<std::string> default_manifest_args;
    std::vector<std::string> effective_args_preview;
    std::vector<std::string> skipped_incompatible_args;
};

struct CrashModpackContext {
    std::string id;
    std::string name;
    std::string base;
    bool performance_enabled = false;
};

struct CrashModContext {
    std::string slug;
    std::string title;
    bool enabled = false;
    std::optional<std::string> version_id;
    std::optional<std::string> local_file;
    bool is_performance_bundle = false;
};

struct CrashGameInstanceContext {
    std::string active_id;
    std::string active_name;
    std::string active_path;
};

struct CrashContext {
    std::optional<std::string> minecraft_version;
    std::optional<std::uint32_t> required_java;
    std::uint32_t ram_gb = 0;
    std::uint32_t max_ram_gb = 0;
    std::uint64_t total_ram_gb = 0;
    CrashJavaContext java;
    CrashJvmContext jvm_args;
    std::optional<CrashModpackContext> modpack;
    std::vector<CrashModContext> mods;
    std::vector<std::string> installed_jar_files;
    std::optional<std::string> modpack_folder;
    CrashGameInstanceContext game_instance;
    std::map<std::string, std::string> dependency_overrides;
    std::string os;
    std::string launcher_version;
    std::vector<std::string> fix_ops_hint;
};

constexpr auto json_fields(json::For<CrashJavaContext>) {
    using C = CrashJavaContext;
    return json::record<C>("CrashJavaContext", json::field("settings_major_override", &C::settings_major_override),
                           json::field("settings_executable", &C::settings_executable),
                           json::field("detected_system_version", &C::detected_system_version),
                           json::field("detected_system_path", &C::detected_system_path));
}
constexpr auto json_fields(json::For<CrashJvmContext>) {
    using C = CrashJvmContext;
    return json::record<C>("CrashJvmContext", json::field("custom_override", &C::custom_override),
                           json::field("default_manifest_args", &C::default_manifest_args),
                           json::field("effective_args_preview", &C::effective_args_preview),
                           json::field("skipped_incompatible_args", &C::skipped_incompatible_args));
}
constexpr auto json_fields(json::For<CrashModpackContext>) {
    using C = CrashModpackContext;
    return json::record<C>("CrashModpackContext", json::field("id", &C::id), json::field("name", &C::name),
                           json::field("base", &C::base), json::field("performance_enabled", &C::performance_enabled));
}
constexpr auto json_fields(json::For<CrashModContext>) {
    using C = CrashModContext;
    return json::record<C>("CrashModContext", json::field("slug", &C::slug), json::field("title", &C::title),
                           json::field("enabled", &C::enabled), json::field("version_id", &C::version_id),
                           json::field("local_file", &C::local_file),
                           json::field("is_performance_bundle", &C::is_performance_bundle));
}
constexpr auto json_fields(json::For<CrashGameInstanceContext>) {
    using C = CrashGameInstanceContext;
    return json::record<C>("CrashGameInstanceContext", json::field("active_id", &C::active_id),
                           json::field("active_name", &C::active_name), json::field("active_path", &C::active_path));
}
constexpr auto json_fields(json::For<CrashContext>) {
    using C = CrashContext;
    return json::record<C>(
        "CrashContext", json::field("minecraft_version", &C::minecraft_version),
        json::field("required_java", &C::required_java), json::field("ram_gb", &C::ram_gb),
        json::field("max_ram_gb", &C::max_ram_gb), json::field("total_ram_gb", &C::total_ram_gb),
        json::field("java", &C::java), json::field("jvm_args", &C::jvm_args), json::field("modpack", &C::modpack),
        json::field("mods", &C::mods), json::field("installed_jar_files", &C::installed_jar_files),
        json::field("modpack_folder", &C::modpack_folder), json::field("game_instance", &C::game_instance),
        json::field("dependency_overrides", &C::dependency_overrides), json::field("os", &C::os),
        json::field("launcher_version", &C::launcher_version), json::field("fix_ops_hint", &C::fix_ops_hint));
}

// The context as the request carries it: every object's keys in ascending byte order.
nlohmann::json crash_context_tree(const CrashContext& context);

struct JvmFlagSplit {
    std::vector<std::string> kept;
    std::vector<std::string> skipped;
};
// The arguments Java `java_major` refuses, apart from the rest; both in input order.
JvmFlagSplit jvm_flags_incompatible_with_java(std::vector<std::string> arguments, std::uint32_t java_major);

// Names of the entries directly in `folder` whose extension is "jar" in any case, sorted; empty
// when the folder cannot be listed.
std::vector<std::string> list_installed_jar_files(const std::filesystem::path& folder);

// Reads the stores afresh on each call; file work goes to the blocking pool.
boost::asio::awaitable<CrashContext> build_crash_context(core::AppHandle& app);

}  // namespace ruvo::crash

/*
 * Turns records that are already loaded into the parts of a CrashContext and turns the finished
 * context into key-sorted JSON. The JVM part takes the override or the default arguments, splits
 * off the flags the chosen Java refuses and puts the memory flag in front of the rest. The mod
 * part marks which mods come from the loader's bundle and not from the modpack's own list. Nothing
 * here keeps state between calls; only the jar listing touches the disk.
 */
#include "crash/analysis/crash_context_parts.hpp"

#include <algorithm>
#include <array>
#include <system_error>

#include "core/text/utf8.hpp"
#include "mods/default_modpacks.hpp"

namespace ruvo::crash {
namespace crash_context_detail {

// One refusal rule: arguments that begin with prefix are refused for majors between the two
// bounds, both included.
struct FlagLimit {
    std::string_view prefix;
    std::uint32_t lowest;   // skipped when the Java major lies in [lowest, highest]
    std::uint32_t highest;
};

constexpr std::uint32_t any_java = UINT32_MAX;
// Rows are independent, and one match is enough. The first prefix also covers the "=allow" form,
// so that form is refused up to 22, kept on 23 to 25 and refused again from 26, while "=warn" is
// refused only up to 22. Prefix matching also catches flags with values: "-XX:MaxPermSize=256m" is
// refused on Java 17.
constexpr std::array<FlagLimit, 6> flag_limits{{
    {"--sun-misc-unsafe-memory-access", 0, 22},
    {"--sun-misc-unsafe-memory-access=allow", 26, any_java},
    {"-XX:+UseConcMarkSweepGC", 14, any_java},
    {"-XX:-UseConcMarkSweepGC", 14, any_java},
    {"-XX:MaxPermSize", 8, any_java},
    {"-XX:PermSize", 8, any_java},
}};

bool refused_by(std::string_view argument, std::uint32_t java_major) {
    return std::ranges::any_of(flag_limits, [&](const FlagLimit& limit) {
        return argument.starts_with(limit.prefix) && java_major >= limit.lowest && java_major <= limit.highest;
    });
}

// The bundle a launch adds for each loader; a slug here counts as a bundle mod only when the
// modpack's own list lacks it.
std::vector<std::string_view> bundle_slugs(loaders::ModLoader loader) {
    using loaders::ModLoader;
    switch (loader) {
    case ModLoader::fabric:
        return {"sodium", "lithium", "ferrite-core", "modernfix", "entityculling", "krypton", "immediatelyfast",
                "c2me-fabric", "scalablelux", "badoptimizations", "dynamic-fps"};
    case ModLoader::forge:
        return {"ferrite-core", "modernfix", "entityculling", "immediatelyfast", "badoptimizations", "dynamic-fps"};
    case ModLoader::neoforge:
        return {"sodium", "lithium", "ferrite-core", "modernfix", "entityculling", "immediatelyfast", "scalablelux",
                "badoptimizations", "dynamic-fps"};
    case ModLoader::vanilla: return {};
    }
    // Reached only by a value outside the enumerators; it gets no bundle, like vanilla.
    return {};
}

// Runs of white space count as one separator, and blank text gives an empty list. Quotes have no
// special meaning, so -Dname="a b" becomes two arguments.
std::vector<std::string> split_at_white_space(std::string_view text) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (pos < text.size()) {
        while (pos < text.size() && is_space(text[pos])) ++pos;
        const auto start = pos;
        while (pos < text.size() && !is_space(text[pos])) ++pos;
        // Trailing white space leaves pos equal to start at the end of the text; the test keeps
        // that from adding an empty argument.
        if (pos > start) out.emplace_back(text.substr(start, pos - start));
    }
    return out;
}

std::string base_name(mods::ModpackBase base) {
    switch (base) {
    case mods::ModpackBase::sodium: return "sodium";
    case mods::ModpackBase::vulcan: return "vulcan";
    case mods::ModpackBase::custom: return "custom";
    }
    return "custom";
}

// ordered_json keeps keys in insertion order, while nlohmann::json keeps them sorted, so each
// object is rebuilt member by member. Arrays keep their element order but are still walked,
// because objects inside them need sorting too.
nlohmann::json sorted_context_tree(const nlohmann::ordered_json& value) {
    if (value.is_object()) {
        nlohmann::json out = nlohmann::json::object();
        for (const auto& [key, member] : value.items()) out[key] = sorted_context_tree(member);
        return out;
    }
    if (value.is_array()) {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& element : value) out.push_back(sorted_context_tree(element));
        return out;
    }
    return nlohmann::json(value);
}

}  // namespace crash_context_detail

nlohmann::json crash_context_tree(const CrashContext& context) {
    return crash_context_detail::sorted_context_tree(json::to_json_value(context));
}

JvmFlagSplit jvm_flags_incompatible_with_java(std::vector<std::string> arguments, std::uint32_t java_major) {
    JvmFlagSplit split;
    for (auto& argument : arguments) {
        // The target list is chosen while the argument is still intact; the move on the next line
        // empties it.
        auto& into = crash_context_detail::refused_by(argument, java_major) ? split.skipped : split.kept;
        into.push_back(std::move(argument));
    }
    return split;
}

std::vector<std::string> list_installed_jar_files(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code, a missing or unreadable folder gives an empty list instead of an
    // exception.
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return names;
    for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) break;
        // Only the last suffix counts, so "a.jar.disabled" is passed over, and a file named just
        // ".jar" has no extension at all.
        const auto extension = it->path().extension().string();
        if (extension.size() != 4) continue;
        std::string lower;
        // Lowers ASCII letters only, independent of the locale: ".JaR" becomes ".jar".
        for (const char c : extension) lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
        if (lower == ".jar") names.push_back(core::decode_utf8_lossy(it->path().filename().string()));
    }
    // Directory order is unspecified; sorting makes the same folder give the same list each time.
    std::ranges::stable_sort(names);
    return names;
}

std::vector<std::string> fix_ops_hint_lines() {
    return {"clear_launch_caches: preferred. Wipes mod install folders, version jar/json, libraries (incl. Fabric), "
            "Java runtime, natives, assets, .fabric (keeps modpack list, settings, saves, local-mod sources)",
            "clear_modpack_cache / clear_natives_cache / clear_java_runtime_cache: aliases for clear_launch_caches",
            "remove_mod / disable_mod: use when a specific mod causes crashes; also run clear_launch_caches if JARs "
            "remain after removal"};
}

CrashJavaContext java_context(const versions::JavaRuntimeInfo& info) {
    return CrashJavaContext{.settings_major_override = info.settings_major_override,
                            .settings_executable = info.settings_executable,
                            .detected_system_version = info.detected_version,
                            .detected_system_path = info.detected_path};
}

void fill_jvm_context(CrashContext& context, const std::optional<JvmBlock>& block, const settings::Settings& settings,
                      const versions::JavaRuntimeInfo& info) {
    if (!block) return;
    context.required_java = block->required_java;
    auto& jvm = context.jvm_args;
    jvm.default_manifest_args = block->default_args;
    jvm.custom_override = block->custom_override;
    // A non-empty override replaces the defaults entirely; they are not merged. The full defaults
    // stay visible in default_manifest_args either way.
    auto effective = (block->custom_override && !block->custom_override->empty())
                         ? crash_context_detail::split_at_white_space(*block->custom_override)
                         : block->default_args;
    // The major set in the settings wins, then the detected one, then the required one. With none
    // set, 17 detected and 21 required, flags are checked against 17.
    const std::uint32_t java = info.settings_major_override.value_or(info.detected_version.value_or(block->required_java));
    auto split = jvm_flags_incompatible_with_java(std::move(effective), java);
    jvm.skipped_incompatible_args = std::move(split.skipped);
    // The heap flag leads the preview and never goes below 2 GB: ram_gb 1 gives -Xmx2G, 8 gives
    // -Xmx8G. It is added after the split, so the flag table is not applied to it.
    jvm.effective_args_preview.push_back("-Xmx" + std::to_string(std::max<std::uint32_t>(settings.ram_gb, 2)) + "G");
    for (auto& argument : split.kept) jvm.effective_args_preview.push_back(std::move(argument));
}

CrashModpackContext modpack_context(const mods::Modpack& modpack) {
    return CrashModpackContext{.id = modpack.id,
                               .name = modpack.name,
                               .base = crash_context_detail::base_name(modpack.base),
                               .performance_enabled = modpack.performance_enabled};
}

std::vector<CrashModContext> mod_contexts(const mods::Modpack& modpack) {
    const auto bundle = crash_context_detail::bundle_slugs(modpack.loader);
    // Compares slugs exactly and ignores the enabled flag, so a disabled entry still counts as the
    // modpack's own.
    const auto own = [&](const std::string& slug) {
        return std::ranges::any_of(modpack.mods, [&](const mods::ModEntry& mod) { return mod.slug == slug; });
    };
    std::vector<CrashModContext> out;
    for (const auto& mod : mods::performance_bundle_slugs(modpack)) {
        // For a fabric modpack, "sodium" is marked as a bundle mod if its own list lacks it, and
        // unmarked if the player listed it. For forge it is unmarked either way, as that bundle
        // has no "sodium".
        const bool in_bundle = std::ranges::find(bundle, std::string_view(mod.slug)) != bundle.end();
        out.push_back(CrashModContext{.slug = mod.slug,
                                      .title = mod.title,
                                      .enabled = mod.enabled,
                                      .version_id = mod.version_id,
                                      .local_file = mod.local_file,
                                      .is_performance_bundle = in_bundle && !own(mod.slug)});
    }
    return out;
}

}  // namespace ruvo::crash

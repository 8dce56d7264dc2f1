/*
 * Pairs the JVM arguments derived from a merged version record with the player's override for that
 * version. The two stay side by side and are not combined.
 */
#include "launch/jvm_args_preview.hpp"

#include "launch/basics/launch_arguments.hpp"
#include "versions/java/java_major.hpp"

namespace ruvo::launch {

JvmArgsPreview build_jvm_args_preview(const versions::VersionDetails& merged, const std::string& version_id,
                                      const settings::Settings& settings, const std::filesystem::path& app_data) {
    const std::string natives = (app_data / "natives" / version_id).string();
    const PlaceholderMap placeholders{{"${natives_directory}", natives}, {"${classpath}", ""}};
    JvmArgsPreview preview{.version_id = version_id,
                           .required_java = versions::record_java_major(merged),
                           .default_jvm_args = base_jvm_arguments(merged, placeholders, natives, ""),
                           .custom_override = std::nullopt};
    // An entry with empty text still counts as an override and gives an empty string. Only a
    // missing entry leaves null.
    if (const auto entry = settings.version_jvm_args.find(version_id); entry != settings.version_jvm_args.end()) {
        preview.custom_override = entry->second;
    }
    return preview;
}

}  // namespace ruvo::launch

/*
 * Decides which Java a launch or a local server uses, in a fixed order: the executable named in
 * the settings, the launcher's own runtime, then one found on the machine. resolve_configured_java
 * first settles the target major and then tries these sources; when none fits, its error carries
 * the download prefix and the target for the caller to recognise. resolve_server_java goes the
 * same way with the settings' major removed, and turns that coded error into a readable one.
 */
#include "versions/java/java_resolve.hpp"

#include <fmt/format.h>

#include "core/text/utf8.hpp"
#include "settings/settings_file.hpp"
#include "versions/java/java_major.hpp"

namespace fs = std::filesystem;

namespace ruvo::versions {

namespace java_resolve_detail {

// `required` is what the version needs and `target` is what was settled on, which is higher when
// the settings ask for more. With required 17 and target 21, a Java 17 passes the first major
// check and fails the second; for the same target a Java 26 fails too, being above 25.
Result<JavaChoice> check_manual_java(const std::string& path, std::uint32_t required, std::uint32_t target,
                                     const JavaSearchOptions& search) {
    std::error_code error;
    // A relative path is never looked up in the launcher's working folder.
    if (!fs::path(path).is_absolute() || !fs::exists(fs::path(path), error)) {
        return fail(fmt::format("Configured Java path does not exist:\n{}\n\nCheck Settings → Java.", path));
    }
    const auto probe = probe_java_version(path, search.probe);
    if (!probe) {
        return fail(fmt::format(
            "Configured Java executable could not be started or its version could not be read:\n{}", path));
    }
    if (probe->major < required) {
        return fail(fmt::format("Configured Java {} is too old for this Minecraft version (requires Java {}+).",
                                probe->major, required));
    }
    if (!is_compatible_java_major(probe->major, target)) {
        return fail(fmt::format("Configured Java {} is not compatible with this Minecraft version (requires Java "
                                "{}; Java 26+ cannot run MC 26.x).",
                                probe->major, target));
    }
    return JavaChoice{path, "manual", probe->major};
}

// Nothing here is an error: a missing folder, a missing executable or a failed probe gives
// nothing, and the caller goes on to the system search.
std::optional<JavaChoice> installed_runtime(const core::AppHandle& app, std::uint32_t target,
                                            const JavaSearchOptions& search) {
    const auto dir = java_runtime_dir(app, target);
    if (!dir) return std::nullopt;
    const auto executable = find_java_in_dir(*dir);
    if (!executable) return std::nullopt;
    const std::string path = path_text(*executable);
    const auto probe = probe_java_version(path, search.probe);
    // The folder's name is not taken as proof of the major; the executable itself must report
    // exactly the target.
    if (!probe || probe->major != target) return std::nullopt;
    return JavaChoice{path, "local", target};
}

}  // namespace java_resolve_detail

std::optional<std::string> configured_java_executable(const settings::Settings& settings) {
    if (!settings.java_executable) return std::nullopt;
    const std::string_view trimmed = core::trim_white_space(*settings.java_executable);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

std::string settings_java_too_low_text(std::uint32_t chosen, std::uint32_t required) {
    return fmt::format(
        "Settings → Java version is set to Java {}, but this Minecraft version requires Java {}+.\n"
        "Choose Auto or Java {} in Settings.",
        chosen, required, required);
}

// With required 17, a settings major of 21 makes the target 21, no settings major leaves it at 17,
// and a settings major of 8 fails before any executable is looked at.
Result<JavaChoice> resolve_configured_java(const core::AppHandle& app, const settings::Settings& settings,
                                           std::uint32_t required_major, const JavaSearchOptions& search) {
    std::uint32_t target = required_major;
    if (settings.java_major_version) {
        if (*settings.java_major_version < required_major) {
            return fail(settings_java_too_low_text(*settings.java_major_version, required_major));
        }
        target = *settings.java_major_version;
    }
    // A configured executable is final: if it is unsuitable its error is returned, and the other
    // sources are not tried in its place.
    if (const auto manual = configured_java_executable(settings)) {
        return java_resolve_detail::check_manual_java(*manual, required_major, target, search);
    }
    if (auto local = java_resolve_detail::installed_runtime(app, target, search)) return *local;
    // Exact matches only: for target 17 an installed Java 21 is passed over, and the result is
    // "NEEDS_DOWNLOAD:17".
    if (auto found = choose_java_candidate(find_java_candidates(search), target, true, search.probe)) {
        return JavaChoice{found->path, "system", found->major};
    }
    return fail(fmt::format("{}{}", needs_download_prefix, target));
}

Result<std::string> resolve_server_java(core::AppHandle& app, std::uint32_t major, const JavaSearchOptions& search) {
    settings::Settings settings = settings::load_settings(app);
    // Changes only this loaded copy. Without a settings major the target equals `major`, and the
    // too-low error cannot arise.
    settings.java_major_version.reset();
    auto choice = resolve_configured_java(app, settings, major, search);
    if (choice) return choice->path;
    // 15 is the length of the prefix. Other errors, such as those about the configured executable,
    // are already readable and pass through unchanged.
    if (choice.error().size() >= 15 && choice.error().starts_with(needs_download_prefix)) {
        return fail(fmt::format("Java {} is required for this server. Install that Java version or choose its "
                                "executable in Settings → Java, then retry.",
                                major));
    }
    return fail(choice.error());
}

}  // namespace ruvo::versions

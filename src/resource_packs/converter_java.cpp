/*
 * Finds a Java program to run the converter with. One function gathers the sources from settings,
 * the environment and the app data folder; the search then tries them in a fixed order: chosen
 * path, JAVA_HOME, runtime folder, and last the program found by name. A chosen path that is
 * unusable ends the search with an error, while the other sources fall through to the next. Only
 * the last one is tested by starting it.
 */
#include "resource_packs/converter_java.hpp"

#include <cstdlib>
#include <system_error>

#include "core/folders.hpp"
#include "core/text/utf8.hpp"
#include "platform/process.hpp"
#include "settings/settings_file.hpp"

namespace ruvo::resource_packs {

namespace fs = std::filesystem;

namespace converter_java_detail {

bool is_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

fs::path java_in(const fs::path& home) { return home / "bin" / "java"; }

// A runtime directly inside `runtime` or one level deeper, in listing order, depth first.
std::optional<fs::path> runtime_java(const fs::path& runtime) {
    std::error_code ec;
    fs::directory_iterator entries(runtime, ec);
    if (ec) return std::nullopt;
    for (const fs::directory_entry& entry : entries) {
        // Finds runtime/a/bin/java first and runtime/a/b/bin/java after it; anything deeper is not
        // searched.
        if (is_file(java_in(entry.path()))) return java_in(entry.path());
        std::error_code inner_ec;
        fs::directory_iterator inner(entry.path(), inner_ec);
        // Plain files and unreadable folders cannot be listed, so they are passed over.
        if (inner_ec) continue;
        for (const fs::directory_entry& nested : inner) {
            if (is_file(java_in(nested.path()))) return java_in(nested.path());
        }
    }
    return std::nullopt;
}

// Whether the program starts at all; how it ends does not matter. A probe that hangs is
// killed at its limit.
bool path_java_starts(const std::string& program, std::chrono::milliseconds limit) {
    platform::Command command{.program = program, .args = {"-version"}};
    // With every stream on the null device, the probe cannot block on a full pipe or wait for
    // input.
    command.stdin_mode = command.stdout_mode = command.stderr_mode = platform::Stdio::null;
    auto process = platform::spawn(command);
    if (!process) return false;
    auto ended = process->wait_for(limit);
    // Covers both a failed wait and a probe still running at the limit. The wait after the kill
    // collects the process, so it does not stay behind as a zombie.
    if (!ended || !*ended) {
        (void)process->kill();
        (void)process->wait();
    }
    // Also reached after a kill: the spawn worked, and that is all this asks.
    return true;
}

}  // namespace converter_java_detail

using namespace converter_java_detail;

Result<std::string> search_converter_java(const ConverterJavaSources& sources) {
    if (sources.settings_java) {
        // Surrounding blanks are dropped, and a setting of blanks alone counts as unset.
        const std::string chosen(core::trim_white_space(*sources.settings_java));
        if (!chosen.empty()) {
            // A relative path is never looked up in the launcher's working folder.
            if (std::filesystem::path(chosen).is_absolute() && is_file(chosen)) return chosen;
            // Falling back to another Java would hide that the player's own choice is not in use.
            return fail("The Java path in Settings does not exist:\n" + chosen);
        }
    }
    // A JAVA_HOME without bin/java is no error; the search goes on.
    if (sources.java_home && is_file(java_in(*sources.java_home))) return java_in(*sources.java_home).string();
    if (sources.runtime_folder) {
        if (auto found = runtime_java(*sources.runtime_folder)) return found->string();
    }
    if (path_java_starts(sources.path_program, sources.probe_limit)) return sources.path_program;
    return fail(std::string(no_converter_java_error));
}

ConverterJavaSources converter_java_sources(core::AppHandle& app) {
    ConverterJavaSources sources;
    sources.settings_java = settings::load_settings(app).java_executable;
    // getenv gives null for an unset variable, so that is tested first. A value that is not valid
    // UTF-8 is treated as unset.
    if (const char* home = std::getenv("JAVA_HOME"); home != nullptr && core::is_valid_utf8(home)) {
        sources.java_home = home;
    }
    sources.runtime_folder = core::app_data_folder(&app) / "runtime";
    // path_program and probe_limit are not set here and keep the values the struct gives them.
    return sources;
}

Result<std::string> find_converter_java(core::AppHandle& app) {
    return search_converter_java(converter_java_sources(app));
}

}  // namespace ruvo::resource_packs

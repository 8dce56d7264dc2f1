#pragma once
// Which Java runs the converter tool: the one chosen in Settings, else JAVA_HOME's, else one of
// the launcher's own runtimes, else "java" on the search path. Its version is not asked.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "core/app_handle.hpp"
#include "core/result.hpp"

namespace ruvo::resource_packs {

inline constexpr std::string_view no_converter_java_error =
    "No Java runtime found. Install a JDK or choose one in Settings.";

struct ConverterJavaSources {
    std::optional<std::string> settings_java;  // Settings' java_executable, untrimmed
    std::optional<std::string> java_home;      // JAVA_HOME, when set
    std::optional<std::filesystem::path> runtime_folder;  // <app data>/runtime
    std::string path_program = "java";         // tried with -version on the search path
    std::chrono::milliseconds probe_limit{10'000};
};

// The first source that answers, tried in the order of the fields. A Settings path that is
// not an existing file ends the search with an error instead of falling through.
Result<std::string> search_converter_java(const ConverterJavaSources& sources);

// The sources of this launcher: load_settings, the environment, the app data folder.
ConverterJavaSources converter_java_sources(core::AppHandle& app);

// Blocks; a probe of "java -version" may take up to its limit.
Result<std::string> find_converter_java(core::AppHandle& app);

}  // namespace ruvo::resource_packs

#pragma once
// Where Java executables are looked for on this system, and the choice among those found:
// JAVA_HOME, the entries of the vendor folders (/usr/lib/jvm), the game's own runtime tree
// (<minecraft dir>/runtime/<component>/<platform>/<component>) and the bare "java" on PATH.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "versions/java/java_probe.hpp"

namespace ruvo::versions {

inline constexpr std::string_view java_executable_name = "java";

struct JavaSearchOptions {
    // JAVA_HOME as this process sees it; none when unset or not UTF-8.
    std::optional<std::filesystem::path> java_home;
    // Each entry of these folders is a Java home.
    std::vector<std::filesystem::path> vendor_folders;
    // The game's standard folder, whose runtime tree is searched.
    std::filesystem::path minecraft_dir;
    // The bare name tried on PATH; empty to leave PATH out.
    std::string bare_java{java_executable_name};
    JavaProbeOptions probe;
};

// The search of this machine: JAVA_HOME, /usr/lib/jvm, core::minecraft_dir(), "java".
JavaSearchOptions this_system_java_search();

// A found executable with its major.
struct JavaCandidate {
    std::string path;
    std::uint32_t major = 0;
    bool operator==(const JavaCandidate&) const = default;
};

// <app data>/runtime/java-<major>, or the app data folder's error.
Result<std::filesystem::path> java_runtime_dir(const core::AppHandle& app, std::uint32_t major);

// <folder>/bin/java, else <entry>/bin/java of the folder's entries in descending name order.
std::optional<std::filesystem::path> find_java_in_dir(const std::filesystem::path& folder);

// Every executable found, sorted by bytes, without repeats ("java" sorts after the paths).
std::vector<std::string> find_java_candidates(const JavaSearchOptions& search);

// Among the 64-bit candidates: the first of exactly `target`; else, unless `exact_only`, the
// lowest compatible major (the first of equals).
std::optional<JavaCandidate> choose_java_candidate(const std::vector<std::string>& candidates, std::uint32_t target,
                                                   bool exact_only, const JavaProbeOptions& probe = {});

// The 64-bit candidate of the highest major (the last of equals).
std::optional<JavaCandidate> detect_newest_java(const std::vector<std::string>& candidates,
                                                const JavaProbeOptions& probe = {});

// A path as text, units that are not UTF-8 replaced.
std::string path_text(const std::filesystem::path& path);

}  // namespace ruvo::versions

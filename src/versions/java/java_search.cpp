/*
 * Finds Java executables on the machine and picks among them. find_java_candidates collects paths
 * from the places named in JavaSearchOptions, checking mostly that a file exists; the majors are
 * learnt later, when choose_java_candidate or detect_newest_java passes the list through
 * probed_64_bit. The sorted order of the list matters, since it settles which of several equal
 * majors wins. java_runtime_dir and find_java_in_dir serve the launcher's own runtimes, which are
 * not part of that list.
 */
#include "versions/java/java_search.hpp"

#include <algorithm>
#include <cstdlib>

#include "core/folders.hpp"
#include "core/text/utf8.hpp"
#include "versions/java/java_major.hpp"

namespace fs = std::filesystem;

namespace ruvo::versions {

namespace java_search_detail {

constexpr std::string_view system_vendor_folder = "/usr/lib/jvm";
// Names two separate trees: the one in the game's folder and the one in the app data folder.
constexpr std::string_view runtime_folder = "runtime";

// A link whose target is gone counts as absent, and so does a path that cannot be examined.
bool exists_following_links(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

fs::path java_in_home(const fs::path& home) { return home / "bin" / java_executable_name; }

// The entries of a folder in listing order; an unreadable folder or entry adds nothing.
std::vector<fs::directory_entry> entries_of(const fs::path& folder) {
    std::vector<fs::directory_entry> entries;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return entries;
    // Steps with increment(error) because ++ would throw; entries read before a failure are kept.
    for (auto end = fs::directory_iterator(); it != end; it.increment(error)) {
        if (error) break;
        entries.push_back(*it);
    }
    return entries;
}

void add_if_present(std::vector<std::string>& found, const fs::path& executable) {
    if (exists_following_links(executable)) found.push_back(path_text(executable));
}

// <minecraft dir>/runtime/<component>/<platform>/<component>/bin/java.
void add_game_runtimes(std::vector<std::string>& found, const fs::path& minecraft_dir) {
    for (const auto& component : entries_of(minecraft_dir / runtime_folder)) {
        for (const auto& platform : entries_of(component.path())) {
            // The component's name appears twice in the path: component "jre-x" and platform
            // "linux" give runtime/jre-x/linux/jre-x/bin/java.
            add_if_present(found, java_in_home(platform.path() / component.path().filename()));
        }
    }
}

// Keeps the order of the input, on which the tie rules of both callers rest. Each path not
// answered by the probe cache costs a process run, one after another, each up to the probe's time
// limit.
std::vector<JavaCandidate> probed_64_bit(const std::vector<std::string>& candidates, const JavaProbeOptions& probe) {
    std::vector<JavaCandidate> kept;
    for (const std::string& path : candidates) {
        const auto result = probe_java_version(path, probe);
        if (result && result->is_64_bit) kept.push_back({path, result->major});
    }
    return kept;
}

}  // namespace java_search_detail

std::string path_text(const fs::path& path) { return core::decode_utf8_lossy(path.native()); }

JavaSearchOptions this_system_java_search() {
    JavaSearchOptions search;
    if (const char* home = std::getenv("JAVA_HOME"); home != nullptr && core::is_valid_utf8(home)) {
        search.java_home = fs::path(home);
    }
    search.vendor_folders = {fs::path(java_search_detail::system_vendor_folder)};
    search.minecraft_dir = core::minecraft_dir();
    return search;
}

// Only builds the path, such as runtime/java-17; the folder may not exist.
Result<fs::path> java_runtime_dir(const core::AppHandle& app, std::uint32_t major) {
    const auto app_data = app.app_data_dir();
    if (!app_data) return fail("The application data folder could not be found.");
    return *app_data / java_search_detail::runtime_folder / ("java-" + std::to_string(major));
}

std::optional<fs::path> find_java_in_dir(const fs::path& folder) {
    const fs::path direct = java_search_detail::java_in_home(folder);
    if (java_search_detail::exists_following_links(direct)) return direct;
    auto entries = java_search_detail::entries_of(folder);
    // Listing order is unspecified, so sorting makes the choice repeatable. Names are compared as
    // bytes, descending: "jdk-17.0.2" is tried before "jdk-17.0.1".
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.path().filename().native() > b.path().filename().native();
    });
    for (const auto& entry : entries) {
        const fs::path nested = java_search_detail::java_in_home(entry.path());
        if (java_search_detail::exists_following_links(nested)) return nested;
    }
    return std::nullopt;
}

std::vector<std::string> find_java_candidates(const JavaSearchOptions& search) {
    std::vector<std::string> found;
    if (search.java_home) java_search_detail::add_if_present(found, java_search_detail::java_in_home(*search.java_home));
    for (const fs::path& vendor : search.vendor_folders) {
        for (const auto& entry : java_search_detail::entries_of(vendor)) {
            java_search_detail::add_if_present(found, java_search_detail::java_in_home(entry.path()));
        }
    }
    java_search_detail::add_game_runtimes(found, search.minecraft_dir);
    // A bare name has no path to check for existence, so it is run instead. An empty name skips
    // this.
    if (!search.bare_java.empty() && runs_as_java(search.bare_java, search.probe)) found.push_back(search.bare_java);
    // std::unique drops only neighbours, so the sort must come first. With JAVA_HOME set to
    // /usr/lib/jvm/java-17 the same path is found twice and kept once; two different links to one
    // Java both stay.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

std::optional<JavaCandidate> choose_java_candidate(const std::vector<std::string>& candidates, std::uint32_t target,
                                                   bool exact_only, const JavaProbeOptions& probe) {
    const auto kept = java_search_detail::probed_64_bit(candidates, probe);
    // The first match wins, so with the sorted list an absolute path is preferred to the bare
    // "java" of the same major.
    const auto exact = std::find_if(kept.begin(), kept.end(), [&](const auto& c) { return c.major == target; });
    if (exact != kept.end()) return *exact;
    if (exact_only) return std::nullopt;
    std::optional<JavaCandidate> best;
    for (const JavaCandidate& candidate : kept) {
        // For target 17 and majors 21, 25 and 26, this picks 21: 26 is not compatible, and 21 is
        // the lowest of the rest. The strict comparison keeps the first of equal majors.
        if (is_compatible_java_major(candidate.major, target) && (!best || candidate.major < best->major)) {
            best = candidate;
        }
    }
    return best;
}

std::optional<JavaCandidate> detect_newest_java(const std::vector<std::string>& candidates,
                                                const JavaProbeOptions& probe) {
    std::optional<JavaCandidate> newest;
    for (const JavaCandidate& candidate : java_search_detail::probed_64_bit(candidates, probe)) {
        // >= lets a later candidate of the same major replace the earlier one. Compatibility plays
        // no part here, so a Java 26 is reported too.
        if (!newest || candidate.major >= newest->major) newest = candidate;
    }
    return newest;
}

}  // namespace ruvo::versions

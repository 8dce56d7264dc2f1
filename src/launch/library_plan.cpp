/*
 * Turns the version record's libraries into a download queue, a list of natives jars and classpath
 * candidates, then unpacks the natives and settles the class path. The calls have a fixed order:
 * plan_libraries only looks at the disk and fills a LibraryPlan, the caller fetches the queued
 * files, extract_library_natives opens the jars, and finish_classpath moves the result into the
 * launch context. A library can add both a main artifact and an older classifier jar to the same
 * plan. Errors end the launch and travel up as text.
 */
#include "launch/library_plan.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "core/paths.hpp"
#include "launch/basics/preparation.hpp"
#include "launch/natives_stamps.hpp"
#include "loaders/basics/mod_loader.hpp"
#include "versions/java/natives.hpp"
#include "versions/records/library_rules.hpp"

namespace ruvo::launch {
namespace library_plan_detail {

// The artifact and every non-empty classifier path must stay inside the libraries folder.
bool library_paths_safe(const versions::Library& library) {
    // "base" only stands in for the real folder: the join is asked whether it accepts the path,
    // and its result is dropped.
    const auto safe = [](const std::string& path) { return core::join_safe_relative_path("base", path).has_value(); };
    if (library.downloads.artifact && !safe(library.downloads.artifact->path)) return false;
    if (library.downloads.classifiers) {
        for (const auto& [key, artifact] : *library.downloads.classifiers) {
            if (!artifact.path.empty() && !safe(artifact.path)) return false;
        }
    }
    return true;
}

// A missing file sets the error and an empty one has size 0, so both count as absent and get
// queued again.
bool non_empty_file(const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    return !error && size > 0;
}

// With no hash in the record, a file of at least one byte counts as present; with one, the stamps
// must confirm it.
bool artifact_present(LaunchContext& launch, const std::filesystem::path& file, const versions::LibraryArtifact& artifact) {
    if (artifact.sha1.empty()) return non_empty_file(file);
    return launch.stamps().has_sha1(file, artifact.sha1, launch.stop);
}

// The record's own classifier for this system wins; without one, a system named "linux" would give
// "natives-linux".
std::string old_natives_key(const versions::Library& library) {
    if (library.natives) {
        const auto named = library.natives->find(std::string(launch_os_name));
        if (named != library.natives->end()) return named->second;
    }
    return fmt::format("natives-{}", launch_os_name);
}

// A plain "group:artifact:version" has two colons; a third one introduces a classifier.
std::size_t colon_count(std::string_view text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), ':')); }

// One library's main artifact; an error ends the launch.
Result<void> plan_artifact(LaunchContext& launch, const versions::Library& library, LibraryPlan& plan) {
    // The caller must have checked that the artifact exists, and its path must have passed
    // library_paths_safe: the join below does no check, and an absolute path would replace the
    // libraries folder.
    const auto& artifact = *library.downloads.artifact;
    const auto file = launch.folders.libraries / artifact.path;
    const bool natives = library.name.find(":natives-") != std::string::npos;
    // With no address there is nothing to queue. Without a modpack, or with Fabric, the entry is
    // dropped and does not become a candidate; for other loaders the file must already be on disk,
    // and only its existence is tested, not its hash.
    if (artifact.url.empty()) {
        // A loader's own jar, made by its installer rather than downloaded.
        if (!launch.has_modpack() || launch.loader == loaders::ModLoader::fabric) return {};
        std::error_code error;
        if (!std::filesystem::exists(file, error)) {
            return fail(fmt::format("{} file missing: {}. Clear the launch caches and start again.",
                                    loaders::mod_loader_display_name(launch.loader), library.name));
        }
        launch.line(fmt::format("  [OK] JAR {} (local)", library.name));
        plan.candidates.push_back({file, library.name});
        return {};
    }
    const bool present = artifact_present(launch, file, artifact);
    launch.line(fmt::format("  [{}] {} {}", present ? "OK" : "DL", natives ? "NAT" : "JAR", library.name));
    if (!present) {
        launch.line(fmt::format("      → {}", artifact.url));
        queue_download(plan.downloads, artifact.url, file, artifact.sha1, artifact.size);
    }
    // A jar still waiting for its download is listed too, since extraction runs after the
    // downloads. LWJGL's natives jars are both extracted and put on the class path; other natives
    // jars are only extracted.
    if (natives) {
        plan.natives_jars.push_back({file, library.name, artifact.sha1});
        if (versions::is_lwjgl_natives_library(library.name)) {
            plan.candidates.push_back({file, library.name});
            plan.lwjgl_natives_on_classpath = true;
        }
    } else {
        plan.candidates.push_back({file, library.name});
    }
    return {};
}

// Handles records that keep natives under a classifier of the library instead of in a library of
// their own. It runs after plan_artifact for the same library, so the two files are checked and
// queued separately.
void plan_old_natives(LaunchContext& launch, const versions::Library& library, LibraryPlan& plan) {
    const auto jar = versions::old_native_artifact(library, launch_os_name);
    if (!jar) return;
    const auto file = launch.folders.libraries / jar->path;
    const bool present = artifact_present(launch, file, *jar);
    launch.line(fmt::format("  [{}] NAT(old) {}", present ? "OK" : "DL", library.name));
    if (!present) {
        launch.line(fmt::format("      → {}", jar->url));
        queue_download(plan.downloads, jar->url, file, jar->sha1, jar->size);
    }
    plan.natives_jars.push_back({file, library.name, jar->sha1});
    // The colon is part of the match, so LWJGL 2's group "org.lwjgl.lwjgl" is extracted but stays
    // off the class path.
    if (library.name.starts_with("org.lwjgl:")) {
        // Gives the natives jar a name apart from the main jar's before duplicates are resolved:
        // "org.lwjgl:lwjgl:3.2.2" has two colons and becomes "org.lwjgl:lwjgl:3.2.2:natives-linux"
        // for the key "natives-linux".
        const std::string name =
            colon_count(library.name) <= 2 ? fmt::format("{}:{}", library.name, old_natives_key(library)) : library.name;
        plan.candidates.push_back({file, name});
        plan.lwjgl_natives_on_classpath = true;
    }
}

// The written files of all jars are gathered and remembered only after the last jar, so a failure
// or stop part way never records a half-done extraction. check_cancel governs only the check
// between jars; each extraction receives the stop either way.
Result<void> extract_all(LaunchContext& launch, const LibraryPlan& plan, bool check_cancel) {
    std::vector<versions::ExtractedNative> written;
    for (const auto& natives : plan.natives_jars) {
        if (check_cancel) {
            if (auto going = check_launch_cancelled(launch.stop); !going) return going;
        }
        auto extracted = versions::extract_natives(natives.jar, launch.folders.natives, launch.natives_layout,
                                                   natives.library_name, launch.stop);
        if (!extracted) return fail(std::move(extracted.error()));
        written.insert(written.end(), extracted->begin(), extracted->end());
    }
    remember_natives(launch, plan.natives_jars, written);
    return {};
}

}  // namespace library_plan_detail

// The active list holds pointers into launch.version.libraries, so that vector must not change
// while planning runs.
Result<LibraryPlan> plan_libraries(LaunchContext& launch) {
    std::vector<const versions::Library*> active;
    for (const auto& library : launch.version.libraries) {
        if (versions::library_allowed(library, launch_os_name)) active.push_back(&library);
    }
    launch.line(fmt::format("  OS='{}': {} of {} libraries active", launch_os_name, active.size(),
                            launch.version.libraries.size()));
    launch.line(fmt::format("  Natives extract → {}", path_text(launch.natives_extract_dir)));
    if (!active.empty()) launch.progress("Checking libraries...", launch_progress::libraries);
    // Every path is checked before the first file is planned, so a bad path in the last library
    // fails before any earlier one is hashed or queued.
    for (const auto* library : active) {
        if (!library_plan_detail::library_paths_safe(*library)) {
            return fail(fmt::format("Library {} has an invalid path. Clear the launch caches and start again.",
                                    library->name));
        }
    }
    LibraryPlan plan;
    for (const auto* library : active) {
        if (auto going = check_launch_cancelled(launch.stop); !going) return fail(std::move(going.error()));
        if (library->downloads.artifact) {
            if (auto planned = library_plan_detail::plan_artifact(launch, *library, plan); !planned) {
                return fail(std::move(planned.error()));
            }
        }
        library_plan_detail::plan_old_natives(launch, *library, plan);
    }
    return plan;
}

Result<void> extract_library_natives(LaunchContext& launch, const LibraryPlan& plan) {
    // Unchanged natives skip the extraction, but the layout and completeness steps below still
    // run, so a folder that is stamped yet incomplete is caught.
    if (!natives_unchanged(launch, plan.natives_jars)) {
        if (auto extracted = library_plan_detail::extract_all(launch, plan, true); !extracted) return extracted;
    }
    if (plan.lwjgl_natives_on_classpath) launch.line(std::string_view("  LWJGL native JARs on classpath (SharedLibraryLoader)"));
    const auto& natives = launch.folders.natives;
    if (auto arranged = versions::arrange_natives_layout(natives, launch.natives_layout); !arranged) return arranged;
    if (versions::natives_complete(natives, launch.natives_layout, plan.lwjgl_natives_on_classpath)) return {};
    launch.line(std::string_view("  Natives incomplete. Re-extracting all native JARs…"));
    // This pass ignores the stamps and extracts every jar again. It is the only retry: if files
    // are still missing afterwards, the launch ends with an error.
    if (auto extracted = library_plan_detail::extract_all(launch, plan, false); !extracted) return extracted;
    if (auto arranged = versions::arrange_natives_layout(natives, launch.natives_layout); !arranged) return arranged;
    if (!versions::natives_complete(natives, launch.natives_layout, plan.lwjgl_natives_on_classpath)) {
        return fail(fmt::format(
            "LWJGL natives missing for {} after extraction. Try clearing the natives cache for this version.",
            launch.version_id));
    }
    launch.line(std::string_view("  Natives re-extracted OK"));
    return {};
}

void finish_classpath(LaunchContext& launch, LibraryPlan& plan) {
    if (!launch.fabric_libraries.empty()) {
        launch.line(fmt::format("  + {} Fabric-Loader-Libraries", launch.fabric_libraries.size()));
        plan.candidates.insert(plan.candidates.end(), launch.fabric_libraries.begin(), launch.fabric_libraries.end());
    }
    // The client jar goes last, behind all libraries, and carries no library name.
    plan.candidates.push_back({launch.classpath_client_jar, std::nullopt});
    auto resolved = build_classpath(plan.candidates);
    if (!resolved.dropped.empty()) {
        launch.line(fmt::format("  Dependency resolution: {} duplicate(s) dropped (newest SemVer wins)",
                                resolved.dropped.size()));
        for (const auto& message : resolved.dropped) launch.line(fmt::format("    · {}", message));
    }
    launch.line(fmt::format("  Classpath: {} JARs (exact paths, no wildcards)", resolved.entries.size()));
    launch.classpath_entries = std::move(resolved.entries);
}

}  // namespace ruvo::launch

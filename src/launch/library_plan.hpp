#pragma once
// The work of [4/7] that needs no network: which libraries apply, which of their files are
// already on disk, the natives jars, and the class path made of them.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "launch/basics/classpath.hpp"
#include "launch/game_file_stages.hpp"
#include "launch/launch_context.hpp"

namespace ruvo::launch {

struct NativesJar {
    std::filesystem::path jar;
    std::string library_name;
    std::string sha1;  // may be empty
};

struct LibraryPlan {
    DownloadQueue downloads;
    std::vector<NativesJar> natives_jars;
    std::vector<ClasspathCandidate> candidates;
    bool lwjgl_natives_on_classpath = false;
};

// Logs the active count, checks every library path, then one "[OK]"/"[DL]" line per file.
// Fails with the stage's own texts, or "LAUNCH_CANCELLED" between libraries.
Result<LibraryPlan> plan_libraries(LaunchContext& launch);

// Extracts every natives jar, unless the stamps show that the same jars were extracted before and
// every file written then is unchanged; then lays the folder out and checks it, re-extracting once
// when LWJGL's files are still missing.
Result<void> extract_library_natives(LaunchContext& launch, const LibraryPlan& plan);

// Appends the Fabric libraries and the client jar, resolves duplicates and keeps the entries.
void finish_classpath(LaunchContext& launch, LibraryPlan& plan);

}  // namespace ruvo::launch

#pragma once
// The blocking steps of one interface-mod install, each run on a download thread by the
// installer's task: the request checks, the keep-or-download decision with its repairs and the
// keeping path, and putting a verified download in place.

#include <filesystem>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "mods/ruvoui_records.hpp"

namespace ruvo::core {
class AppHandle;
}

namespace ruvo::mods {

inline constexpr std::string_view ruvoui_source = "rudovevuzeva";

// What every step of one install works on.
struct RuvoUiInstall {
    core::AppHandle* app = nullptr;
    RuvoUiExternalSpec request;
    std::string state_key;
    std::filesystem::path mods_folder;
    std::filesystem::path target;
    std::optional<std::filesystem::path> cache_entry;
};

RuvoUiEnsureResult failed_ruvoui_result(const RuvoUiExternalSpec& request, std::string error);

// The request's checks, in order; the mods folder is created. Fails with the text the result
// carries.
Result<RuvoUiInstall> prepare_ruvoui_install(core::AppHandle& app, std::string_view folder,
                                             const RuvoUiExternalSpec& request);

// The decision, after repairs from the folder and the cache.
struct RuvoUiVerdict {
    std::optional<RuvoUiInstallState> prev;
    std::optional<std::string> reason;   // set: a download is needed
    std::optional<RuvoUiEnsureResult> kept;  // set: the jar stays ("up_to_date")
};

RuvoUiVerdict decide_ruvoui_install(const RuvoUiInstall& install);

// Verifies the download, clears older jars, moves it onto the target, checks it again, caches
// it and records it.
RuvoUiEnsureResult place_ruvoui_download(const RuvoUiInstall& install, const std::filesystem::path& temporary,
                                         const std::string& sha256);

}  // namespace ruvo::mods

#pragma once
// The interface mod's jar fetched into a hidden file of the mods folder: three attempts with
// growing pauses, SHA-256 while it streams, "ruvoui:progress" at most every 100 ms. The file is
// not judged here; the installer checks it and moves it into place.

#include <filesystem>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/result.hpp"
#include "launch/basics/preparation.hpp"
#include "mods/ruvoui_records.hpp"

namespace ruvo::core {
class AppHandle;
}

namespace ruvo::mods {

struct RuvoUiDownload {
    std::filesystem::path temporary;
    std::string sha256;  // lower-case hex of what was written
};

// ".{filename}.part-{pid}-{ms}" in the mods folder.
std::filesystem::path ruvoui_temporary_path(const std::filesystem::path& mods_folder, const std::string& filename);
// Removes such temporaries of `filename` whose writer was killed (core/dead_temporaries.hpp).
void remove_dead_ruvoui_temporaries(const std::filesystem::path& mods_folder, const std::string& filename);

// Fills `temporary` (see ruvoui_temporary_path) from the request's address. On failure nothing
// is left there. "LAUNCH_CANCELLED" when `stop` is cancelled before or during an attempt.
boost::asio::awaitable<Result<RuvoUiDownload>> download_ruvoui_jar(std::shared_ptr<core::AppHandle> app,
                                                                   std::filesystem::path mods_folder,
                                                                   std::filesystem::path temporary,
                                                                   RuvoUiExternalSpec request,
                                                                   launch::LaunchStop stop);

}  // namespace ruvo::mods

#pragma once
// One attempt of the interface mod's download, blocking, on a download thread.

#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>

#include "core/result.hpp"
#include "launch/basics/preparation.hpp"
#include "mods/ruvoui_records.hpp"

namespace ruvo::core {
class AppHandle;
}

namespace ruvo::mods {

// Streams the request's address into `temporary` and gives the body's SHA-256. A failed
// attempt leaves no file there.
Result<std::string> run_ruvoui_transfer(core::AppHandle& app, const RuvoUiExternalSpec& request,
                                        const std::filesystem::path& temporary, const launch::LaunchStop& stop,
                                        std::stop_token abort);

}  // namespace ruvo::mods

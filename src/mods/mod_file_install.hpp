#pragma once
// Bringing an install folder under "cloud-mods" in line with a launch's file list: stale jars go
// first, files that already check out stay, the rest is downloaded one at a time with its SHA-1
// checked, with "mods:progress" before each download and a "mods:log" line after it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/app_handle.hpp"
#include "core/http/client.hpp"
#include "core/result.hpp"
#include "launch/basics/preparation.hpp"
#include "mods/mod_file_records.hpp"

namespace ruvo::mods {

struct ModInstallRequest {
    std::string folder;  // the front end's text, resolved by resolve_mods_folder
    std::vector<ModFileSpec> files;
    std::vector<std::string> keep;
    bool preserve_ruvoui = false;
};

// The installation itself, for a scope's work: polls `stop` before each spec and after a failed
// download, and hands it to the hashing and the transfers. Files already handled stay when it
// ends early; an unsafe spec name ends it with "Unsafe file name: {}" after the cleaning.
boost::asio::awaitable<Result<ModInstallResult>> install_mod_files_in_folder(std::shared_ptr<core::AppHandle> app,
                                                                             core::http::HttpClient client,
                                                                             std::filesystem::path game_dir,
                                                                             ModInstallRequest request,
                                                                             launch::LaunchStop stop);

// Body of `install_mod_files`: "LAUNCH_CANCELLED" at once, touching nothing, when
// `preparation_generation` is given and not current; otherwise the installation in the active
// game directory, in a preparation scope of the current generation.
boost::asio::awaitable<Result<ModInstallResult>> install_mod_files(
    std::shared_ptr<core::AppHandle> app, std::string folder, std::vector<ModFileSpec> files,
    std::optional<std::vector<std::string>> keep, std::optional<bool> preserve_ruvoui,
    std::optional<std::uint64_t> preparation_generation);

}  // namespace ruvo::mods

#pragma once
// Datapacks from CurseForge: the front end names the file and its address; the download follows
// the file hosts' redirects under our own control and lands under a managed name. No CurseForge
// API is asked. Blocking.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/result.hpp"

namespace ruvo::shaders {

struct CurseForgeInstall {
    std::string world;
    std::int64_t mod_id = 0;
    std::int64_t file_id = 0;
    std::string url;
    std::optional<std::string> sha1;  // none or empty: taken unchecked
};

// Answers the managed file name of the installed archive.
Result<std::string> install_curseforge_datapack(const std::filesystem::path& game_dir,
                                                const CurseForgeInstall& request);

// Command body, on the active game folder.
Result<std::string> client_datapack_install_cf(std::string world, std::int64_t mod_id, std::int64_t file_id,
                                               std::string url, std::optional<std::string> sha1);

}  // namespace ruvo::shaders

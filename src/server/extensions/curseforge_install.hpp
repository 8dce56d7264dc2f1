#pragma once
// One CurseForge file that the front end chose, installed from CurseForge's own hosts with its
// SHA-1 checked: no dependencies, and another file of the same project in the same scope
// replaces the installed one.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "server/state/local_server_state.hpp"

namespace ruvo::server {

inline constexpr std::string_view invalid_curseforge_project_text = "Invalid CurseForge project.";

struct CurseForgeFile {
    std::string kind;
    std::uint64_t mod_id = 0;
    std::uint64_t file_id = 0;
    std::string url;
    std::string sha1;
    std::string title;
    std::optional<std::string> icon_url;
};

// Control characters removed, at most 80 characters; blank gives the project id.
std::string curseforge_title(std::string_view title, std::string_view project_id);
// The icon only when it is https on the media host, in its normal written form.
std::optional<std::string> curseforge_icon(const std::optional<std::string>& icon_url);

// Blocking: the whole install, downloads and commit.
Result<void> install_curseforge_file(LocalServerState& state, const std::filesystem::path& server_dir,
                                     const CurseForgeFile& file);

}  // namespace ruvo::server

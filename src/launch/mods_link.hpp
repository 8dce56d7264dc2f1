#pragma once
// The instance folder of each loader, "<game dir>/ruvo/instances/<loader>", in which a Forge or
// NeoForge game runs: its `mods` is a link to the launch's mods folder or, where no link can be
// made, a managed copy marked ".ruvo-managed"; a player's own folder found there is moved aside.
// The worlds, packs and screenshots of the game directory are shared through links.

#include <filesystem>
#include <string_view>

#include "core/result.hpp"
#include "loaders/basics/mod_loader.hpp"

namespace ruvo::launch {

inline constexpr std::string_view managed_mods_marker = ".ruvo-managed";
inline constexpr std::string_view managed_mods_marker_text = "RUVO copies the active modpack here.";

// <game dir>/ruvo/instances/<loader id>, after carrying a legacy launcher folder over.
std::filesystem::path loader_instance_dir(const std::filesystem::path& game_dir, loaders::ModLoader loader);

// Prepares the instance folder and gives it, or the error text.
Result<std::filesystem::path> update_managed_mods_link(const std::filesystem::path& game_dir,
                                                       loaders::ModLoader loader,
                                                       const std::filesystem::path& mods_source);

// Makes `link` a symbolic link to the folder `target`. Paths holding a double quote or a
// percent sign are refused, as a junction through the command interpreter would need.
Result<void> create_directory_junction(const std::filesystem::path& link, const std::filesystem::path& target);

// Makes `destination` a managed copy of the jars in `source`.
Result<void> copy_managed_mods(const std::filesystem::path& source, const std::filesystem::path& destination);

// A zip with "fabric.mod.json", or else "quilt.mod.json", at its root that can be opened.
bool is_fabric_mod_jar(const std::filesystem::path& jar);

}  // namespace ruvo::launch

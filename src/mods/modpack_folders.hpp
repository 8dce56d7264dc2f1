#pragma once
// The install folder of a modpack for one Minecraft version, a direct child of "cloud-mods" in
// the active game directory, and the slug rule that also makes the ids of new modpacks.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "mods/modpack_records.hpp"

namespace ruvo::mods {

// Lower-cased (full Unicode rules), ASCII letters and digits kept, every run of anything else
// one "-", no "-" at either end. May be empty.
std::string slugify_modpack_name(std::string_view name);
// The slug of the name, then "-{loader}" unless fabric, then "-performance" when it is on.
std::string modpack_folder_key(const Modpack& modpack);
// The folder key, "-", and the version with every "." as "-".
std::string modpack_install_folder_name(const Modpack& modpack, std::string_view mc_version);

// Creates <active game dir>/cloud-mods/<install folder name> and answers its path as text.
Result<std::string> get_modpack_folder(const Modpack& modpack, std::string_view mc_version,
                                       const core::AppHandle* app = nullptr);

}  // namespace ruvo::mods

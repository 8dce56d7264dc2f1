#pragma once
// The commands on local jars that leave the store alone: the clipboard (stage and paste), the
// copy to another modpack, the copy into an install folder before a launch, and the question
// which jars are not Fabric mods.

#include <string>
#include <string_view>
#include <vector>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "mods/mod_entry.hpp"

namespace ruvo::mods {

inline constexpr std::string_view staged_slug_prefix = "local:staged:";

Result<ModEntry> stage_local_mod_for_clipboard(core::AppHandle& app, std::string_view modpack_id,
                                               std::string_view local_filename);
Result<ModEntry> adopt_staged_local_mod(core::AppHandle& app, std::string_view target_modpack_id,
                                        std::string_view staged_filename);
Result<ModEntry> copy_local_mod_to_modpack(core::AppHandle& app, std::string_view source_modpack_id,
                                           std::string_view target_modpack_id, std::string_view local_filename);

// Copies each named jar into the install folder unless a file of the same size is there.
Result<void> sync_local_mods(core::AppHandle& app, std::string_view modpack_id, std::string_view folder,
                             const std::vector<std::string>& filenames);
// The named jars of the modpack's folder that are not Fabric or Quilt mods, in the given order.
Result<std::vector<std::string>> filter_non_fabric_local_mods(core::AppHandle& app, std::string_view modpack_id,
                                                              const std::vector<std::string>& filenames);

}  // namespace ruvo::mods

#pragma once
// The client jar a Forge or NeoForge game runs from: the vanilla jar under the installed
// loader's version id, so that the loader finds it where its version record says.

#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::launch {

// <app data>/versions/<id>/<id>.jar
std::filesystem::path loader_client_jar_path(const std::filesystem::path& app_data, std::string_view installed_id);

// Leaves a jar of the vanilla jar's length in place; otherwise puts the vanilla jar there as a
// hard link, or as a copy where no link can be made. Gives the jar's path or the system's text.
Result<std::filesystem::path> place_loader_client_jar(const std::filesystem::path& app_data,
                                                      std::string_view installed_id,
                                                      const std::filesystem::path& vanilla_jar);

}  // namespace ruvo::launch

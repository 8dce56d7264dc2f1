#pragma once
// The body of clear_modpack_cache: the launch caches of one version, which take in the whole
// install-folder root and so every modpack's install folders, not only this one's.

#include <string>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "mods/modpack_records.hpp"

namespace ruvo::mods {

// The modpack is accepted and not used; the list of what was cleared is dropped.
Result<void> clear_modpack_cache(core::AppHandle& app, const Modpack& modpack, std::string mc_version);

}  // namespace ruvo::mods

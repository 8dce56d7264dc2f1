#pragma once
// The manifests of an opened modpack archive, in the order the inspection asks for them.

#include <string_view>

#include "core/result.hpp"
#include "core/zip/archive.hpp"
#include "mods/modpack_inspection.hpp"

namespace ruvo::mods {

inline constexpr std::string_view not_a_modpack_text = "This file is not a Modrinth or CurseForge modpack.";

// "modrinth.index.json" at the root decides when it can be read, even when it is broken (its
// error is answered); only without it "manifest.json" is read; with neither the archive is no
// modpack.
Result<ModpackInspection> inspect_modpack_manifests(const core::zip::Archive& archive);

}  // namespace ruvo::mods

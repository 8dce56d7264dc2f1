#pragma once
// Whether a jar is a Fabric (or Quilt) mod, judged by the metadata file it carries.

#include <filesystem>

namespace ruvo::launch {

// True when the file opens as a zip archive holding an entry named exactly "fabric.mod.json",
// or else "quilt.mod.json", that can be opened. Every error gives false; nothing is changed.
bool check_mods_folder(const std::filesystem::path& jar);

}  // namespace ruvo::launch

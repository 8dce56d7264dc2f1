#pragma once
// The first step of filling an install folder: jars nobody asked for go, before any download.

#include <filesystem>
#include <string>
#include <vector>

#include "mods/mod_file_records.hpp"

namespace ruvo::mods {

struct FolderCleaning {
    std::vector<ModFileSpec> const* files = nullptr;  // their names are expected
    std::vector<std::string> const* keep = nullptr;   // names kept although no spec names them
    bool preserve_ruvoui = false;
};

// Deletes every jar directly in `folder` (a name ending in ".jar" exactly, in lower case) that
// no spec and no keep name names. With `preserve_ruvoui` the interface mod's own jars stay too,
// unless a list names one of its jars itself. Answers the deleted names, lossily decoded, in
// listing order. A folder that cannot be listed, an entry that cannot be read and a deletion
// that fails (a folder of such a name) are passed over.
std::vector<std::string> clean_mods_folder(const std::filesystem::path& folder, const FolderCleaning& rules);

}  // namespace ruvo::mods

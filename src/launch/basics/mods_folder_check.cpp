/*
 * Tries the two metadata names in turn on the jar opened as a zip; an entry that is found but
 * cannot be opened leaves the next name its chance.
 */
#include "launch/basics/mods_folder_check.hpp"

#include <string_view>

#include "core/zip/archive.hpp"

namespace ruvo::launch {

bool check_mods_folder(const std::filesystem::path& jar) {
    auto archive = core::zip::Archive::open(jar);
    if (!archive) return false;
    for (std::string_view name : {"fabric.mod.json", "quilt.mod.json"}) {
        const core::zip::Entry* entry = archive->find(name);
        if (entry && archive->open_entry(*entry)) return true;
    }
    return false;
}

}  // namespace ruvo::launch

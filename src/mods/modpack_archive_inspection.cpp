/*
 * Turns an opened archive into an inspection by trying two manifest members in turn; the first one
 * that can be read goes to its own format's parser, whose result is returned.
 */
#include "mods/modpack_archive_inspection.hpp"

#include "mods/modpack_archive_member.hpp"
#include "mods/modpack_manifest_records.hpp"

namespace ruvo::mods {

Result<ModpackInspection> inspect_modpack_manifests(const core::zip::Archive& archive) {
    if (auto index = read_archive_member(archive, modrinth_index_member)) return mrpack_loader_from_dependencies(*index);
    if (auto manifest = read_archive_member(archive, curseforge_manifest_member)) {
        return cf_loader_from_mod_loaders(*manifest);
    }
    return fail(std::string(not_a_modpack_text));
}

}  // namespace ruvo::mods

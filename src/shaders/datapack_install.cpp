/*
 * Puts archive bytes into a world's datapacks folder and then clears out the project's other
 * versions. The bytes are checked before the folder is created, so a bad download changes nothing
 * on disk.
 */
#include "shaders/datapack_install.hpp"

#include <unistd.h>

#include <system_error>

#include "core/atomic_file.hpp"
#include "core/zip/archive.hpp"
#include "shaders/client_worlds.hpp"

namespace ruvo::shaders {

Result<std::string> install_datapack_archive(const std::filesystem::path& world_dir, std::string_view bytes,
                                             std::string_view file_name, std::string_view project_prefix) {
    auto archive = core::zip::Archive::from_bytes(std::string(bytes));
    if (!archive) return fail(std::string("The download is not a ZIP file."));
    if (archive->find("pack.mcmeta") == nullptr) {
        return fail(std::string("This file is not a datapack (pack.mcmeta is missing)."));
    }
    const auto folder = world_dir / "datapacks";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return fail(os_error_text(error.value()));
    // The new archive is written before old ones are deleted, so a failed write leaves the earlier
    // version in place.
    if (auto written = core::write_file_atomic(folder / file_name, bytes); !written) return fail(written.error());
    for (const auto& name : list_world_datapacks(world_dir)) {
        // Only files go: a folder that happens to carry the prefix is the player's.
        if (name.starts_with(project_prefix) && name != file_name) ::unlink((folder / name).c_str());
    }
    return std::string(file_name);
}

}  // namespace ruvo::shaders

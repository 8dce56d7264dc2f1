/*
 * Changes the shaderpacks folder or the launcher's record of the active pack, then reads the
 * listing anew so that the answer shows the state after the change. Where a pack is named, the
 * name is checked first and then resolved to a path inside the folder, and the change comes last.
 * A step that fails ends the command with its error and no listing.
 */
#include "shaders/shader_commands.hpp"

#include <system_error>

#include "resource_packs/pack_download.hpp"
#include "resource_packs/pack_paths.hpp"
#include "settings/instances.hpp"
#include "shaders/active_shader.hpp"
#include "shaders/shader_covers.hpp"

namespace ruvo::shaders {

namespace fs = std::filesystem;

namespace commands_detail {

constexpr std::string_view not_in_folder_text = "That shader pack is not in the shaderpacks folder.";

// A link to a folder takes the remove_all branch, which deletes the link and leaves its target
// alone. Both removal calls reset the error, so what is_directory left there does not count. A
// path that is already gone is no error and passes as removed.
Result<void> remove_pack(const fs::path& path) {
    std::error_code error;
    if (fs::is_directory(path, error)) {
        fs::remove_all(path, error);
    } else {
        fs::remove(path, error);
    }
    if (error) return os_error(error.value());
    return {};
}

}  // namespace commands_detail

Result<ShaderPackList> list_shader_packs() { return list_shader_packs_with_covers(settings::active_game_dir()); }

Result<ShaderPackList> delete_shader_pack_in(const fs::path& game_dir, std::string_view name) {
    if (!resource_packs::is_valid_pack_name(name)) return fail(std::string(invalid_shader_name_text));
    const auto path = resolve_shader_pack(shader_folder(game_dir), name);
    if (!path) return fail(path.error());
    // The pack goes first: if that fails, the record of the active pack stays as it was. Once the
    // pack is gone, a record that cannot be deleted no longer fails the command.
    if (auto removed = commands_detail::remove_pack(*path); !removed) return fail(std::move(removed.error()));
    // Only the launcher's record is forgotten; the game's own settings files are the game's.
    if (read_active_shader(game_dir) == name) {
        std::error_code ignored;
        fs::remove(active_shader_record_path(game_dir), ignored);
    }
    return list_shader_packs_with_covers(game_dir);
}

Result<ShaderPackList> set_active_shader_in(const fs::path& game_dir, std::string_view name) {
    if (!resource_packs::is_valid_pack_name(name)) return fail(std::string(invalid_shader_name_text));
    const auto path = resolve_shader_pack(shader_folder(game_dir), name);
    if (!path) return fail(path.error());
    std::error_code error;
    // Called for its error alone: a missing file sets it, and so does a link whose target is gone,
    // because status follows links.
    static_cast<void>(fs::status(*path, error));
    if (error) return fail(std::string(commands_detail::not_in_folder_text));
    if (auto written = write_active_shader(game_dir, name); !written) return fail(std::move(written.error()));
    return list_shader_packs_with_covers(game_dir);
}

Result<ShaderPackList> delete_shader_pack(std::string name) {
    return delete_shader_pack_in(settings::active_game_dir(), name);
}

Result<ShaderPackList> download_shader_pack(std::string url, std::string file_name) {
    const auto game_dir = settings::active_game_dir();
    auto stored = resource_packs::download_pack_file(shader_folder(game_dir), url, file_name);
    if (!stored) return fail(std::move(stored.error()));
    return list_shader_packs_with_covers(game_dir);
}

Result<ShaderPackList> set_active_shader(std::string name) {
    return set_active_shader_in(settings::active_game_dir(), name);
}

Result<ShaderPackList> clear_active_shader() {
    const auto game_dir = settings::active_game_dir();
    if (auto cleared = clear_active_shader_files(game_dir); !cleared) return fail(std::move(cleared.error()));
    return list_shader_packs_with_covers(game_dir);
}

}  // namespace ruvo::shaders

/*
 * Copies local jars between modpack folders, the clipboard's staging folder and an install folder,
 * and picks out the non-Fabric ones. The three single-jar commands share one path: validate the
 * name, find the source, claim a new numbered file in the target folder, copy, then describe the
 * file actually written. The two list commands skip unsuitable names instead of failing, so one
 * bad name does not stop the rest. Staging comes before adopting, which deletes the staged copy.
 */
#include "mods/local_mod_commands.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "core/names.hpp"
#include "launch/basics/mods_folder_check.hpp"
#include "mods/basics/mods_folder.hpp"
#include "mods/local_mod_folders.hpp"
#include "mods/local_mod_metadata.hpp"
#include "platform/unique_fd.hpp"
#include "settings/instances.hpp"

namespace ruvo::mods {

namespace fs = std::filesystem;

namespace local_commands_detail {

// A path that cannot be examined, for example for lack of rights, counts as absent: the error_code
// overload returns false and does not throw.
bool is_present(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

Result<void> create_folder(const fs::path& folder) {
    std::error_code ec;
    // A folder that already exists is no error, so this can run before each copy.
    fs::create_directories(folder, ec);
    if (ec) return os_error(ec.value());
    return {};
}

// A folder opened once, so that each jar's size is one fstatat by name, not a walk of the
// whole path. O_PATH needs no read right, just as a stat by path does not.
platform::UniqueFd open_folder(const fs::path& folder) {
    return platform::UniqueFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// The size of `name` in the folder, following a link as a plain stat does; nothing when it is
// missing or no regular file.
std::optional<std::uint64_t> file_size_in(const platform::UniqueFd& folder, const std::string& name) {
    struct stat st {};
    if (::fstatat(folder.get(), name.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace local_commands_detail

Result<ModEntry> stage_local_mod_for_clipboard(core::AppHandle& app, std::string_view modpack_id,
                                               std::string_view local_filename) {
    // Has to come before the name is joined to a folder, since a name with path parts could lead
    // out of it.
    if (auto safe = core::validate_file_name(local_filename); !safe) return fail(safe.error());
    auto folder = modpack_local_mods_dir(app, modpack_id);
    if (!folder) return fail(folder.error());
    const fs::path source = *folder / std::string(local_filename);
    // Checked before the copy so that the caller gets a message naming the jar; the copy would
    // claim a target file first and then fail with a bare system error.
    if (!local_commands_detail::is_present(source)) {
        return fail(fmt::format("Local mod file not found: {}", local_filename));
    }
    const fs::path staging = clipboard_local_mods_dir(app);
    // clipboard_local_mods_dir only builds the path, unlike modpack_local_mods_dir, so the folder
    // has to be made here.
    if (auto made = local_commands_detail::create_folder(staging); !made) return fail(made.error());
    auto target = copy_to_unique_file(source, staging, local_filename);
    if (!target) return fail(target.error());
    const std::string staged = target->filename().string();
    // The metadata is read from the staged copy, but the stem passed along comes from the original
    // name: staging "a.jar" twice gives "a (2).jar", and that number should not reach the stem.
    return local_mod_entry(std::string(staged_slug_prefix) + staged,
                           read_local_mod_metadata(*target, file_stem_or_name(local_filename)), staged);
}

Result<ModEntry> adopt_staged_local_mod(core::AppHandle& app, std::string_view target_modpack_id,
                                        std::string_view staged_filename) {
    if (auto safe = core::validate_file_name(staged_filename); !safe) return fail(safe.error());
    const fs::path source = clipboard_local_mods_dir(app) / std::string(staged_filename);
    if (!local_commands_detail::is_present(source)) {
        return fail(fmt::format("Staged mod file not found: {}", staged_filename));
    }
    auto folder = modpack_local_mods_dir(app, target_modpack_id);
    if (!folder) return fail(folder.error());
    // The staged name is the starting point, so "a (2).jar" keeps its name if that is free in the
    // target and otherwise becomes "a (2) (2).jar".
    auto target = copy_to_unique_file(source, *folder, staged_filename);
    if (!target) return fail(target.error());
    std::error_code ec;
    // Only after the copy has succeeded, so a failed paste leaves the staged jar for another try.
    // A failed removal is ignored, because the modpack already has its file.
    fs::remove(source, ec);
    return local_mod_entry_for_file(*target, target->filename().string());
}

Result<ModEntry> copy_local_mod_to_modpack(core::AppHandle& app, std::string_view source_modpack_id,
                                           std::string_view target_modpack_id, std::string_view local_filename) {
    if (auto safe = core::validate_file_name(local_filename); !safe) return fail(safe.error());
    auto source_folder = modpack_local_mods_dir(app, source_modpack_id);
    if (!source_folder) return fail(source_folder.error());
    const fs::path source = *source_folder / std::string(local_filename);
    if (!local_commands_detail::is_present(source)) {
        return fail(fmt::format("Local mod file not found: {}", local_filename));
    }
    auto folder = modpack_local_mods_dir(app, target_modpack_id);
    if (!folder) return fail(folder.error());
    auto target = copy_to_unique_file(source, *folder, local_filename);
    if (!target) return fail(target.error());
    // The entry is built from the claimed path, as its name may differ from local_filename.
    return local_mod_entry_for_file(*target, target->filename().string());
}

Result<void> sync_local_mods(core::AppHandle& app, std::string_view modpack_id, std::string_view folder,
                             const std::vector<std::string>& filenames) {
    auto local = modpack_local_mods_dir(app, modpack_id);
    if (!local) return fail(local.error());
    // The install folder is resolved against the active game folder, so the result depends on
    // which one is active at the time of the call.
    auto dest = resolve_mods_folder(settings::active_game_dir(&app), folder);
    if (!dest) return fail(dest.error());
    if (auto made = local_commands_detail::create_folder(*dest); !made) return fail(made.error());
    const platform::UniqueFd local_fd = local_commands_detail::open_folder(*local);
    const platform::UniqueFd dest_fd = local_commands_detail::open_folder(*dest);
    // A folder gone since it was made: every jar would be missing or fail to copy, and neither is
    // reported.
    if (!local_fd || !dest_fd) return {};
    // Sizes alone decide: an unchanged jar costs two fstatat calls and nothing else.
    for (const std::string& name : filenames) {
        // The same rule as in the single-jar commands, but here an unsafe name is passed over and
        // the others still get copied.
        if (!core::is_safe_file_name(name)) continue;
        const auto source_size = local_commands_detail::file_size_in(local_fd, name);
        // The missing source is tested first, because two empty optionals would compare equal. A
        // jar absent from the install folder has an empty size, which differs from any real one
        // and so leads to the copy.
        if (!source_size || local_commands_detail::file_size_in(dest_fd, name) == source_size) continue;
        std::error_code ec;
        // The error_code overload keeps a failed copy from throwing, and the loop goes on with the
        // next jar.
        fs::copy_file(*local / name, *dest / name, fs::copy_options::overwrite_existing, ec);
    }
    return {};
}

Result<std::vector<std::string>> filter_non_fabric_local_mods(core::AppHandle& app, std::string_view modpack_id,
                                                              const std::vector<std::string>& filenames) {
    auto folder = modpack_local_mods_dir(app, modpack_id);
    if (!folder) return fail(folder.error());
    std::vector<std::string> others;
    for (const std::string& name : filenames) {
        if (!core::is_safe_file_name(name)) continue;
        const fs::path jar = *folder / name;
        if (!local_commands_detail::is_present(jar)) continue;
        // The check gets the path of a single jar, and a false answer puts that name on the list.
        if (!launch::check_mods_folder(jar)) others.push_back(name);
    }
    return others;
}

}  // namespace ruvo::mods

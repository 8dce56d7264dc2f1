/*
 * Lists the files of a mods folder that are absent or not whole. The folder is resolved first, and
 * a failure there is the only one returned as an error; a bad file merely adds its name to the
 * answer. Listed files are tested by digest where they have one, kept files by size alone, as they
 * come with a name and nothing more.
 */
#include "mods/mod_file_check.hpp"

#include <algorithm>
#include <system_error>

#include "core/names.hpp"
#include "mods/basics/mods_folder.hpp"
#include "settings/instances.hpp"
#include "versions/files/download_sha1.hpp"

namespace ruvo::mods {

namespace mod_file_check_detail {

bool has_content(const std::filesystem::path& path) {
    // With an error code a missing file answers false instead of throwing.
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return !ec && size > 0;
}

// The keep list as the set it stands for: each name once, first mention first.
std::vector<std::string> distinct(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const std::string& name : names) {
        if (std::ranges::find(out, name) == out.end()) out.push_back(name);
    }
    return out;
}

}  // namespace mod_file_check_detail

bool mod_file_is_valid(const std::filesystem::path& target, const std::optional<std::string>& sha1,
                       const launch::LaunchStop& stop) {
    // Only hashing takes `stop`; the size test is a single query.
    if (sha1) return versions::sha1_file(target, *sha1, stop);
    return mod_file_check_detail::has_content(target);
}

Result<std::vector<std::string>> verify_mod_files_in_folder(const std::filesystem::path& game_dir,
                                                            std::string_view folder,
                                                            const std::vector<ModFileSpec>& files,
                                                            const std::vector<std::string>& keep) {
    auto resolved = resolve_mods_folder(game_dir, folder);
    if (!resolved) return fail(std::move(resolved.error()));
    std::vector<std::string> reported;
    for (const ModFileSpec& spec : files) {
        // The name test comes first, so an unsafe name is reported without ever being joined to
        // the folder. No stop is passed, so this check runs to its end.
        const bool fine = core::is_safe_file_name(spec.filename) && mod_file_is_valid(*resolved / spec.filename, spec.sha1);
        if (!fine) reported.push_back(spec.filename);
    }
    for (const std::string& name : mod_file_check_detail::distinct(keep)) {
        if (!core::is_safe_file_name(name)) continue;
        if (!mod_file_check_detail::has_content(*resolved / name)) reported.push_back(name);
    }
    return reported;
}

Result<std::vector<std::string>> verify_mod_files(std::string folder, std::vector<ModFileSpec> files,
                                                  std::optional<std::vector<std::string>> keep) {
    // An absent keep list counts as an empty one.
    return verify_mod_files_in_folder(settings::active_game_dir(), folder, files, keep.value_or(std::vector<std::string>{}));
}

}  // namespace ruvo::mods

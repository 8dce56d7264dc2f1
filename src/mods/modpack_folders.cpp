/*
 * Turns a modpack and a Minecraft version into an install folder on disk. The name becomes a slug,
 * the slug gains loader and performance suffixes, and the version is added last. The modpack's id
 * takes no part, so a changed slug, loader or performance switch leads to another folder.
 */
#include "mods/modpack_folders.hpp"

#include <algorithm>
#include <system_error>

#include "core/text/utf8.hpp"
#include "mods/basics/mods_folder.hpp"
#include "settings/instances.hpp"

namespace ruvo::mods {

namespace fs = std::filesystem;

std::string slugify_modpack_name(std::string_view name) {
    const std::string lower = core::to_lower_unicode(name);
    std::string slug;
    // True while the last character written is "-", so a run of dropped bytes adds just one: "My
    // Pack!" gives "my-pack-", trimmed to "my-pack" below.
    bool inside_gap = false;
    // Every byte of a character outside ASCII is outside the kept set, so a byte walk gives the
    // same single "-" per run as a walk by characters.
    for (const char c : lower) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (kept) {
            slug.push_back(c);
            inside_gap = false;
        } else if (!inside_gap) {
            slug.push_back('-');
            inside_gap = true;
        }
    }
    const auto first = slug.find_first_not_of('-');
    // A name with no kept character leaves only "-" or nothing, and both answer the empty slug.
    if (first == std::string::npos) return {};
    return slug.substr(first, slug.find_last_not_of('-') - first + 1);
}

std::string modpack_folder_key(const Modpack& modpack) {
    std::string key = slugify_modpack_name(modpack.name);
    if (modpack.loader != ModLoader::fabric) {
        key += '-';
        key += loaders::mod_loader_id(modpack.loader);
    }
    if (modpack.performance_enabled) key += "-performance";
    return key;
}

std::string modpack_install_folder_name(const Modpack& modpack, std::string_view mc_version) {
    std::string version(mc_version);
    // For a fabric modpack "My Pack" with performance on, version 1.20.1 gives
    // "my-pack-performance-1-20-1".
    std::replace(version.begin(), version.end(), '.', '-');
    return modpack_folder_key(modpack) + "-" + version;
}

Result<std::string> get_modpack_folder(const Modpack& modpack, std::string_view mc_version,
                                       const core::AppHandle* app) {
    const fs::path path =
        settings::active_game_dir(app) / cloud_mods_folder_name / modpack_install_folder_name(modpack, mc_version);
    std::error_code ec;
    // A folder that already exists is no error, so repeated calls answer the same path.
    fs::create_directories(path, ec);
    if (ec) return os_error(ec.value());
    return core::decode_utf8_lossy(path.native());
}

}  // namespace ruvo::mods

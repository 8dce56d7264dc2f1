/*
 * Brings packs into the pack folder, records their names in the active set and then builds the
 * listing that is answered. The three ways in, by path, by request body and by download, differ in
 * how the file arrives and share the later steps. Recording comes after storing, and its failure
 * is ignored in each of them.
 */
#include "resource_packs/import_commands.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "resource_packs/pack_download.hpp"
#include "resource_packs/pack_import.hpp"
#include "resource_packs/pack_paths.hpp"
#include "resource_packs/pack_set_commands.hpp"
#include "settings/instances.hpp"

namespace ruvo::resource_packs {

namespace fs = std::filesystem;

Result<ResourcePackListing> import_pack_paths(const fs::path& game_dir, const std::vector<std::string>& paths,
                                              const std::string& mc_version) {
    if (paths.empty()) return fail("No files were dropped.");
    const auto folders = import_folders(game_dir);
    std::vector<std::string> added;
    std::vector<std::string> errors;
    for (const auto& path : paths) {
        // A path that fails only adds its text to the errors, and the loop goes on. Going through
        // u8string makes the path read its bytes as UTF-8.
        auto name = import_one_pack(folders, fs::path(std::u8string(path.begin(), path.end())));
        if (name) {
            added.push_back(std::move(*name));
        } else {
            errors.push_back(std::move(name.error()));
        }
    }
    // The packs are in place; a set that cannot record them does not undo that.
    (void)add_packs_to_active_set(game_dir, added);
    auto listing = build_resource_pack_listing(game_dir, mc_version);
    // A listing that fails outranks the import errors, which are then dropped.
    if (!listing || errors.empty()) return listing;
    // Packs that were there before count too: if both of two paths fail but an old pack remains,
    // the call succeeds with both texts in the notice.
    if (listing->packs.empty()) return fail(fmt::format("{}", fmt::join(errors, "\n")));
    listing->notice = fmt::format("{}", fmt::join(errors, " "));
    return listing;
}

Result<ResourcePackListing> store_dropped_pack(const fs::path& game_dir, std::string_view name,
                                               std::string_view bytes, const std::string& mc_version) {
    auto saved = store_dropped_pack_file(pack_folder(game_dir), name, bytes);
    // From here on the stored name is used, not the one that was sent.
    if (!saved) return std::unexpected(saved.error());
    (void)add_packs_to_active_set(game_dir, {*saved});
    return build_resource_pack_listing(game_dir, mc_version);
}

Result<ResourcePackListing> import_resource_packs(std::vector<std::string> paths, std::string mc_version) {
    return import_pack_paths(settings::active_game_dir(), paths, mc_version);
}

Result<ResourcePackListing> import_resource_pack_bytes(core::RawRequest request) {
    // The request is checked before its body is dereferenced below.
    auto name = checked_dropped_pack(request);
    if (!name) return std::unexpected(name.error());
    const std::string mc_version = core::request_header_text(request, "x-mc-version");
    return store_dropped_pack(settings::active_game_dir(), *name, *request.body, mc_version);
}

Result<ResourcePackListing> download_resource_pack(std::string url, std::string file_name, std::string mc_version) {
    // Looked up once, before the download, so that storing, recording and listing use the same
    // folder even if the active one changes meanwhile.
    const fs::path game_dir = settings::active_game_dir();
    auto saved = download_pack_file(pack_folder(game_dir), url, file_name);
    if (!saved) return std::unexpected(saved.error());
    (void)add_packs_to_active_set(game_dir, {*saved});
    return build_resource_pack_listing(game_dir, mc_version);
}

}  // namespace ruvo::resource_packs

/*
 * Carries out the changes to the stored pack sets. Each command checks what it can up front, then
 * hands its edit as a function to one helper that locks, loads, edits, saves and finally builds
 * the listing to answer. Adding freshly arrived packs follows the same lock, load and save order
 * but works on a given directory and answers no listing. The id of the full folder is handled
 * apart throughout, as it stands for whatever is installed and not for a stored list.
 */
#include "resource_packs/pack_set_commands.hpp"

#include <chrono>
#include <functional>

#include "core/text/utf8.hpp"
#include "resource_packs/pack_folder_scan.hpp"
#include "resource_packs/pack_paths.hpp"
#include "resource_packs/pack_sets.hpp"
#include "settings/instances.hpp"

namespace ruvo::resource_packs {

namespace fs = std::filesystem;

namespace pack_set_commands_detail {

constexpr std::string_view choose_name_text = "Choose a name for this resource pack set.";
constexpr std::string_view set_not_found_text = "That resource pack set was not found.";
constexpr std::string_view full_folder_text = "The full folder can't be deleted.";
constexpr std::string_view all_installed_name = "All installed";
// Counted in Unicode scalar values, not bytes, so accented or non-Latin names get the same room.
constexpr std::size_t max_set_name_characters = 48;

std::int64_t unix_seconds_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::seconds>(since).count();
}

using SetsChange = std::function<Result<void>(ResourcePackSetsFile&, const fs::path& game_dir)>;

// Load, change and save under the directory's lock, then answer the listing. A change that
// fails saves nothing; a listing that fails after the save rejects the call with the change kept.
Result<ResourcePackListing> change_sets_and_list(const SetsChange& change, const std::string& mc_version) {
    // Read once and kept, so the lock, the load, the save and the listing all concern the same
    // directory even if the active one changes meanwhile.
    const fs::path game_dir = settings::active_game_dir();
    {
        // The lock must have a name to live until the block ends. It has to span load and save:
        // otherwise two commands could start from the same file and the later save would drop the
        // earlier change. The block closes before the listing, so the slow reading of packs does
        // not hold it.
        const auto held = lock_resource_pack_sets(game_dir);
        ResourcePackSetsFile file = load_resource_pack_sets(game_dir);
        if (auto changed = change(file, game_dir); !changed) return std::unexpected(changed.error());
        if (auto saved = save_resource_pack_sets(game_dir, file); !saved) return std::unexpected(saved.error());
    }
    return build_resource_pack_listing(game_dir, mc_version);
}

void append_active(ResourcePackSetsFile& file, ResourcePackSet set) {
    // The id is copied before the set is moved from; the other way round it could be empty.
    file.active_id = set.id;
    file.sets.push_back(std::move(set));
}

}  // namespace pack_set_commands_detail

Result<ResourcePackListing> create_resource_pack_set(std::string name, std::string mc_version) {
    using namespace pack_set_commands_detail;
    const std::string trimmed(core::trim_white_space(name));
    // A name of white space alone is empty after trimming. 48 characters pass, 49 do not.
    if (trimmed.empty() || core::count_scalar_values(trimmed) > max_set_name_characters) {
        return fail(std::string(choose_name_text));
    }
    return change_sets_and_list(
        [&](ResourcePackSetsFile& file, const fs::path&) -> Result<void> {
            // The id is made inside the change, where the loaded file is at hand and locked. The
            // new set starts without packs and becomes the active one.
            append_active(file, {new_resource_pack_set_id(file, unix_seconds_now()), trimmed, {}});
            return {};
        },
        mc_version);
}

Result<ResourcePackListing> clone_resource_pack_set(std::string id, std::string mc_version) {
    using namespace pack_set_commands_detail;
    return change_sets_and_list(
        [&](ResourcePackSetsFile& file, const fs::path& game_dir) -> Result<void> {
            ResourcePackSet copy;
            if (id == all_packs_set_id) {
                // The full folder has no stored list to copy, so its clone is made from the names
                // found at this moment. A failed scan ends the change before anything is saved.
                auto names = scan_resource_pack_folder(pack_folder(game_dir));
                if (!names) return std::unexpected(names.error());
                copy = {{}, std::string(all_installed_name), std::move(*names)};
            } else if (const ResourcePackSet* source = find_resource_pack_set(file, id)) {
                // A copy by value, so later edits to the clone leave the source as it is.
                copy = *source;
            } else {
                return fail(std::string(set_not_found_text));
            }
            // Replaces the source's id, or the empty one given above, before the set is added; two
            // sets with one id could not be told apart by lookup.
            copy.id = new_resource_pack_set_id(file, unix_seconds_now());
            copy.name += " copy";
            append_active(file, std::move(copy));
            return {};
        },
        mc_version);
}

Result<ResourcePackListing> delete_resource_pack_set(std::string id, std::string mc_version) {
    using namespace pack_set_commands_detail;
    if (id == all_packs_set_id) return fail(std::string(full_folder_text));
    return change_sets_and_list(
        [&](ResourcePackSetsFile& file, const fs::path&) -> Result<void> {
            // An id that matches no set removes nothing and still succeeds, so deleting twice is
            // harmless.
            std::erase_if(file.sets, [&](const ResourcePackSet& set) { return set.id == id; });
            // Deleting the active set falls back to the full folder, so the active id does not
            // name a set that is gone.
            if (file.active_id == id) file.active_id = all_packs_set_id;
            return {};
        },
        mc_version);
}

Result<ResourcePackListing> set_active_resource_pack_set(std::string id, std::string mc_version) {
    using namespace pack_set_commands_detail;
    return change_sets_and_list(
        [&](ResourcePackSetsFile& file, const fs::path&) -> Result<void> {
            // The full folder is accepted without a lookup; another id must belong to a stored
            // set, or the old choice stays.
            if (id != all_packs_set_id && find_resource_pack_set(file, id) == nullptr) {
                return fail(std::string(set_not_found_text));
            }
            file.active_id = id;
            return {};
        },
        mc_version);
}

Result<ResourcePackListing> remove_resource_pack_from_set(std::string set_id, std::string pack_name,
                                                          std::string mc_version) {
    using namespace pack_set_commands_detail;
    if (!is_valid_pack_name(pack_name)) return fail(std::string(invalid_pack_name_error));
    return change_sets_and_list(
        [&](ResourcePackSetsFile& file, const fs::path&) -> Result<void> {
            ResourcePackSet* set = find_resource_pack_set(file, set_id);
            if (set == nullptr) return fail(std::string(set_not_found_text));
            // Removes each occurrence of the name and is no error if there is none. Only the set's
            // list changes, not the pack on disk.
            std::erase(set->packs, pack_name);
            return {};
        },
        mc_version);
}

Result<void> add_packs_to_active_set(const fs::path& game_dir, const std::vector<std::string>& names) {
    if (names.empty()) return {};
    const auto held = lock_resource_pack_sets(game_dir);
    ResourcePackSetsFile file = load_resource_pack_sets(game_dir);
    // With the full folder active there is no list to extend, so this counts as success and
    // nothing is saved. An active id without a set ends the same way below.
    if (file.active_id == all_packs_set_id) return {};
    ResourcePackSet* set = find_resource_pack_set(file, file.active_id);
    if (set == nullptr) return {};
    for (const std::string& name : names) {
        // The search covers names added earlier in this loop, so "a.zip" given twice is stored
        // once. Invalid names are passed over without failing the rest.
        if (is_valid_pack_name(name) && std::ranges::find(set->packs, name) == set->packs.end()) {
            set->packs.push_back(name);
        }
    }
    return save_resource_pack_sets(game_dir, file);
}

}  // namespace ruvo::resource_packs

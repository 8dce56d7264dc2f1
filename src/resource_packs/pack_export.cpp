/*
 * Saves a resource pack as a zip at a chosen path, refusing paths in the pack folder or the
 * conversion store. export_resource_pack checks the arguments; export_pack_to_path finds the pack
 * and has the destination checked before the export is written. The source is then one of three: a
 * converted copy found through the pack's fingerprint, the pack's own zip, or a folder zipped on
 * the spot. All three go through write_then_rename, so the destination changes only once the new
 * file is complete.
 */
#include "resource_packs/pack_export.hpp"

#include <atomic>
#include <system_error>

#include <fmt/format.h>
#include <unistd.h>

#include "core/folders.hpp"
#include "core/temp_path_guard.hpp"
#include "resource_packs/pack_fingerprints.hpp"
#include "resource_packs/pack_folder_zip.hpp"
#include "resource_packs/pack_paths.hpp"
#include "settings/instances.hpp"

namespace ruvo::resource_packs {

namespace fs = std::filesystem;

namespace pack_export_detail {

constexpr std::string_view overwrite_pack_error = "Refusing to overwrite a resource pack in the game folder.";
constexpr std::string_view into_store_error = "Refusing to write into the conversion store.";
constexpr std::string_view inside_pack_folder_error =
    "Save the file outside the resource pack folder so the original stays untouched.";

std::atomic<unsigned> export_temp_counter{0};

// A broken link, or a path whose status cannot be read, counts as not existing.
bool exists_following_links(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::status(path, ec)) && !ec;
}

// Component by component, so "/a/bc" does not count as inside "/a/b".
bool starts_with_path(const fs::path& path, const fs::path& prefix) {
    // Parts are compared as text, so both paths must be canonical for the answer to hold. Equal
    // paths count as inside, which is what refuses a new file placed directly in the pack folder.
    auto it = path.begin();
    for (const auto& part : prefix) {
        if (it == path.end() || *it != part) return false;
        ++it;
    }
    return true;
}

Result<fs::path> canonical_or_error(const fs::path& path) {
    std::error_code ec;
    auto resolved = fs::canonical(path, ec);
    if (ec) return os_error(ec.value());
    return resolved;
}

// Ignores letter case by adding 32 to capitals: "Z" is 90 and becomes 122, "z". A file named just
// ".zip" has no extension for std::filesystem and is refused.
bool has_zip_extension(const fs::path& destination) {
    const std::string extension = destination.filename().extension().string();
    if (extension.size() != 4) return false;
    const std::string_view letters = std::string_view(extension).substr(1);
    constexpr std::string_view zip = "zip";
    for (std::size_t i = 0; i < 3; ++i) {
        const char c = letters[i] >= 'A' && letters[i] <= 'Z' ? static_cast<char>(letters[i] + 32) : letters[i];
        if (c != zip[i]) return false;
    }
    return true;
}

Result<void> check_existing_destination(const fs::path& destination, const fs::path& pack_folder,
                                        const fs::path& store, const fs::path& pack_path) {
    if (is_inside_folder(pack_folder, destination)) return fail(std::string(overwrite_pack_error));
    // Comparing resolved paths also catches a destination that reaches the pack through a link or
    // another spelling.
    if (exists_following_links(pack_path)) {
        std::error_code first, second;
        const auto a = fs::canonical(destination, first);
        const auto b = fs::canonical(pack_path, second);
        if (!first && !second && a == b) return fail(std::string(overwrite_pack_error));
    }
    if (exists_following_links(store) && is_inside_folder(store, destination)) return fail(std::string(into_store_error));
    return {};
}

// A temporary name beside the destination, so a failed export never leaves the player's
// existing file half written.
fs::path temporary_beside(const fs::path& destination) {
    // The process id and the counter keep exports running at once apart: the first export in
    // process 700, to "a.zip", writes ".a.zip.export-700-0". Sharing the destination's folder
    // keeps the rename on one file system.
    return destination.parent_path() / fmt::format(".{}.export-{}-{}", destination.filename().string(), ::getpid(),
                                                   export_temp_counter.fetch_add(1));
}

Result<void> copy_file_bytes(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    // Overwriting is allowed so that a leftover file under the same temporary name does not fail
    // the copy.
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) return os_error(ec.value());
    return {};
}

// `write` gets the temporary path and must have finished the file when it returns. Its failure
// returns before the rename, so an existing destination stays as it was; on success the rename
// replaces it in one step.
Result<void> write_then_rename(const fs::path& destination, const auto& write) {
    core::TempPathGuard temporary(temporary_beside(destination));
    if (auto written = write(temporary.path()); !written) return written;
    std::error_code ec;
    fs::rename(temporary.path(), destination, ec);
    if (ec) return os_error(ec.value());
    return {};
}

// The path comes from the pack's current fingerprint and the version, so the lookup follows the
// pack's contents and not just its name.
Result<fs::path> saved_copy(const fs::path& game_dir, std::string_view pack_name, const fs::path& pack_path,
                            const std::string& version) {
    auto fingerprint = cached_pack_fingerprint(game_dir, pack_name, pack_path);
    if (!fingerprint) return fail(fingerprint.error());
    auto copy = converted_copy_path(game_dir, *fingerprint, version);
    if (!copy) return copy;
    std::error_code ec;
    if (!fs::is_regular_file(*copy, ec)) return fail(fmt::format("No saved copy for Minecraft {}.", version));
    if (!is_inside_folder(conversion_store_root(game_dir), *copy)) {
        return fail("Saved copy is outside the conversion store.");
    }
    return copy;
}

}  // namespace pack_export_detail

using namespace pack_export_detail;

Result<void> validate_mc_version(std::string_view version) {
    if (!is_valid_mc_version(version)) return fail(std::string(invalid_mc_version_error));
    return {};
}

Result<void> check_export_destination(const fs::path& destination, const fs::path& pack_folder,
                                      const fs::path& conversion_store, const fs::path& pack_path) {
    // An existing destination can itself be a link, which the parent checks below would not
    // notice, so it is judged first.
    if (exists_following_links(destination)) {
        auto checked = check_existing_destination(destination, pack_folder, conversion_store, pack_path);
        if (!checked) return checked;
    }
    if (destination.empty() || destination == destination.root_path()) return fail("Choose a file path.");
    const fs::path parent = destination.parent_path();
    // A bare file name has an empty parent and is refused too, rather than landing in the working
    // directory.
    if (parent.empty() || !exists_following_links(parent)) return fail("The destination folder does not exist.");
    // The destination may not exist yet, so its folder is resolved instead; links and ".." are
    // gone before the comparisons.
    auto resolved_parent = canonical_or_error(parent);
    if (!resolved_parent) return fail(resolved_parent.error());
    // fs::canonical needs an existing path, so a missing pack folder skips the comparison instead
    // of failing the export.
    if (exists_following_links(pack_folder)) {
        auto resolved_packs = canonical_or_error(pack_folder);
        if (!resolved_packs) return fail(resolved_packs.error());
        // A file in a subfolder would land inside a folder pack and change it.
        if (starts_with_path(*resolved_parent, *resolved_packs)) return fail(std::string(inside_pack_folder_error));
    }
    if (exists_following_links(conversion_store)) {
        auto resolved_store = canonical_or_error(conversion_store);
        if (!resolved_store) return fail(resolved_store.error());
        if (starts_with_path(*resolved_parent, *resolved_store)) return fail(std::string(into_store_error));
    }
    return {};
}

Result<void> export_pack_to_path(std::string_view pack_name, const fs::path& destination,
                                 const std::optional<std::string>& mc_version) {
    const fs::path game_dir = settings::active_game_dir();
    const fs::path packs = pack_folder(game_dir);
    const fs::path store = conversion_store_root(game_dir);
    auto pack_path = resolve_pack_path(packs, pack_name);
    if (!pack_path) return fail(pack_path.error());
    if (auto checked = check_export_destination(destination, packs, store, *pack_path); !checked) return checked;
    // A version asks for the converted copy alone; if none is saved the export fails and does not
    // fall back to the original pack.
    if (mc_version) {
        auto copy = saved_copy(game_dir, pack_name, *pack_path, *mc_version);
        if (!copy) return fail(copy.error());
        return write_then_rename(destination, [&](const fs::path& to) { return copy_file_bytes(*copy, to); });
    }
    std::error_code ec;
    if (fs::is_regular_file(*pack_path, ec)) {
        return write_then_rename(destination, [&](const fs::path& to) { return copy_file_bytes(*pack_path, to); });
    }
    return write_then_rename(destination,
                             [&](const fs::path& to) { return zip_pack_folder(*pack_path, to, false, 0); });
}

Result<void> export_resource_pack(std::string pack_name, std::optional<std::string> mc_version, std::string dest_path) {
    const fs::path destination(dest_path);
    if (!has_zip_extension(destination)) return fail("Resource packs are exported as .zip files.");
    if (auto valid = validate_pack_name(pack_name); !valid) return valid;
    if (mc_version) {
        if (auto valid = validate_mc_version(*mc_version); !valid) return valid;
    }
    return export_pack_to_path(pack_name, destination, mc_version);
}

}  // namespace ruvo::resource_packs

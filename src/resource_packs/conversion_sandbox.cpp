/*
 * Prepares the converter's working folder and picks its result out of it. A reset checks the
 * folder's name, then its separation from the pack folder, and only then deletes and recreates it.
 * After the tool has run, the output search scans the same folder for a single converted
 * directory. Failures come back as results, so a caller must not start the tool when the reset
 * fails.
 */
#include "resource_packs/conversion_sandbox.hpp"

#include <algorithm>
#include <optional>
#include <system_error>

#include "resource_packs/pack_paths.hpp"

namespace ruvo::resource_packs {

namespace fs = std::filesystem;

namespace conversion_sandbox_detail {

constexpr std::string_view sandbox_folder_name = "resource-pack-sandbox";
constexpr std::string_view converter_output_suffix = "_converted";

// Whether `inner` equals `outer` or lies below it, compared component by component.
bool starts_with_components(const fs::path& inner, const fs::path& outer) {
    // The whole of outer must be used up. For outer /g/packs and inner /g/packs-old the walk stops
    // at "packs", so the result is false, where a plain string prefix test would say true. Equal
    // paths count as contained.
    return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
}

// A sandbox not made yet resolves by its parent, so a parent that is a link still counts.
Result<fs::path> resolve_sandbox(const fs::path& sandbox) {
    std::error_code ec;
    // Looks at the link itself, so a dangling link counts as present; canonical then fails on it
    // and the check returns an error.
    const bool present = fs::exists(fs::symlink_status(sandbox, ec));
    fs::path resolved = present ? fs::canonical(sandbox, ec) : fs::weakly_canonical(sandbox.parent_path(), ec);
    if (ec) return os_error(ec.value());
    if (!present) resolved /= sandbox.filename();
    return resolved;
}

bool ends_with_output_suffix(const std::string& name) {
    return name.size() > converter_output_suffix.size() && name.ends_with(converter_output_suffix);
}

}  // namespace conversion_sandbox_detail

using namespace conversion_sandbox_detail;

Result<void> check_sandbox_separation(const fs::path& sandbox, const fs::path& pack_folder) {
    auto resolved_sandbox = resolve_sandbox(sandbox);
    if (!resolved_sandbox) return std::unexpected(resolved_sandbox.error());
    std::error_code ec;
    if (!fs::exists(pack_folder, ec)) return {};
    const fs::path resolved_packs = fs::canonical(pack_folder, ec);
    if (ec) return os_error(ec.value());
    // Both directions matter: deleting a sandbox that holds the packs would delete them, and a
    // sandbox inside the pack folder would put working files among them.
    if (starts_with_components(*resolved_sandbox, resolved_packs) ||
        starts_with_components(resolved_packs, *resolved_sandbox)) {
        return fail(std::string(sandbox_overlap_error));
    }
    return {};
}

Result<fs::path> reset_conversion_sandbox(const fs::path& game_dir) {
    const fs::path sandbox = conversion_sandbox_dir(game_dir);
    // Guards the recursive delete below: should conversion_sandbox_dir ever give another place,
    // nothing is removed.
    if (sandbox.filename() != sandbox_folder_name || sandbox.parent_path().filename() != ".ruvo") {
        return fail("Refusing to reset a directory that is not the conversion sandbox.");
    }
    // Before anything is deleted: an overlap would take the player's packs with it.
    if (auto separate = check_sandbox_separation(sandbox, pack_folder(game_dir)); !separate) {
        return std::unexpected(separate.error());
    }
    std::error_code ec;
    // A sandbox that is itself a link is found even when its target is gone, and remove_all then
    // removes the link, not the target.
    if (fs::exists(fs::symlink_status(sandbox, ec))) {
        fs::remove_all(sandbox, ec);
        if (ec) return fail("Could not reset conversion sandbox: " + os_error_text(ec.value()));
    }
    fs::create_directories(sandbox, ec);
    if (ec) return os_error(ec.value());
    return sandbox;
}

Result<fs::path> find_converter_output(const fs::path& sandbox) {
    std::error_code ec;
    fs::directory_iterator entries(sandbox, ec);
    if (ec) return os_error(ec.value());
    std::optional<fs::path> found;
    for (; entries != fs::directory_iterator(); entries.increment(ec)) {
        if (ec) return os_error(ec.value());
        const fs::path& path = entries->path();
        std::error_code type_ec;
        // The name needs something before the suffix, so "pack_converted" passes and a bare
        // "_converted" does not. Plain files such as logs are skipped too.
        if (!ends_with_output_suffix(path.filename().string()) || !fs::is_directory(path, type_ec)) continue;
        // Directory order is unspecified, so choosing between two candidates would be arbitrary.
        if (found) return fail("Converter produced more than one pack.");
        found = path;
    }
    // A failed increment turns the iterator into the end iterator and leaves the loop, so the
    // error has to be checked again here.
    if (ec) return os_error(ec.value());
    if (!found) return fail("Converter did not produce a copy.");
    return *found;
}

}  // namespace ruvo::resource_packs

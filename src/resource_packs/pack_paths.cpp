/*
 * Holds the fixed locations, the name rules and the functions that combine the two. The location
 * functions only join paths, while those that answer a store folder create it on disk first.
 * Outside text is checked before it is joined, and the joined path is then checked again in its
 * resolved form, since a link can lead elsewhere even under a valid name.
 */
#include "resource_packs/pack_paths.hpp"

#include <fmt/format.h>

#include <system_error>

#include "core/folders.hpp"
#include "core/paths.hpp"
#include "core/text/utf8.hpp"

namespace ruvo::resource_packs {

namespace fs = std::filesystem;

namespace pack_paths_detail {

// Works on decoded code points: in UTF-8 the range 0x80 to 0x9F takes two bytes, so a test byte by
// byte would not recognise it.
bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool is_ascii_alnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Canonical form needs the whole path to exist, so a folder has to be created before it comes
// here.
Result<fs::path> resolved(const fs::path& path) {
    std::error_code ec;
    auto result = fs::canonical(path, ec);
    if (ec) return os_error(ec.value());
    return result;
}

}  // namespace pack_paths_detail

using namespace pack_paths_detail;

fs::path pack_folder(const fs::path& game_dir) { return game_dir / "resourcepacks"; }

fs::path conversion_store_root(const fs::path& game_dir) {
    return core::launcher_hidden_dir(game_dir) / "resource-pack-conversions";
}

fs::path conversion_sandbox_dir(const fs::path& game_dir) {
    return core::launcher_hidden_dir(game_dir) / "resource-pack-sandbox";
}

fs::path sets_file_path(const fs::path& game_dir) {
    return core::launcher_hidden_dir(game_dir) / "resource-pack-sets.json";
}

fs::path fingerprints_path(const fs::path& game_dir) { return conversion_store_root(game_dir) / "fingerprints.json"; }

bool is_valid_pack_name(std::string_view name) {
    // The leading dot rule also shuts out "." and "..", as well as hidden names.
    if (name.empty() || name.front() == '.') return false;
    const auto characters = core::decode_utf8(name);
    // Bytes that are no valid UTF-8 make the name invalid.
    if (!characters) return false;
    for (const char32_t c : *characters) {
        if (is_control(c) || c == U'/' || c == U':' || c == U'\\') return false;
    }
    const fs::path as_path{std::u8string(name.begin(), name.end())};
    return std::distance(as_path.begin(), as_path.end()) == 1;
}

Result<void> validate_pack_name(std::string_view name) {
    if (!is_valid_pack_name(name)) return fail(std::string(invalid_pack_name_error));
    return {};
}

// Without separators, and with a letter or digit in front, a version can only be a plain file
// name: "1.20.1" passes, "../x" fails on its first character.
bool is_valid_mc_version(std::string_view version) {
    if (version.empty() || version.size() > 32 || !is_ascii_alnum(version.front())) return false;
    return std::ranges::all_of(version, [](char c) {
        return is_ascii_alnum(c) || c == '.' || c == '-' || c == '+' || c == '_';
    });
}

bool is_valid_conversion_id(std::string_view id) { return id.size() == 64 && std::ranges::all_of(id, is_hex); }

// Takes the root first, whereas `path_is_within` takes it second; swapping them would reverse the
// question.
bool is_inside_folder(const fs::path& root, const fs::path& path) { return core::path_is_within(path, root); }

Result<fs::path> resolve_pack_path(const fs::path& pack_folder, std::string_view name) {
    if (!is_valid_pack_name(name)) return fail(std::string(invalid_pack_name_error));
    const fs::path joined = pack_folder / fs::path(std::u8string(name.begin(), name.end()));
    // This comparison is purely textual, so `pack_folder` must come without a trailing separator:
    // "packs/" joined with "a.zip" has the parent "packs", which does not equal "packs/".
    if (!joined.has_parent_path() || joined.parent_path() != pack_folder) {
        return fail("Resource pack path escapes its folder.");
    }
    std::error_code ec;
    // The status follows links, so a dangling link is reported as not found. An entry whose status
    // cannot be read is treated the same way.
    if (!fs::exists(fs::status(joined, ec)) || ec) {
        return fail(fmt::format("Resource pack \"{}\" was not found.", name));
    }
    if (!is_inside_folder(pack_folder, joined)) {
        return fail("Resource pack is outside the selected resource pack folder.");
    }
    // A link whose target lies inside the folder passes the check above, so links need this test
    // of their own.
    const auto is_link = core::is_reparse_point(joined);
    if (!is_link) return std::unexpected(is_link.error());
    if (*is_link) return fail("Symlinked resource packs are skipped so nothing outside the folder is touched.");
    return joined;
}

Result<fs::path> create_and_resolve_folder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return os_error(ec.value());
    return resolved(folder);
}

Result<fs::path> conversion_store_dir(const fs::path& game_dir, std::string_view conversion_id) {
    if (!is_valid_conversion_id(conversion_id)) return fail("Invalid conversion id.");
    // Both folders are created and resolved before they are compared, because comparing a resolved
    // path with an unresolved one could fail merely through a link higher up.
    const auto root = create_and_resolve_folder(conversion_store_root(game_dir));
    if (!root) return root;
    const auto folder = create_and_resolve_folder(conversion_store_root(game_dir) / std::string(conversion_id));
    if (!folder) return folder;
    if (!core::path_is_within(*folder, *root)) return fail("Conversion store path escaped its folder.");
    return folder;
}

// Creates the store folder but not the zip, so the answered path may name no file yet.
Result<fs::path> converted_copy_path(const fs::path& game_dir, std::string_view conversion_id,
                                           std::string_view version) {
    if (!is_valid_mc_version(version)) return fail(std::string(invalid_mc_version_error));
    auto folder = conversion_store_dir(game_dir, conversion_id);
    if (!folder) return folder;
    return *folder / fmt::format("{}.zip", version);
}

// Any failure on the way counts as no marker. With a valid id the question itself creates the
// store folder.
bool copy_deleted_marker_exists(const fs::path& game_dir, std::string_view conversion_id,
                                std::string_view version) {
    if (!is_valid_mc_version(version)) return false;
    const auto folder = conversion_store_dir(game_dir, conversion_id);
    if (!folder) return false;
    std::error_code ec;
    return fs::is_regular_file(*folder / fmt::format("{}.deleted", version), ec);
}

std::string missing_file_name_error() { return "Missing file name."; }

}  // namespace ruvo::resource_packs

/*
 * Turns a folder path given as text into a direct child of the mods root, or refuses it. The text
 * is split at its last slash: the name is checked as text, since the folder need not exist, while
 * the parent is resolved on disk and must equal the resolved root.
 */
#include "mods/basics/mods_folder.hpp"

#include <string>
#include <system_error>

#include "core/names.hpp"
#include "core/text/utf8.hpp"

namespace ruvo::mods {

namespace fs = std::filesystem;

namespace mods_folder_detail {

// The text without trailing separators and trailing "." components: "a/b/" and "a/b/." name b.
std::string_view without_trailing_parts(std::string_view path) {
    // Loops because one cut can expose another: "a/b/./" becomes "a/b/.", then "a/b". The size
    // tests keep "/" from becoming empty.
    while (true) {
        if (path.size() > 1 && path.ends_with('/')) {
            path.remove_suffix(1);
        } else if (path.size() > 2 && path.ends_with("/.")) {
            path.remove_suffix(2);
        } else {
            return path;
        }
    }
}

std::optional<fs::path> canonical_or_none(const fs::path& path) {
    std::error_code ec;
    fs::path resolved = fs::canonical(path, ec);
    if (ec) return std::nullopt;
    return resolved;
}

}  // namespace mods_folder_detail

Result<fs::path> resolve_mods_folder(const fs::path& game_dir, std::string_view folder) {
    const fs::path root = game_dir / cloud_mods_folder_name;
    std::error_code ec;
    // Made first, because the canonical form taken below needs a folder that exists.
    fs::create_directories(root, ec);
    if (ec) return os_error(ec.value());

    std::string text(core::trim_white_space(folder));
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    const std::string_view path = mods_folder_detail::without_trailing_parts(text);
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name == "." || name == ".." || !core::is_safe_file_name(name)) return fail(std::string(invalid_mods_folder_text));
    // A relative folder would be looked up in the launcher's working folder.
    if (slash == std::string_view::npos || !path.starts_with('/')) return fail(std::string(invalid_mods_folder_text));

    const std::string_view parent_text = slash == 0 ? std::string_view("/") : path.substr(0, slash);
    const auto parent = mods_folder_detail::canonical_or_none(fs::path(std::string(parent_text)));
    const auto canonical_root = mods_folder_detail::canonical_or_none(root);
    // Comparing resolved paths lets a link to the root pass, while ".." in the parent cannot lead
    // elsewhere.
    if (!parent || !canonical_root || *parent != *canonical_root) return fail(std::string(invalid_mods_folder_text));
    return root / std::string(name);
}

}  // namespace ruvo::mods

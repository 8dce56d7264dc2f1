/*
 * Writes one shader pack to a .zip file at a path the user chose. The request is checked from the
 * cheapest test to the dearest: the extension and the pack name as text, then the pack's location,
 * then the destination on disk. Nothing is written until these checks have passed. A pack that is
 * already a file is copied as it is, while a folder pack is walked and packed into a new archive.
 */
#include "shaders/shader_export.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include "core/text/utf8.hpp"
#include "core/zip/writer.hpp"
#include "resource_packs/pack_paths.hpp"
#include "settings/instances.hpp"
#include "shaders/active_shader.hpp"
#include "shaders/shader_pack_list.hpp"

namespace ruvo::shaders {

namespace fs = std::filesystem;

namespace export_detail {

constexpr std::string_view not_zip_text = "Shader packs are exported as .zip files.";
constexpr std::string_view no_parent_text = "Choose a file path.";
constexpr std::string_view missing_folder_text = "The destination folder does not exist.";
constexpr std::string_view inside_folder_text = "Save the shader outside the shaderpacks folder.";
constexpr std::string_view overwrite_text = "Refusing to overwrite the shader pack.";

// Judges the text after the last dot in any ASCII case, so "Pack.v2.ZIP" passes, while a plain
// "zip" without a dot does not.
bool has_zip_name(const fs::path& destination) {
    const auto name = destination.filename().string();
    const auto dot = name.rfind('.');
    return dot != std::string::npos && core::to_lower_ascii(name.substr(dot + 1)) == "zip";
}

// True when status succeeds, which means the path exists with links followed. Permission to read
// the contents is not tested.
bool readable(const fs::path& path) {
    std::error_code error;
    static_cast<void>(fs::status(path, error));
    return !error;
}

// Compares whole path components, so /packs/ab does not lie within /packs/a. A path lies within
// itself. Both paths must be canonical, or links and ".." would mislead the comparison.
bool lies_within(const fs::path& path, const fs::path& root) {
    auto [root_end, path_end] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return root_end == root.end();
}

// Bytes that are not valid UTF-8 are replaced, and backslashes become slashes, so a backslash in a
// file name turns into a folder level in the archive.
std::string entry_name(const fs::path& relative) {
    auto name = core::decode_utf8_lossy(relative.generic_string());
    std::ranges::replace(name, '\\', '/');
    return name;
}

Result<void> archive_folder(const fs::path& source, const fs::path& destination) {
    std::vector<fs::path> files;
    // The list is complete before the archive is created, so a folder that cannot be walked fails
    // without leaving a file at the destination.
    if (auto collected = collect_pack_files(source, source, files); !collected) return collected;
    auto writer = core::zip::Writer::create(destination);
    if (!writer) return fail(std::move(writer.error()));
    for (const auto& relative : files) {
        if (auto added = writer->add_file(entry_name(relative), source / relative); !added) return added;
    }
    return writer->finish();
}

}  // namespace export_detail

Result<void> check_shader_export_destination(const fs::path& destination, const fs::path& shader_folder,
                                             const fs::path& source) {
    const auto parent = destination.parent_path();
    if (parent.empty()) return fail(std::string(export_detail::no_parent_text));
    if (!export_detail::readable(parent)) return fail(std::string(export_detail::missing_folder_text));
    std::error_code error;
    // The parent is resolved rather than the destination, which usually does not exist yet.
    const auto real_parent = fs::canonical(parent, error);
    if (error) return os_error(error.value());
    if (export_detail::readable(shader_folder)) {
        const auto real_folder = fs::canonical(shader_folder, error);
        if (error) return os_error(error.value());
        if (real_parent == real_folder) return fail(std::string(export_detail::inside_folder_text));
    }
    // An archive written inside the folder pack it is made of would change the pack and read itself.
    if (fs::is_directory(source, error)) {
        // Resolving both sides also catches a destination that reaches the pack through a link.
        const auto real_source = fs::canonical(source, error);
        if (error) return os_error(error.value());
        if (export_detail::lies_within(real_parent, real_source)) {
            return fail(std::string(export_detail::inside_folder_text));
        }
    }
    // Catches a destination that is itself a link to the pack: its parent lies elsewhere and
    // passes the checks above, but the copy would write onto its own source. If neither path can
    // be resolved, they cannot be told apart and the export is refused.
    if (export_detail::readable(destination) && export_detail::readable(source)) {
        std::error_code destination_error;
        std::error_code source_error;
        const auto real_destination = fs::canonical(destination, destination_error);
        const auto real_source = fs::canonical(source, source_error);
        const bool neither = destination_error && source_error;
        const bool same = !destination_error && !source_error && real_destination == real_source;
        if (neither || same) return fail(std::string(export_detail::overwrite_text));
    }
    return {};
}

// Root stays the same through the recursion while folder descends, so the paths come out relative
// to the pack: /p/Pack/shaders/a.fsh becomes shaders/a.fsh. Files are added to what the vector
// already holds, and an empty folder leaves no trace.
Result<void> collect_pack_files(const fs::path& root, const fs::path& folder, std::vector<fs::path>& files) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return os_error(error.value());
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) return os_error(error.value());
        const auto& path = it->path();
        struct stat info{};
        if (::lstat(path.c_str(), &info) != 0) return os_error();
        // lstat looks at the link itself, and links are left out, so the walk can neither leave
        // the pack nor run in circles.
        if (S_ISLNK(info.st_mode)) continue;
        if (S_ISDIR(info.st_mode)) {
            if (auto inner = collect_pack_files(root, path, files); !inner) return inner;
        } else {
            files.push_back(path.lexically_relative(root));
        }
    }
    // An iterator that fails to advance becomes the end iterator, which ends the loop before its
    // own check runs. Without this line a half-read folder would pass as complete.
    if (error) return os_error(error.value());
    return {};
}

Result<void> export_shader_to_zip(const fs::path& game_dir, std::string_view name, const fs::path& destination) {
    const auto folder = shader_folder(game_dir);
    auto source = resolve_shader_pack(folder, name);
    if (!source) return fail(std::move(source.error()));
    // Must come before the copy, which replaces an existing file, and before the archive is
    // created.
    if (auto checked = check_shader_export_destination(destination, folder, *source); !checked) return checked;
    std::error_code error;
    if (!fs::is_directory(*source, error)) {
        fs::copy_file(*source, destination, fs::copy_options::overwrite_existing, error);
        if (error) return os_error(error.value());
        return {};
    }
    return export_detail::archive_folder(*source, destination);
}

Result<void> export_shader_pack(std::string name, std::string dest_path) {
    if (!export_detail::has_zip_name(dest_path)) return fail(std::string(export_detail::not_zip_text));
    if (!resource_packs::is_valid_pack_name(name)) return fail(std::string(invalid_shader_name_text));
    return export_shader_to_zip(settings::active_game_dir(), name, dest_path);
}

}  // namespace ruvo::shaders

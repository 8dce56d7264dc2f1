/*
 * Builds the list of shader packs by reading the shader folder on each call, without a cache.
 * Entries are first filtered by type and name, then sorted without regard to case, and only then
 * described, so sizes and covers are worked out just for real packs. The chosen pack's name is
 * read separately and may name a pack that is not in the list.
 */
#include "shaders/shader_pack_list.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <system_error>

#include "core/text/utf8.hpp"
#include "resource_packs/pack_paths.hpp"
#include "shaders/active_shader.hpp"
#include "shaders/shader_cover.hpp"

namespace ruvo::shaders {

namespace fs = std::filesystem;

namespace pack_list_detail {

// `name` is the decoded text shown and compared, while `path` keeps the bytes the file system
// gave, so a name that is not valid UTF-8 can still be opened.
struct FoundPack {
    std::string name;
    fs::path path;
    std::string sort_key;
};

// Tests against the room left, because the sum itself would wrap: with a at the maximum minus 1
// and b = 5, 5 exceeds the 1 left and the maximum is returned.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Judged on the entry itself: a link is never a pack, even when it points at one.
bool is_shader_pack_entry(const struct stat& info, std::string_view name) {
    if (!resource_packs::is_valid_pack_name(name)) return false;
    if (S_ISDIR(info.st_mode)) return true;
    return S_ISREG(info.st_mode) && has_zip_extension(name);
}

// Problems here do not fail the listing: a zip whose size cannot be read shows 0 bytes, and a pack
// without a cover source has no cover. The active name must match exactly, including case.
ShaderPack describe_pack(const FoundPack& found, const std::optional<std::string>& active) {
    ShaderPack pack{.name = found.name, .title = pack_title(found.name)};
    std::error_code error;
    const bool is_folder = fs::is_directory(found.path, error);
    if (is_folder) {
        pack.bytes = folder_size(found.path);
    } else {
        const auto size = fs::file_size(found.path, error);
        pack.bytes = error ? 0 : size;
    }
    const auto source = is_folder ? folder_cover_source(found.path) : zip_cover_source(found.path);
    if (source) pack.cover_png_base64 = shader_pack_cover(*source);
    pack.active = active && *active == found.name;
    return pack;
}

}  // namespace pack_list_detail

fs::path shader_folder(const fs::path& game_dir) { return game_dir / "shaderpacks"; }

bool has_zip_extension(std::string_view name) {
    // Shorter names must leave here, since the subtraction below would wrap and substr would
    // throw.
    if (name.size() < 4) return false;
    return core::to_lower_ascii(name.substr(name.size() - 4)) == ".zip";
}

std::string pack_title(std::string_view name) { return fs::path(std::string(name)).stem().string(); }

Result<ShaderPackList> list_shader_packs_in(const fs::path& game_dir) {
    using pack_list_detail::FoundPack;
    const auto folder = shader_folder(game_dir);
    ShaderPackList list{.active_name = read_active_shader(game_dir)};
    std::error_code error;
    static_cast<void>(fs::status(folder, error));
    // The early answer for a missing folder still carries the active name.
    if (error) return list;

    fs::directory_iterator it(folder, error);
    if (error) return os_error(error.value());
    std::vector<FoundPack> found;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) return os_error(error.value());
        const auto& path = it->path();
        struct stat info{};
        if (::lstat(path.c_str(), &info) != 0) {
            // Gone since the folder was read (an import renaming its temporary file): not a pack.
            if (errno == ENOENT) continue;
            return os_error();
        }
        auto name = core::decode_utf8_lossy(path.filename().native());
        if (!pack_list_detail::is_shader_pack_entry(info, name)) continue;
        auto key = core::to_lower_unicode(name);
        found.push_back({std::move(name), path, std::move(key)});
    }
    // Catches a failed increment, which ends the loop by making the iterator equal to the end.
    if (error) return os_error(error.value());
    // Names that differ only in case have equal keys and keep the order in which the folder was
    // read.
    std::ranges::stable_sort(found, {}, &FoundPack::sort_key);
    for (const auto& pack : found) list.shaders.push_back(pack_list_detail::describe_pack(pack, list.active_name));
    return list;
}

std::uint64_t folder_size(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return 0;
    std::uint64_t total = 0;
    // An error midway ends the walk and the total so far is returned. Links are skipped, so a link
    // back to a parent folder cannot make the recursion endless.
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        struct stat info{};
        if (::lstat(it->path().c_str(), &info) != 0 || S_ISLNK(info.st_mode)) continue;
        if (S_ISDIR(info.st_mode)) {
            total = pack_list_detail::saturating_add(total, folder_size(it->path()));
        } else {
            total = pack_list_detail::saturating_add(total, static_cast<std::uint64_t>(info.st_size));
        }
    }
    return total;
}

}  // namespace ruvo::shaders

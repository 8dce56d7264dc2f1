/*
 * Copies shader packs into a game's shader folder, either from chosen paths or from the raw bytes
 * of one dropped zip, and answers with a fresh listing. Both routes create the folder first, then
 * pick a free name and fill it under one shared mutex. With chosen paths a failure becomes part of
 * the notice and the next path is tried; with a drop it fails the whole call. The mutex is
 * released before the folder is listed, so listing and cover work do not hold up another import.
 */
#include "shaders/shader_import.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "platform/unique_fd.hpp"
#include "resource_packs/pack_paths.hpp"
#include "settings/instances.hpp"
#include "shaders/shader_covers.hpp"

namespace ruvo::shaders {

namespace fs = std::filesystem;

namespace import_detail {

constexpr std::string_view no_files_text = "No files were dropped.";
constexpr std::string_view already_here_text = "That shader is already in this folder.";
constexpr std::string_view holds_folder_text = "That folder contains the shaderpacks folder.";
// Two texts for links: this one is for a chosen path that is itself a link, the next for a link
// met inside a folder being copied.
constexpr std::string_view linked_path_text = "Symlinks are not imported.";
constexpr std::string_view linked_entry_text = "Symlinks are not copied.";
constexpr std::string_view not_a_pack_text = "Only .zip shader packs or shader folders can be added.";
constexpr std::string_view drop_not_zip_name_text = "Only .zip shader packs can be dropped this way.";
constexpr std::string_view no_contents_text = "Expected file contents.";
constexpr std::string_view drop_not_zip_text = "The dropped file is not a zip shader pack.";

// Held from choosing a free name until the pack is in place, so two imports never pick the same.
std::mutex& destination_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Uses lstat because a call that follows links would report a dangling link as missing, and its
// name would then be handed out.
bool is_free(const fs::path& path) {
    struct stat info{};
    return ::lstat(path.c_str(), &info) != 0;
}

// Component by component, so "packs2" never counts as inside "packs".
bool lies_within(const fs::path& path, const fs::path& root) {
    // With root /g/packs and path /g/packs2/a the walk stops at "packs" against "packs2", before
    // the root is used up, so the answer is false. A path shorter than the root stops early in the
    // same way. A path equal to the root counts as within it.
    auto [root_end, path_end] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return root_end == root.end();
}

// A folder that already exists is no error here, so callers need not check first.
Result<void> create_folder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return os_error(error.value());
    return {};
}

// Returns success only once the bytes are synced, so that the caller's rename does not give the
// final name to a half-stored file. A leftover file of the same name is emptied and reused, while
// a link in its place makes the open fail.
Result<void> write_new_file(const fs::path& file, std::string_view bytes) {
    platform::UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd) return os_error();
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return os_error();
        // One write may take fewer bytes than asked, so the view shrinks by what was taken and the
        // loop goes on with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::fsync(fd.get()) != 0) return os_error();
    return {};
}

// Imports one chosen path and returns the reason when it is refused. `real_folder` must be the
// resolved form of `folder`: the containment checks compare resolved paths, while the copy goes to
// `folder` itself.
Result<void> import_one(const fs::path& folder, const fs::path& real_folder, const std::string& given) {
    std::error_code error;
    const auto source = fs::canonical(given, error);
    if (error) return os_error(error.value());
    // The shader folder itself is also caught here, as a path lies within itself.
    if (lies_within(source, real_folder)) return fail(std::string(already_here_text));
    // Copying a folder that holds the shader folder would copy the copy into itself.
    if (lies_within(real_folder, source)) return fail(std::string(holds_folder_text));
    const auto name = source.filename().string();
    if (!resource_packs::is_valid_pack_name(name)) return fail(std::string(invalid_shader_name_text));
    // The link check has to look at the path as given, because `source` is already resolved and no
    // longer shows that a link was chosen.
    struct stat info{};
    if (::lstat(given.c_str(), &info) != 0) return os_error();
    if (S_ISLNK(info.st_mode)) return fail(std::string(linked_path_text));

    const bool is_folder = fs::is_directory(source, error);
    if (!is_folder && !has_zip_extension(name)) return fail(std::string(not_a_pack_text));
    const std::lock_guard lock(destination_mutex());
    const auto destination = unique_pack_destination(folder, name);
    if (is_folder) return copy_dir_tree(source, destination);
    // With no copy option set, an existing destination is an error and is not overwritten, even if
    // something outside this program took the name meanwhile.
    fs::copy_file(source, destination, fs::copy_options::none, error);
    if (error) return os_error(error.value());
    return {};
}

// Cuts at either kind of slash, so "C:\packs\Sky.zip" gives "Sky.zip" on any platform. Text ending
// in a slash gives an empty name.
std::string last_component(std::string_view text) {
    const auto slash = text.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? text : text.substr(slash + 1));
}

Result<void> check_drop(const std::string& name, const core::RawRequest& request) {
    if (!resource_packs::is_valid_pack_name(name)) return fail(std::string(invalid_shader_name_text));
    if (!has_zip_extension(name)) return fail(std::string(drop_not_zip_name_text));
    if (!request.body || request.body->empty()) return fail(std::string(no_contents_text));
    const auto& body = *request.body;
    // Looks at the size and the two letters that open a zip file, without reading the archive
    // further. A body of exactly the maximum size still passes.
    if (body.size() > max_dropped_pack_bytes || body.size() < 2 || !body.starts_with("PK")) {
        return fail(std::string(drop_not_zip_text));
    }
    return {};
}

// The notice is set after listing because the listing leaves it null. A listing error is returned
// as it is, and the notice is then lost.
Result<ShaderPackList> answer_listing(const fs::path& game_dir, std::optional<std::string> notice) {
    auto list = list_shader_packs_in(game_dir);
    if (!list) return list;
    list->notice = std::move(notice);
    refresh_shader_covers(game_dir, list->shaders);
    return list;
}

}  // namespace import_detail

fs::path unique_pack_destination(const fs::path& folder, std::string_view name) {
    const auto first = folder / std::string(name);
    if (import_detail::is_free(first)) return first;
    const fs::path as_path{std::string(name)};
    // The number goes before the last dot: with "Sky.zip" and "Sky (2).zip" taken, the result is
    // "Sky (3).zip". Folder names are split alike, so a taken "BSL_v8.2" becomes "BSL_v8 (2).2".
    auto stem = as_path.stem().string();
    if (stem.empty()) stem = "shader";
    const auto extension = as_path.extension().string();  // with its dot, or empty
    // Past 999 the count goes on: a pack always finds a name and keeps its extension.
    for (std::uint64_t n = 2;; ++n) {
        const auto candidate = folder / fmt::format("{} ({}){}", stem, n, extension);
        if (import_detail::is_free(candidate)) return candidate;
    }
}

Result<void> copy_dir_tree(const fs::path& source, const fs::path& destination) {
    if (auto created = import_detail::create_folder(destination); !created) return created;
    std::error_code error;
    fs::directory_iterator it(source, error);
    if (error) return os_error(error.value());
    // A failed increment turns the iterator into the end one and leaves the loop, which is why the
    // error is checked again after it.
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) return os_error(error.value());
        const auto& path = it->path();
        struct stat info{};
        if (::lstat(path.c_str(), &info) != 0) return os_error();
        const auto target = destination / path.filename();
        // Must come before the copy below, since copy_file follows links and would bring in the
        // content they point at.
        if (S_ISLNK(info.st_mode)) return fail(std::string(import_detail::linked_entry_text));
        if (S_ISDIR(info.st_mode)) {
            if (auto copied = copy_dir_tree(path, target); !copied) return copied;
            continue;
        }
        fs::copy_file(path, target, fs::copy_options::none, error);
        if (error) return os_error(error.value());
    }
    if (error) return os_error(error.value());
    return {};
}

Result<ShaderPackList> import_shader_packs_into(const fs::path& game_dir, const std::vector<std::string>& paths) {
    if (paths.empty()) return fail(std::string(import_detail::no_files_text));
    const auto folder = shader_folder(game_dir);
    if (auto created = import_detail::create_folder(folder); !created) return fail(std::move(created.error()));
    std::error_code error;
    // If the folder cannot be resolved, the error stays set and each path is reported with it
    // instead of being imported without the containment checks.
    const auto real_folder = fs::canonical(folder, error);
    std::vector<std::string> problems;
    for (const auto& path : paths) {
        auto imported = error ? Result<void>(os_error(error.value()))
                              : import_detail::import_one(folder, real_folder, path);
        if (!imported) problems.push_back(std::move(imported.error()));
    }
    std::optional<std::string> notice;
    // Joins the reasons with spaces in the order of the paths; with no problems the notice stays
    // null.
    for (const auto& problem : problems) notice = notice ? *notice + " " + problem : problem;
    return import_detail::answer_listing(game_dir, std::move(notice));
}

Result<ShaderPackList> import_shader_pack_bytes_into(const fs::path& game_dir, const core::RawRequest& request) {
    const auto name = import_detail::last_component(core::request_header_text(request, "x-file-name"));
    if (auto checked = import_detail::check_drop(name, request); !checked) return fail(std::move(checked.error()));
    const auto folder = shader_folder(game_dir);
    if (auto created = import_detail::create_folder(folder); !created) return fail(std::move(created.error()));
    {
        const std::lock_guard lock(import_detail::destination_mutex());
        const auto destination = unique_pack_destination(folder, name);
        auto temporary = destination;
        // "Sky.zip" is first written as "Sky.zip.incoming", which does not end in ".zip", so a
        // listing made meanwhile leaves it out. Being in the same folder, it takes its final name
        // in one rename.
        temporary.replace_extension("zip.incoming");
        if (auto written = import_detail::write_new_file(temporary, *request.body); !written) {
            return fail(std::move(written.error()));
        }
        std::error_code error;
        // A rename replaces an existing file, so the name found free above must stay reserved by
        // the mutex until this is done.
        fs::rename(temporary, destination, error);
        if (error) return os_error(error.value());
    }
    return import_detail::answer_listing(game_dir, std::nullopt);
}

Result<ShaderPackList> import_shader_packs(std::vector<std::string> paths) {
    return import_shader_packs_into(settings::active_game_dir(), paths);
}

Result<ShaderPackList> import_shader_pack_bytes(core::RawRequest request) {
    return import_shader_pack_bytes_into(settings::active_game_dir(), request);
}

}  // namespace ruvo::shaders

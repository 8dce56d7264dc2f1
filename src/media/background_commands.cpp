/*
 * Manages the files of the custom backgrounds folder for the front end. Both imports check the
 * file type first, write to a temporary path in the folder, move the finished file to its stored
 * name, and then permit the front end to load it and work out its accent colour. Rename and delete
 * accept only paths within that folder, which they check before touching the disk. The folder
 * itself is the only record, so a file's name carries its time prefix and its type.
 */
#include "media/background_commands.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/atomic_file.hpp"
#include "core/names.hpp"
#include "core/paths.hpp"
#include "core/temp_path_guard.hpp"
#include "core/text/utf8.hpp"
#include "desktop/file_accent.hpp"
#include "desktop/video_accent.hpp"

namespace ruvo::media {

namespace fs = std::filesystem;

namespace {

// 2^31 bytes, or 2,147,483,648. It limits contents sent by the front end, which are held in memory
// as a whole; a copy from a path is not measured against it.
constexpr std::uint64_t max_import_bytes = std::uint64_t{1} << 31;
constexpr std::size_t max_name_characters = 60;
constexpr const char* unsupported_type_text = "Unsupported file type. Use an image or video.";

std::string path_text(const fs::path& path) { return core::decode_utf8_lossy(path.native()); }

// The kind of a name's extension; nothing when it has none, it is not text or no background.
std::optional<std::string> kind_of_name(const fs::path& name) {
    const std::string extension = name.extension().native();
    // The extension includes its dot, so a size below 2 means none or a lone dot. A name such as
    // ".png" has no extension by the filesystem library's rules.
    if (extension.size() < 2 || !core::is_valid_utf8(extension)) return std::nullopt;
    return background_file_kind(std::string_view(extension).substr(1));
}

Result<fs::path> prepared_folder(core::AppHandle& app, const fs::path& launcher_data_dir) {
    if (auto prepared = prepare_backgrounds_dir(app, launcher_data_dir); !prepared) return fail(prepared.error());
    const fs::path folder = backgrounds_dir(launcher_data_dir);
    std::error_code ec;
    fs::create_directories(folder, ec);
    // A folder that already exists is no error here, so each import can call this.
    if (ec) return os_error(ec.value());
    return folder;
}

std::optional<std::string> accent_of(const fs::path& stored, std::string_view kind,
                                     const std::optional<desktop::VideoTools>& tools) {
    // Every kind other than "image" is treated as video, so a further kind would need its own
    // branch here.
    return kind == "image" ? desktop::extract_image_accent(stored) : desktop::extract_video_accent(stored, tools);
}

// Flushes a copied file to the disk before it gets its name.
Result<void> sync_file(const fs::path& file) {
    // Read access is enough for fsync, and O_CLOEXEC keeps the descriptor out of programs started
    // meanwhile.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return os_error();
    const bool synced = ::fsync(fd) == 0;
    // Saved before close, which may overwrite errno and hide the reason fsync failed.
    const int error = errno;
    ::close(fd);
    if (!synced) return os_error(error);
    return {};
}

// The last component of a name split at "/" and "\": a dropped file's name may carry either.
std::string_view last_component(std::string_view name) {
    // "C:\pics\a.png" and "pics/a.png" both give "a.png"; a name that ends in a separator gives an
    // empty one.
    const auto slash = name.find_last_of("/\\");
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

bool is_dropped_character(char32_t c) {
    // The control characters below the space, then DEL together with the second control block,
    // 0x7F to 0x9F.
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
    return std::u32string_view(U"\"*/:<>?\\|").find(c) != std::u32string_view::npos;
}

// "1700000000000-" of "1700000000000-3-Sunset.png"; empty without a prefix of digits.
std::string time_prefix(std::string_view file_name) {
    const auto hyphen = file_name.find('-');
    if (hyphen == 0 || hyphen == std::string_view::npos) return {};
    for (const char c : file_name.substr(0, hyphen)) {
        // One other character before the first hyphen rules the prefix out, so "my-photo.png" has
        // none.
        if (c < '0' || c > '9') return {};
    }
    return std::string(file_name.substr(0, hyphen + 1));
}

}  // namespace

Result<ImportedBackground> import_background_from_path(core::AppHandle& app, const fs::path& launcher_data_dir,
                                                       std::string_view source_path,
                                                       const std::optional<desktop::VideoTools>& tools) {
    const fs::path source(std::string(core::trim_white_space(source_path)));
    std::error_code ec;
    // The test follows symbolic links, so a link to a file can be imported. A folder, or a path
    // whose status cannot be read, is reported as not found.
    if (source.empty() || !fs::is_regular_file(source, ec)) return fail("File not found.");
    const std::string extension = source.extension().native();
    if (extension.size() < 2 || !core::is_valid_utf8(extension)) return fail("Unsupported file type.");
    auto kind = background_file_kind(std::string_view(extension).substr(1));
    if (!kind) return fail(unsupported_type_text);

    auto folder = prepared_folder(app, launcher_data_dir);
    if (!folder) return fail(folder.error());
    // The source's own name goes back to the caller for display and guides the stored name, which
    // place_background_file returns.
    const std::string requested = core::decode_utf8_lossy(source.filename().native());
    // Copied beside its place and named once whole, so that a kill never leaves a cut file listed.
    const core::TempPathGuard temporary(import_temporary_path(*folder));
    fs::copy_file(source, temporary.path(), fs::copy_options::overwrite_existing, ec);
    if (ec) return os_error(ec.value());
    // Must come before the file gets its final name; otherwise a power loss could leave a listed
    // name whose contents never reached the disk.
    if (auto synced = sync_file(temporary.path()); !synced) return fail(synced.error());
    auto stored = place_background_file(*folder, requested, temporary.path());
    if (!stored) return fail(stored.error());
    if (auto allowed = app.allow_asset_path(*stored, false); !allowed) return fail(allowed.error());
    // The accent is optional: when none can be extracted, the import still succeeds without one.
    return ImportedBackground{path_text(*stored), *kind, requested, accent_of(*stored, *kind, tools)};
}

Result<ImportedBackground> import_background_bytes(core::AppHandle& app, const fs::path& launcher_data_dir,
                                                   const core::RawRequest& request,
                                                   const std::optional<desktop::VideoTools>& tools) {
    // A call without raw contents is told apart from one whose contents are empty or above the
    // limit.
    if (!request.body) return fail("Expected file contents.");
    if (request.body->empty() || request.body->size() > max_import_bytes) {
        return fail("This file is empty or too large.");
    }
    const std::string header_name = core::request_header_text(request, "x-file-name");
    std::string requested(last_component(header_name));
    // The substitute has no extension, so kind_of_name finds no kind and the import ends with the
    // unsupported type message before anything is written.
    if (!core::is_safe_file_name(requested)) requested = "background";
    auto kind = kind_of_name(requested);
    if (!kind) return fail(unsupported_type_text);

    auto folder = prepared_folder(app, launcher_data_dir);
    if (!folder) return fail(folder.error());
    const core::TempPathGuard temporary(import_temporary_path(*folder));
    // The temporary file is complete before place_background_file sees it, just as in the import
    // from a path.
    if (auto written = core::write_file_atomic(temporary.path(), *request.body); !written) return fail(written.error());
    auto stored = place_background_file(*folder, requested, temporary.path());
    if (!stored) return fail(stored.error());
    if (auto allowed = app.allow_asset_path(*stored, false); !allowed) return fail(allowed.error());
    return ImportedBackground{path_text(*stored), *kind, requested, accent_of(*stored, *kind, tools)};
}

std::string clean_background_name(std::string_view typed) {
    std::string kept;
    // The lossy pass first replaces malformed bytes, so that the strict decoding after it gets
    // valid text and a bad byte does not empty the whole name.
    for (const char32_t c : core::decode_utf8(core::decode_utf8_lossy(typed)).value_or(std::u32string())) {
        if (!is_dropped_character(c)) core::append_utf8(kept, c);
    }
    // Reserved characters are gone by now, so white space and full stops they had covered are at
    // the ends and get trimmed: "..My/photo?.. " becomes "Myphoto".
    std::string_view trimmed = core::trim_white_space(kept);
    while (!trimmed.empty() && trimmed.front() == '.') trimmed.remove_prefix(1);
    while (!trimmed.empty() && trimmed.back() == '.') trimmed.remove_suffix(1);
    // The limit counts Unicode scalar values rather than bytes, so no character is cut in half.
    // The result may be empty, which callers must handle.
    return std::string(core::truncate_scalar_values(trimmed, max_name_characters));
}

Result<BackgroundFile> rename_background(core::AppHandle& app, const fs::path& launcher_data_dir,
                                         std::string_view path, std::string_view name) {
    const fs::path folder = backgrounds_dir(launcher_data_dir);
    const fs::path current(std::string(core::trim_white_space(path)));
    std::error_code ec;
    // The path comes from the front end, so it must name an existing file inside the backgrounds
    // folder before anything is derived from it.
    if (current.empty() || !fs::is_regular_file(current, ec) || !core::path_is_within(current, folder)) {
        return fail("Unknown background file.");
    }
    const std::string clean = clean_background_name(name);
    if (clean.empty()) return fail("Enter a name.");

    // Only the digits up to the first hyphen are kept: "1700000000000-3-Sunset.png" renamed to
    // "Beach" becomes "1700000000000-Beach.png".
    std::string new_name = time_prefix(current.filename().native()) + clean;
    const std::string extension = current.extension().native();
    // The old extension is always added, so a rename cannot change the type: a typed "Beach.jpg"
    // for a PNG file ends in "Beach.jpg.png".
    if (extension.size() >= 2 && core::is_valid_utf8(extension)) new_name += extension;
    // Checked again on the complete name, because the prefix and the extension were added after
    // cleaning.
    if (!core::is_safe_file_name(new_name)) return fail("This name cannot be used.");

    // The target is directly in the backgrounds folder, so a file from a subfolder moves up into
    // it.
    const fs::path renamed = folder / new_name;
    // Keeping the same name is a success. Without this case the file would collide with itself in
    // the check below. The parents are compared by identity, since one folder can be spelled in
    // several ways.
    if (renamed.filename() == current.filename() && fs::equivalent(current.parent_path(), folder, ec)) {
        auto unchanged = describe_background_file(current);
        if (!unchanged) return fail("Unknown background file.");
        return *unchanged;
    }
    // The link itself is examined, so a dangling link also counts as taken. A rename on POSIX
    // would replace an existing file without asking.
    if (fs::exists(fs::symlink_status(renamed, ec))) return fail("A file with this name already exists.");
    fs::rename(current, renamed, ec);
    if (ec) return os_error(ec.value());
    // The permission is given by path, so the new name needs its own before the front end can show
    // the file.
    if (auto allowed = app.allow_asset_path(renamed, false); !allowed) return fail(allowed.error());
    auto described = describe_background_file(renamed);
    if (!described) return fail("Renamed file could not be read.");
    return *described;
}

Result<void> delete_background(const fs::path& launcher_data_dir, std::string_view path) {
    const fs::path target(std::string(core::trim_white_space(path)));
    // This check comes first because the path is free text from the front end and what follows
    // deletes.
    if (target.empty() || !core::path_is_within(target, backgrounds_dir(launcher_data_dir))) {
        return fail("Invalid background path.");
    }
    std::error_code ec;
    // The unfollowed status lets a dangling link be deleted too. A path that does not exist skips
    // the block and counts as success, so deleting twice is harmless.
    if (fs::is_regular_file(fs::symlink_status(target, ec)) || fs::is_symlink(fs::symlink_status(target, ec))) {
        // This test follows links, so a link to a folder is kept like a folder. For a link to a
        // file, the removal below takes the link and not its target.
        if (fs::is_directory(target, ec)) return {};
        fs::remove(target, ec);
        if (ec) return os_error(ec.value());
    }
    return {};
}

Result<void> clear_custom_background(const fs::path& launcher_data_dir) {
    const fs::path folder = backgrounds_dir(launcher_data_dir);
    std::error_code ec;
    // A folder that was never created has nothing to clear, which is a success.
    if (!fs::exists(folder, ec)) return {};
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // Subfolders and links to folders are skipped, and nothing inside them is visited.
        if (!it->is_regular_file(ec) || it->is_directory(ec)) continue;
        fs::remove(it->path(), ec);
        // The first failed removal ends the run; files deleted before it stay deleted.
        if (ec) return os_error(ec.value());
    }
    // A failure to open the folder or to step to the next entry ends the loop just as its end
    // does, so it has to be told apart here.
    if (ec) return os_error(ec.value());
    return {};
}

}  // namespace ruvo::media

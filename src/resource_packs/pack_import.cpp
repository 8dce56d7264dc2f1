/*
 * Brings packs into the pack folder, either from a path on disk or from the bytes of a dropped
 * file. import_one_pack resolves and checks the source, then copies a folder or a zip to a hidden
 * work path. A dropped file passes checked_dropped_pack, which writes nothing, and then
 * store_dropped_pack_file. Each way fills a temporary entry first and moves it onto a free name
 * only when its content is complete, so a half-written pack does not appear under its final name.
 */
#include "resource_packs/pack_import.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <system_error>

#include "core/paths.hpp"
#include "core/random.hpp"
#include "core/temp_path_guard.hpp"
#include "core/text/utf8.hpp"
#include "resource_packs/free_pack_path.hpp"
#include "resource_packs/pack_paths.hpp"

namespace ruvo::resource_packs {

namespace fs = std::filesystem;

namespace pack_import_detail {

bool folder_exists(const fs::path& folder) {
    std::error_code ec;
    return fs::exists(fs::status(folder, ec));
}

bool ends_with_zip(std::string_view name) { return core::to_lower_ascii(name).ends_with(".zip"); }

// A name in the pack folder that the scan never lists (it starts with a dot).
fs::path hidden_work_path(const fs::path& pack_folder) {
    // The random token keeps imports running at the same time from sharing a work path, and
    // placing it in the pack folder keeps the later move within one folder.
    return pack_folder / fmt::format(".import-{}", core::random_hex_token());
}

// Expects the path with its links resolved; otherwise a link elsewhere could lead into one of
// these folders unnoticed. A folder that does not exist yet is skipped, since nothing can lie
// inside it.
Result<void> refuse_own_folders(const ImportFolders& folders, const fs::path& resolved) {
    if (folder_exists(folders.pack_folder) && is_inside_folder(folders.pack_folder, resolved)) {
        return fail("That pack is already in this resource pack folder.");
    }
    if (folder_exists(folders.store_root) && core::path_is_within(resolved, folders.store_root)) {
        return fail("Files from the conversion store can't be imported as originals.");
    }
    if (folder_exists(folders.sandbox_root) && core::path_is_within(resolved, folders.sandbox_root)) {
        return fail("Files from the conversion sandbox can't be imported.");
    }
    return {};
}

Result<std::string> import_pack_folder(const fs::path& pack_folder, const fs::path& source, const std::string& name) {
    std::error_code ec;
    // status() follows links, so a linked pack.mcmeta passes here, but copy_pack_folder then
    // refuses it and the work folder is removed.
    if (!fs::is_regular_file(fs::status(source / "pack.mcmeta", ec))) {
        return fail(fmt::format("{} has no pack.mcmeta.", name));
    }
    const fs::path work = hidden_work_path(pack_folder);
    if (auto copied = copy_pack_folder(source, work); !copied) {
        core::remove_path_with_retries(work);
        return std::unexpected(copied.error());
    }
    // The free name is chosen after the copy, which may take long, so other packs that arrived
    // meanwhile are taken into account. The result is read from the path the move reports, not
    // from the requested name.
    auto placed = move_onto_free_name(work, choose_free_pack_path(pack_folder, name), name);
    if (!placed) return std::unexpected(placed.error());
    return file_name_text(*placed, name);
}

Result<std::string> import_pack_file(const fs::path& pack_folder, const fs::path& source, const std::string& name) {
    if (!ends_with_zip(name)) return fail("Only .zip resource packs or pack folders can be added.");
    const fs::path work = hidden_work_path(pack_folder);
    std::error_code ec;
    // With no options set, an existing target is an error and is not overwritten. copy_file also
    // refuses a source that is not a regular file, so a FIFO named *.zip is not read.
    fs::copy_file(source, work, fs::copy_options::none, ec);
    if (ec) {
        core::remove_path_with_retries(work);
        return os_error(ec.value());
    }
    auto placed = move_onto_free_name(work, choose_free_pack_path(pack_folder, name), name);
    if (!placed) return std::unexpected(placed.error());
    return file_name_text(*placed, name);
}

Result<void> write_all(const fs::path& file, std::string_view bytes) {
    // Without O_CREAT the file must already exist, as create_incoming_file leaves it. O_NOFOLLOW
    // makes the open fail if the last part of the path is a link.
    const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return os_error();
    while (!bytes.empty()) {
        // One write may take only part of the bytes: if 4096 of 10000 are accepted, the loop goes
        // on with the remaining 5904. A call interrupted by a signal is repeated.
        const auto written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            // Kept before close(), which may change errno.
            const int error = errno;
            ::close(fd);
            return os_error(error);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    // Some file systems report a failed write only on close, so this result counts as well.
    if (::close(fd) != 0) return os_error();
    return {};
}

}  // namespace pack_import_detail

using namespace pack_import_detail;

ImportFolders import_folders(const fs::path& game_dir) {
    return {pack_folder(game_dir), conversion_store_root(game_dir), conversion_sandbox_dir(game_dir)};
}

Result<std::string> import_one_pack(const ImportFolders& folders, const fs::path& source) {
    std::error_code ec;
    // Fails for a path that does not exist. Later steps use the resolved path, so a source given
    // as "." gets its folder's real name.
    const fs::path resolved = fs::canonical(source, ec);
    if (ec) return os_error(ec.value());
    if (auto allowed = refuse_own_folders(folders, resolved); !allowed) return std::unexpected(allowed.error());
    // Asks about the path as given, because the resolved one is no longer a link. Only the last
    // part is tested; links among its parent folders are accepted.
    const auto own = fs::symlink_status(source, ec);
    if (ec) return os_error(ec.value());
    if (fs::is_symlink(own)) return fail("Symlinks are not imported.");
    fs::create_directories(folders.pack_folder, ec);
    if (ec) return os_error(ec.value());
    const std::string name = resolved.filename().string();
    // The root folder "/" has no file name and ends here.
    if (name.empty()) return fail(missing_file_name_error());
    if (auto valid = validate_pack_name(name); !valid) return std::unexpected(valid.error());
    if (fs::is_directory(fs::status(resolved, ec))) return import_pack_folder(folders.pack_folder, resolved, name);
    return import_pack_file(folders.pack_folder, resolved, name);
}

// Calls itself for each subfolder, empty ones included. An existing destination folder is
// accepted, but an existing file in it is an error. A failure leaves what was copied so far, and
// import_pack_folder removes it.
Result<void> copy_pack_folder(const fs::path& source, const fs::path& destination) {
    std::error_code ec;
    fs::create_directories(destination, ec);
    if (ec) return os_error(ec.value());
    fs::directory_iterator entries(source, ec);
    if (ec) return os_error(ec.value());
    for (const fs::directory_iterator end; entries != end; entries.increment(ec)) {
        if (ec) return os_error(ec.value());
        const fs::path& from = entries->path();
        // Does not follow links, so a link to a folder is refused below and never entered;
        // otherwise one pointing to a parent could make the recursion endless.
        const auto own = fs::symlink_status(from, ec);
        if (ec) return os_error(ec.value());
        const fs::path to = destination / from.filename();
        if (fs::is_symlink(own)) return fail("Symlinks are not copied.");
        if (fs::is_directory(own)) {
            if (auto copied = copy_pack_folder(from, to); !copied) return copied;
            continue;
        }
        fs::copy_file(from, to, fs::copy_options::none, ec);
        if (ec) return os_error(ec.value());
    }
    // A failed increment turns the iterator into the end value, so the loop stops without reaching
    // the check inside it. Without this line a listing cut short would pass as a full copy.
    if (ec) return os_error(ec.value());
    return {};
}

Result<std::string> checked_dropped_pack(const core::RawRequest& request, std::uint64_t max_bytes) {
    std::string name = file_name_from_outside(core::request_header_text(request, "x-file-name"));
    if (!is_valid_pack_name(name)) return fail(std::string(invalid_pack_name_error));
    if (!ends_with_zip(name)) return fail("Only .zip resource packs can be dropped this way.");
    if (!request.body || request.body->empty()) return fail("Expected file contents.");
    const std::string& body = *request.body;
    // A body of exactly max_bytes is accepted.
    if (body.size() > max_bytes) {
        return fail("That resource pack is too large to drop here. Move the file into the folder instead.");
    }
    // Looks only at the first two bytes, which zip files normally start with; whether the archive
    // can be read is not tested here.
    if (body.size() < 2 || !body.starts_with("PK")) return fail("The dropped file is not a zip resource pack.");
    return name;
}

Result<std::string> store_dropped_pack_file(const fs::path& pack_folder, std::string_view name,
                                            std::string_view bytes) {
    std::error_code ec;
    fs::create_directories(pack_folder, ec);
    if (ec) return os_error(ec.value());
    auto incoming = create_incoming_file(pack_folder, name);
    if (!incoming) return std::unexpected(incoming.error());
    // The bytes go into the incoming file first; if writing fails, that file is removed and the
    // move never happens.
    if (auto written = write_all(incoming->incoming, bytes); !written) {
        core::remove_path_with_retries(incoming->incoming);
        return std::unexpected(written.error());
    }
    auto placed = move_onto_free_name(incoming->incoming, incoming->destination, name);
    if (!placed) return std::unexpected(placed.error());
    return file_name_text(*placed, name);
}

}  // namespace ruvo::resource_packs

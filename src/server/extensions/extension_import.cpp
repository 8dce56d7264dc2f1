/*
 * Imports a file from the owner's disk as server content. import_custom_extension claims the
 * stopped server, and import_claimed then checks kind, source, size, archive and duplicates before
 * anything is written. create_and_store makes the target file, and store_imported_extension fills
 * it, syncs it and writes the extended record list last. If that storing fails, the new file is
 * removed again, so the list and the folder stay in step.
 */
#include "server/extensions/extension_import.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "core/digest.hpp"
#include "core/paths.hpp"
#include "core/random.hpp"
#include "core/text/utf8.hpp"
#include "platform/unique_fd.hpp"
#include "server/config/server_config.hpp"
#include "server/extensions/content_files.hpp"
#include "server/extensions/extension_archive.hpp"
#include "server/extensions/extension_rules.hpp"
#include "server/extensions/install_files.hpp"
#include "server/files/bounded_read.hpp"
#include "server/files/server_paths.hpp"
#include "server/state/operation_guard.hpp"

namespace ruvo::server {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t max_import_title_characters = 120;

Result<void> check_regular_source(const fs::path& source) {
    auto linked = core::is_reparse_point(source);
    if (!linked) return fail(std::move(linked.error()));
    std::error_code error;
    // symlink_status does not follow links, so a link to a regular file is judged as a link and
    // refused. A missing path gives the same text.
    if (*linked || !fs::is_regular_file(fs::symlink_status(source, error)) || error) {
        return fail(std::string(choose_regular_file_text));
    }
    return {};
}

Extension imported_record(const ServerConfig& config, std::string_view kind, const std::optional<std::string>& world,
                          const fs::path& source, std::string project_id, std::string path, std::string hash) {
    Extension record;
    record.project_id = std::move(project_id);
    // Imported content has no provider version, so a fixed word stands in its place.
    record.version_id = "local";
    record.title = imported_title(source);
    record.kind = std::string(kind);
    record.engine = config.engine;
    record.world = world;
    record.path = std::move(path);
    record.hash = std::move(hash);
    record.enabled = true;
    record.local = true;
    record.game_versions = {config.version};
    return record;
}

// The new file and its record together: on any failure the new file goes again.
Result<void> create_and_store(const fs::path& target, std::string_view bytes, Extension record,
                              std::vector<Extension> records, const fs::path& server_dir) {
    if (!target.has_parent_path()) return fail(std::string(invalid_content_path_text));
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    if (error) return fail(os_error_text(error.value()));
    // The file must be new, and a link at its name is not followed. Failing here returns before
    // the removal below, so a file that already stood there is never deleted.
    platform::UniqueFd fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd) return os_error();
    auto stored = store_imported_extension(fd.get(), bytes, std::move(record), std::move(records), server_dir);
    // Closes the descriptor before a possible removal.
    fd = platform::UniqueFd();
    // The error of the removal is dropped, because the storing error is the one to report. Folders
    // created above stay.
    if (!stored) fs::remove(target, error);
    return stored;
}

// Needs the claim taken by import_custom_extension, since the list read here is later written back
// whole and a change in between would be lost.
Result<void> import_claimed(const fs::path& server_dir, std::string_view kind, const fs::path& source) {
    auto config = load_server_config(server_dir);
    if (!config) return fail(std::move(config.error()));
    if (auto takes = content_kinds_for_software(config->engine, kind); !takes) return fail(std::move(takes.error()));
    if (auto regular = check_regular_source(source); !regular) return regular;
    auto bytes = read_server_file_bounded(source, content_file_limit);
    if (!bytes) return fail(std::move(bytes.error()));
    if (auto archive = check_extension_archive(source, kind, config->engine); !archive) return archive;
    std::optional<std::string> world;
    if (kind == "datapack") {
        auto active = active_world_name(server_dir);
        if (!active) return fail(std::move(active.error()));
        world = std::move(*active);
    }
    auto hash = core::digest_hex(*bytes, "sha256");
    if (!hash) return fail(std::move(hash.error()));
    auto records = read_extensions(server_dir);
    if (!records) return fail(std::move(records.error()));
    // Must come before the random id is made: that id gives every import a new path, so only the
    // content hash can show a repeat.
    if (find_duplicate_extension(*records, *hash, world)) return fail(std::string(already_installed_text));
    // The stored file is named by this id and not by the source, so two different files called
    // pack.zip do not collide.
    std::string project_id = "local-" + core::random_hex_token();
    std::string path = content_folder(kind, world) + "/" + project_id + std::string(content_file_ending(kind));
    auto target = resolve_server_path(server_dir, path);
    if (!target) return fail(std::move(target.error()));
    // The id and the path are moved away here, so the target had to be resolved from the path
    // first.
    auto record = imported_record(*config, kind, world, source, std::move(project_id), std::move(path), std::move(*hash));
    return create_and_store(*target, *bytes, std::move(record), std::move(*records), server_dir);
}

}  // namespace

bool find_duplicate_extension(const std::vector<Extension>& records, std::string_view hash,
                              const std::optional<std::string>& world) {
    return std::ranges::any_of(records, [&](const Extension& record) {
        // Both must agree: the same bytes recorded outside the given scope do not count as a
        // duplicate.
        return record.hash == hash && same_scope(record.world, world);
    });
}

std::string imported_title(const fs::path& source) {
    const std::string name = source.filename().string();
    // A leading dot with no other dot is the whole name, as a stem.
    const auto dot = name.rfind('.');
    // Only the last ending goes: my.mod.jar gives my.mod, while .hidden stays whole.
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    // A path without a file name, or a name that is not UTF-8, gets a fixed title, so the record
    // holds valid text.
    if (stem.empty() || !core::is_valid_utf8(stem)) return "Custom content";
    return std::string(core::truncate_scalar_values(stem, max_import_title_characters));
}

Result<void> store_imported_extension(int target_fd, std::string_view bytes, Extension record,
                                      std::vector<Extension> records, const fs::path& server_dir) {
    if (auto written = write_all(target_fd, bytes); !written) return written;
    // The bytes must reach the disk before the list names them; otherwise a crash could leave a
    // record for an incomplete file. Only an interrupted sync is repeated.
    while (::fsync(target_fd) != 0) {
        if (errno != EINTR) return os_error();
    }
    // The records are this function's own copy, so a failed write leaves the caller's list
    // unchanged.
    records.push_back(std::move(record));
    return write_extensions_json(server_dir / extensions_file, records);
}

Result<void> import_custom_extension(LocalServerState& state, const fs::path& server_dir, std::string_view kind,
                                     const fs::path& source) {
    // Held until import_claimed returns, so the server stays claimed through the reading, the
    // storing and any removal.
    auto claim = ensure_server_stopped(state);
    if (!claim) return fail(std::move(claim.error()));
    return import_claimed(server_dir, kind, source);
}

}  // namespace ruvo::server

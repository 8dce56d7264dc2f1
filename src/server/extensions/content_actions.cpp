/*
 * Enables, disables or removes one content project by renaming its file and then rewriting the
 * record list. If a step after the rename fails, the file is renamed back, so that disk and
 * records keep agreeing. The entry point claims the stopped server, loads the records and finds
 * the target; the action then checks dependants, path and hash before it moves the file.
 */
#include "server/extensions/content_actions.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

#include "core/paths.hpp"
#include "core/random.hpp"
#include "platform/rename.hpp"
#include "server/extensions/content_files.hpp"
#include "server/extensions/extension_records.hpp"
#include "server/extensions/extension_rules.hpp"
#include "server/files/server_paths.hpp"
#include "server/state/operation_guard.hpp"

namespace ruvo::server {

namespace {

namespace fs = std::filesystem;

// Runs when another step has already failed. That first error is the one the caller returns, so an
// error here is dropped.
void rename_back(const fs::path& from, const fs::path& to) noexcept {
    std::error_code ignored;
    fs::rename(from, to, ignored);
}

// Disabled records do not count. If A is enabled and lists B, then B is held; once A is disabled,
// B is free, unless another enabled record in the same scope lists it.
bool required_by_enabled(const std::vector<Extension>& records, const Extension& target) {
    return std::ranges::any_of(records, [&](const Extension& record) {
        return record.enabled && same_scope(record.world, target.world) &&
               std::ranges::find(record.requires_, target.project_id) != record.requires_.end();
    });
}

// The file is at its recorded path and holds what was installed.
Result<fs::path> intact_file(const fs::path& server_dir, const Extension& record) {
    auto path = resolve_server_path(server_dir, record.path);
    if (!path) return fail(std::move(path.error()));
    auto hash = hash_content_file(*path);
    if (!hash) return fail(std::move(hash.error()));
    if (*hash != record.hash) return fail(std::string(content_modified_text));
    return path;
}

Result<void> rename_in_place(const fs::path& server_dir, std::vector<Extension>& records, std::size_t index,
                             const fs::path& current, std::string target_path, bool enable) {
    auto target = resolve_server_path(server_dir, target_path);
    if (!target) return fail(std::move(target.error()));
    // Gives this case its own text; the rename below is again one that must not replace, for a
    // file that turns up in between.
    if (core::something_at(*target)) return fail(std::string(target_taken_text));
    if (auto moved = platform::rename_no_replace(current, *target); !moved) return moved;
    // The record changes before the check because check_extension_set has to judge the list as it
    // would be saved. On failure it is not set back: the list belongs to this one call and is
    // dropped with it.
    records[index].path = std::move(target_path);
    records[index].enabled = enable;
    auto done = check_extension_set(records);
    if (done) done = write_extensions_json(server_dir / extensions_file, records);
    if (!done) rename_back(*target, current);
    return done;
}

Result<void> write_without(const fs::path& server_dir, std::vector<Extension>& records, std::size_t index) {
    // Later records move up by one, so references into the list taken earlier must not be used
    // after this.
    records.erase(records.begin() + static_cast<std::ptrdiff_t>(index));
    return write_extensions_json(server_dir / extensions_file, records);
}

Result<void> remove_to_holding(const fs::path& server_dir, std::vector<Extension>& records, std::size_t index,
                               const fs::path& current) {
    const fs::path holding = server_dir / removed_content_folder;
    std::error_code error;
    fs::create_directories(holding, error);
    if (error) return fail(os_error_text(error.value()));
    // create_directories also accepts a folder that already exists, so the test for a link has to
    // come after it.
    auto linked = core::is_reparse_point(holding);
    if (!linked) return fail(std::move(linked.error()));
    if (*linked) return fail(std::string(linked_removed_folder_text));
    // Twelve random characters go in front of the file name, so that removing "a.jar" twice does
    // not lead to the same name.
    const fs::path kept = holding / (core::random_hex_token().substr(0, 12) + "-" + current.filename().string());
    if (auto moved = platform::rename_no_replace(current, kept); !moved) return moved;
    auto written = write_without(server_dir, records, index);
    if (!written) rename_back(kept, current);
    return written;
}

Result<void> act(const fs::path& server_dir, std::vector<Extension>& records, std::size_t index, std::string_view action) {
    const Extension& record = records[index];
    // Enabling takes nothing away from other projects and skips this test.
    if ((action == "remove" || action == "disable") && required_by_enabled(records, record)) {
        return fail(std::string(still_required_text));
    }
    auto resolved = resolve_server_path(server_dir, record.path);
    if (!resolved) return fail(std::move(resolved.error()));
    // A file deleted by hand leaves nothing to move or keep: only the record goes.
    if (action == "remove" && !core::something_at(*resolved)) return write_without(server_dir, records, index);
    // This comes before the tests for a state already reached, so enabling an enabled project
    // whose file was modified reports the modification, not success.
    auto current = intact_file(server_dir, record);
    if (!current) return fail(std::move(current.error()));
    if (action == "disable") {
        // Already disabled counts as done; going on would add the suffix a second time.
        if (!record.enabled) return {};
        return rename_in_place(server_dir, records, index, *current, record.path + std::string(disabled_content_suffix), false);
    }
    if (action == "enable") {
        if (record.enabled) return {};
        // At least one character must be left in front of the suffix, or the enabled path would be
        // empty.
        if (record.path.size() < disabled_content_suffix.size() + 1 || !record.path.ends_with(disabled_content_suffix)) {
            return fail(std::string(invalid_disabled_path_text));
        }
        return rename_in_place(server_dir, records, index, *current,
                               record.path.substr(0, record.path.size() - disabled_content_suffix.size()), true);
    }
    if (action == "remove") return remove_to_holding(server_dir, records, index, *current);
    return fail(std::string(unknown_action_text));
}

}  // namespace

Result<void> apply_extension_action(LocalServerState& state, const fs::path& server_dir, std::string_view project_id,
                                    const std::optional<std::string>& world, std::string_view action) {
    auto claim = ensure_server_stopped(state);
    if (!claim) return fail(std::move(claim.error()));
    auto records = read_extensions(server_dir);
    if (!records) return fail(std::move(records.error()));
    // The project alone does not identify a record, as it may be installed in more than one scope.
    const auto found = std::ranges::find_if(*records, [&](const Extension& record) {
        return record.project_id == project_id && same_scope(record.world, world);
    });
    if (found == records->end()) return fail(std::string(not_installed_text));
    // The iterator becomes an index, which the helpers use both to change and to erase the record.
    // The claim lives until this call has returned.
    return act(server_dir, *records, static_cast<std::size_t>(found - records->begin()), action);
}

}  // namespace ruvo::server

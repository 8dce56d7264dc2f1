#include "hosting/sharing/setup_import.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "core/paths.hpp"
#include "hosting/sharing/hosting_config.hpp"
#include "hosting/sharing/sharing_session.hpp"
#include "server/config/server_config.hpp"
#include "server/files/atomic_write.hpp"
#include "server/files/bounded_read.hpp"
#include "server/state/local_server_dir.hpp"
#include "server/state/server_control.hpp"

namespace ruvo::hosting {
namespace {

namespace fs = std::filesystem;

bool make_parent(const fs::path& path) {
    if (!path.has_parent_path() || path.parent_path().empty()) return false;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    return !ec;
}

// Every byte of the file, whatever its size: the backup keeps what is there, not what a setup
// reader would accept.
std::optional<std::string> read_whole_file(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    return bytes;
}

// A one-time copy of a manual setup; an earlier backup is never replaced. Written atomically, so
// a crash leaves the old state (no backup, the setup untouched) and never a torn backup beside
// a setup that the next step overwrites.
Result<void> back_up_manual_setup(const core::AppHandle& app, const fs::path& setup) {
    if (!core::something_at(setup) || stored_setup_owner(app)) return {};
    const auto backup = setup.parent_path() / manual_backup_name;
    if (core::something_at(backup)) return {};
    const auto bytes = read_whole_file(setup);
    if (!bytes || !server::write_server_file_atomic(backup, *bytes)) return fail(std::string(backup_failed_text));
    return {};
}

}  // namespace

Result<HostingStatus> local_hosting_import(core::AppHandle& app, LocalHostingState& state,
                                           server::LocalServerState& server, std::string source) {
    if (auto open = server::ensure_not_closing(server); !open) return fail(std::move(open.error()));
    auto dir = server::local_server_dir(app);
    if (!dir) return fail(std::move(dir.error()));
    auto config = server::load_server_config(*dir);
    if (!config) return fail(std::move(config.error()));
    auto bytes = server::read_server_file_bounded(source, sharing_setup_limit);
    if (!bytes) return fail(std::move(bytes.error()));
    auto imported = import_sharing_setup(*bytes, config->id, config->port);
    if (!imported) return fail(std::move(imported.error()));
    {
        std::lock_guard lock(state.mutex);
        if (state.session) return fail(std::string(stop_before_import_text));
        auto path = sharing_setup_path(app, config->id);
        if (!path) return fail(std::move(path.error()));
        if (!path->has_parent_path()) return fail(std::string(setup_path_text));
        if (!make_parent(*path)) return fail(std::string(setup_not_saved_text));
        if (auto written = write_sharing_setup(*path, imported->profile); !written) return fail(std::move(written.error()));
        state.message.reset();
        state.phase = std::string(phase_offline);
    }
    return local_hosting_status(app, state);
}

Result<void> apply_managed_setup(core::AppHandle& app, LocalHostingState& state, const SharingProfile& profile) {
    auto dir = server::local_server_dir(app);
    if (!dir) return fail(std::move(dir.error()));
    auto config = server::load_server_config(*dir);
    if (!config) return fail(std::move(config.error()));
    const std::string compact = json::write_record_compact(profile);
    auto imported = import_sharing_setup(compact, config->id, config->port);
    if (!imported) return fail(std::move(imported.error()));
    if (auto current = resolve_hosting_config(app);
        current && current->host == imported->config.host && current->token == imported->config.token)
        return {};
    // The session ends only once the new setup is written: a failure before leaves it running.
    // The lock keeps any start from reading the setup in between.
    std::lock_guard lock(state.mutex);
    auto path = sharing_setup_path(app, config->id);
    if (!path) return fail(std::move(path.error()));
    if (!make_parent(*path)) return fail(std::string(address_not_saved_text));
    if (auto backed_up = back_up_manual_setup(app, *path); !backed_up) return backed_up;
    if (auto written = write_sharing_setup(*path, profile); !written) return written;
    end_session_locked(state);
    return {};
}

}  // namespace ruvo::hosting

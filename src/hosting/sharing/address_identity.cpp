/*
 * Loads the remote id that stands for one server under one account, and creates its file when
 * nothing is at the path. It refuses a closing server, gathers the config and the owner id, and
 * only then takes a process-wide lock for the file work. A new identity takes over the remote id
 * of a matching managed setup if there is one, so both keep naming the same server. A file that is
 * present but invalid is reported, not replaced.
 */
#include "hosting/sharing/address_identity.hpp"

#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

#include "accounts/account_store.hpp"
#include "core/folders.hpp"
#include "core/names.hpp"
#include "core/paths.hpp"
#include "core/random.hpp"
#include "hosting/sharing/address_protocol.hpp"
#include "hosting/sharing/sharing_setup.hpp"
#include "server/files/atomic_write.hpp"
#include "server/files/bounded_read.hpp"
#include "server/files/server_paths.hpp"
#include "server/state/local_server_dir.hpp"
#include "server/state/local_server_state.hpp"
#include "server/state/server_control.hpp"

namespace ruvo::hosting {
namespace {

namespace fs = std::filesystem;

// Reading, creating and writing identity files never overlap. A holder that ended by an
// exception marks it broken, as a poisoned lock would be.
struct IdentityFileLock {
    std::mutex mutex;
    bool broken = false;
};

// One lock for the whole process, made on first use; the language makes that initialisation
// thread-safe.
IdentityFileLock& identity_file_lock() {
    static IdentityFileLock lock;
    return lock;
}

// Compares the count of exceptions in flight at construction and destruction: 0 then 1 means this
// scope is being unwound, so the lock is marked. Comparing counts, not testing for any exception,
// keeps it right when it runs inside another unwinding. Failures returned as a `Result` do not
// mark it.
class BreaksOnThrow {
public:
    explicit BreaksOnThrow(IdentityFileLock& lock) : lock_(lock), exceptions_(std::uncaught_exceptions()) {}
    ~BreaksOnThrow() {
        if (std::uncaught_exceptions() > exceptions_) lock_.broken = true;
    }
    BreaksOnThrow(const BreaksOnThrow&) = delete;
    BreaksOnThrow& operator=(const BreaksOnThrow&) = delete;

private:
    IdentityFileLock& lock_;
    int exceptions_;
};

// A managed setup of the same server and owner keeps its remote id for the new identity.
Result<std::optional<std::string>> remote_id_to_keep(const fs::path& data, const std::string& server_id,
                                                      const std::string& owner_id) {
    auto path = server::resolve_server_path(data, "hosting/" + server_id + ".json");
    if (!path) return fail(std::move(path.error()));
    auto bytes = server::read_server_file_bounded(*path, sharing_setup_limit);
    // A setup that is missing or cannot be read is no error: the empty optional lets the caller
    // use a fresh id.
    if (!bytes) return std::optional<std::string>{};
    auto profile = read_sharing_profile(*bytes);
    // An id of another server or owner must not be carried over, and a kept one has to meet the
    // same 64-digit rule that `read_identity` applies later.
    if (!profile || profile->version != 2 || profile->server_id != server_id || profile->owner_uuid != owner_id ||
        !profile->remote_id || !is_hex_text(*profile->remote_id, 64))
        return std::optional<std::string>{};
    return profile->remote_id;
}

// A failed read keeps its own error, while bad JSON, a version other than 1 and a malformed id
// share one text.
Result<std::string> read_identity(const fs::path& path) {
    auto bytes = server::read_server_file_bounded(path, identity_file_limit);
    if (!bytes) return fail(std::move(bytes.error()));
    auto identity = json::read_text<Identity>(*bytes);
    if (!identity || identity->version != 1 || !is_hex_text(identity->remote_id, 64))
        return fail(std::string(identity_invalid_text));
    return std::move(identity->remote_id);
}

Result<std::string> create_identity(const fs::path& data, const fs::path& path, const std::string& server_id,
                                    const std::string& owner_id) {
    std::error_code ec;
    // The comma expression creates the directories and then yields `ec`, so the branch is taken
    // for a path without a parent or a failed creation. Directories that already exist are fine.
    if (!path.has_parent_path() || (fs::create_directories(path.parent_path(), ec), ec))
        return fail(std::string(identity_not_saved_text));
    auto kept = remote_id_to_keep(data, server_id, owner_id);
    if (!kept) return fail(std::move(kept.error()));
    // `value_or` evaluates its argument either way, so a token is generated and discarded when an
    // id was kept.
    Identity identity{.version = 1, .remote_id = kept->value_or(core::random_hex_token())};
    // The id is handed out only once it is on disk; otherwise the service could see an id that the
    // next load would not find.
    if (auto written = server::write_server_file_atomic(path, json::write_record_pretty(identity)); !written)
        return fail(std::move(written.error()));
    return std::move(identity.remote_id);
}

}  // namespace

Result<ServerAddressIdentity> load_address_identity(const core::AppHandle& app) {
    if (const auto server = app.managed_states()->get<server::LocalServerState>()) {
        if (auto open = server::ensure_not_closing(*server); !open) return fail(std::move(open.error()));
    }
    auto dir = server::local_server_dir(app);
    if (!dir) return fail(std::move(dir.error()));
    auto config = server::load_server_config(*dir);
    if (!config) return fail(std::move(config.error()));
    auto account = accounts::active_account(&app);
    if (!account) return fail(std::move(account.error()));
    auto owner = hosting_owner_id(account->id);
    if (!owner) return fail(std::move(owner.error()));

    auto& lock = identity_file_lock();
    std::lock_guard held(lock.mutex);
    // Nothing resets `broken`, so after one exception under the lock, loads fail until the process
    // restarts.
    if (lock.broken) return fail(std::string(identity_lock_text));
    // Declared after the guard and so destroyed before it: `broken` is written while the mutex is
    // still held.
    BreaksOnThrow marks(lock);
    // The id becomes part of two file names, so it is checked before either path is built.
    if (auto name = core::validate_server_file_name(config->id); !name) return fail(std::move(name.error()));
    const fs::path data = core::app_data_folder(&app);
    std::error_code ec;
    fs::create_directories(data, ec);
    if (ec) return fail(std::string(identity_not_saved_text));
    auto path = server::resolve_server_path(data, "hosting/identity-" + *owner + "-" + config->id + ".json");
    if (!path) return fail(std::move(path.error()));
    auto remote = core::something_at(*path) ? read_identity(*path) : create_identity(data, *path, config->id, *owner);
    if (!remote) return fail(std::move(remote.error()));
    return ServerAddressIdentity{.config = std::move(*config), .owner_id = std::move(*owner), .remote_id = std::move(*remote)};
}

}  // namespace ruvo::hosting

/*
 * Keeps install records in two places, one JSON store for all keys and a marker in each mods
 * folder, and checks a finished download against its request. Loading asks the store first and
 * falls back to the marker, while writing and removing deal with the marker first and the store
 * second. The store is a single file that is rewritten whole, so its changes run under one shared
 * mutex; the marker is handled outside that lock.
 */
#include "mods/ruvoui_state.hpp"

#include <chrono>
#include <mutex>
#include <system_error>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "core/atomic_file.hpp"
#include "core/read_file.hpp"
#include "core/text/utf8.hpp"
#include "mods/ruvoui_files.hpp"
#include "mods/ruvoui_sources.hpp"

namespace ruvo::mods {

namespace fs = std::filesystem;

namespace ruvoui_state_detail {

// Every read-change-write of the store, whichever key or folder.
std::mutex& store_mutex() {
    // Built on first use, which the language makes thread-safe. The mutex is not recursive, so
    // read_store leaves locking to its callers.
    static std::mutex mutex;
    return mutex;
}

// An unreadable file and malformed text both give nullopt, so callers cannot tell a missing store
// from a damaged one.
std::optional<RuvoUiExternalAppStore> read_store(const fs::path& file) {
    auto text = core::read_file_bytes(file);
    if (!text) return std::nullopt;
    auto store = read_ruvoui_app_store(*text);
    if (!store) return std::nullopt;
    return std::move(*store);
}

}  // namespace ruvoui_state_detail

fs::path ruvoui_marker_path(const fs::path& mods_folder) {
    const fs::path marker = mods_folder / ruvoui_marker_name;
    const fs::path older = mods_folder / ruvoui_legacy_marker_name;
    std::error_code ec;
    // The link itself is examined, not its target, so even a dangling link counts as an existing
    // marker. The test must come before the rename, which could otherwise replace a newer marker
    // with the older one.
    const bool marker_missing = fs::symlink_status(marker, ec).type() == fs::file_type::not_found;
    // Errors are dropped on purpose of the return value: the caller gets the current path either
    // way, and a failed rename shows up as a marker that is not there.
    if (marker_missing && fs::is_regular_file(fs::symlink_status(older, ec))) fs::rename(older, marker, ec);
    return marker;
}

std::optional<RuvoUiInstallState> load_ruvoui_install_state(const core::AppHandle* app, const fs::path& mods_folder,
                                                            std::string_view state_key) {
    {
        // The inner block releases the mutex before the marker is read, as it guards the store
        // file alone.
        std::lock_guard lock(ruvoui_state_detail::store_mutex());
        if (auto store = ruvoui_state_detail::read_store(ruvoui_state_file_path(app))) {
            const auto found = store->by_minecraft.find(std::string(state_key));
            if (found != store->by_minecraft.end()) return found->second;
        }
    }
    auto text = core::read_file_bytes(ruvoui_marker_path(mods_folder));
    if (!text) return std::nullopt;
    auto record = read_ruvoui_install_state(*text);
    if (!record) return std::nullopt;
    return std::move(*record);
}

Result<void> write_ruvoui_install_state(const core::AppHandle* app, const fs::path& mods_folder,
                                        const RuvoUiInstallState& record) {
    // The marker goes first. If the store cannot be written afterwards, the caller gets the error,
    // but the marker stays and loading can still fall back to it.
    const fs::path marker = ruvoui_marker_path(mods_folder);
    if (auto written = core::write_file_atomic(marker, write_ruvoui_install_state_pretty(record)); !written) {
        return written;
    }
    const fs::path store_file = ruvoui_state_file_path(app);
    // Held from the read to the write. Released in between, another install could save its entry
    // and have it overwritten by this older copy.
    std::lock_guard lock(ruvoui_state_detail::store_mutex());
    // A missing or malformed store starts afresh; the markers still hold every folder's record.
    RuvoUiExternalAppStore store = ruvoui_state_detail::read_store(store_file).value_or(RuvoUiExternalAppStore{});
    store.by_minecraft.insert_or_assign(record.minecraft, record);
    return core::write_file_atomic(store_file, write_ruvoui_app_store_pretty(store));
}

void remove_ruvoui_install_state(const core::AppHandle* app, const fs::path& mods_folder, std::string_view state_key) {
    // The marker has to go as well as the entry, or the next load would fall back to it. Taking
    // the path through ruvoui_marker_path also catches a marker of the older name, which is
    // renamed and then removed.
    remove_file_quietly(ruvoui_marker_path(mods_folder));
    const fs::path store_file = ruvoui_state_file_path(app);
    std::lock_guard lock(ruvoui_state_detail::store_mutex());
    auto store = ruvoui_state_detail::read_store(store_file);
    if (!store) return;
    store->by_minecraft.erase(std::string(state_key));
    (void)core::write_file_atomic(store_file, write_ruvoui_app_store_pretty(*store));
}

Result<void> verify_ruvoui_download(const fs::path& file, const RuvoUiExternalSpec& request,
                                    const std::optional<std::string>& digest) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec) return os_error(ec.value());
    if (size == 0) return fail("Downloaded RuvoUI file is empty");
    // The size is compared before any hashing, so a wrong length is refused without reading the
    // file for its digest.
    if (const auto wanted = request.known_size(); wanted && *wanted != size) {
        return fail(fmt::format("RuvoUI size mismatch: expected {}, got {}", *wanted, size));
    }
    // An absent digest and a malformed one both end as nullopt and refuse the file; there is no
    // path that accepts a download without a digest to compare.
    const auto expected = request.sha256 ? normalize_sha256(*request.sha256) : std::nullopt;
    if (!expected) return fail("RuvoUI download refused: missing SHA256");
    const bool matches =
        digest ? core::to_lower_ascii(*digest) == *expected : file_sha256_matches(file, *expected);
    if (!matches) return fail("RuvoUI SHA256 mismatch");
    return {};
}

std::string utc_now_rfc3339() {
    const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    // fmt formats a time_point in local time; the broken-down UTC time is formatted as it is.
    return fmt::format("{:%Y-%m-%dT%H:%M:%S}Z", fmt::gmtime(now));
}

}  // namespace ruvo::mods

/*
 * Downloads a modpack archive to a temporary file, reads its manifests and remembers the answer.
 * The address is checked first, then the cache is asked, and only a miss goes on to claim a file
 * name, download and open the archive. The cache lives in one process-wide map behind a mutex,
 * keyed by the text as received rather than by the normalised address that is fetched.
 */
#include "mods/modpack_archive_fetch.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "core/http/clients.hpp"
#include "core/http/url.hpp"
#include "core/runtime_asio.hpp"
#include "core/temp_path_guard.hpp"
#include "core/zip/archive.hpp"
#include "mods/modpack_archive_inspection.hpp"
#include "platform/known_folders.hpp"
#include "versions/files/download_file.hpp"

namespace ruvo::mods {
namespace modpack_fetch_detail {

namespace fs = std::filesystem;

struct CacheState {
    std::mutex mutex;
    std::map<std::string, ModpackInspection> entries;
};

// Allocated once and not freed, so the mutex and the map stay usable while other statics are
// destroyed at exit.
CacheState& cache_state() {
    static auto* state = new CacheState;
    return *state;
}

constexpr std::size_t cache_flush_above = 16;

std::uint64_t nanoseconds_since_epoch() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    // A clock set before 1970 gives a negative count, which becomes 0 instead of wrapping to a
    // huge number.
    return ns < 0 ? 0 : static_cast<std::uint64_t>(ns);
}

// Exclusive creation: a call that made the same name in the same nanosecond moves on, so no
// guard ever removes another call's archive.
Result<bool> create_exclusively(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    // A taken name is an answer, not an error, so the caller can try the next one; other errors
    // end the search.
    if (errno == EEXIST) return false;
    return fail(std::error_code(errno, std::generic_category()).message());
}

Result<fs::path> prepare_archive_path(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail(ec.message());
    return claim_inspect_archive_path(folder);
}

Result<ModpackInspection> read_archive(const fs::path& path) {
    auto archive = core::zip::Archive::open(path);
    if (!archive) return fail(fmt::format("Modpack archive is damaged: {}", archive.error()));
    return inspect_modpack_manifests(*archive);
}

}  // namespace modpack_fetch_detail

Result<std::string> check_modpack_archive_url(std::string_view url) {
    auto parsed = core::http::parse_url(url);
    if (!parsed) return fail(std::move(parsed.error()));
    const std::string host = parsed->host ? parsed->host->serialize() : std::string();
    const bool allowed = std::ranges::find(allowed_modpack_hosts, host) != allowed_modpack_hosts.end();
    // The parsed host is compared, not the raw text, so an allowed host name that merely appears
    // in the path or query does not pass.
    if (parsed->scheme != "https" || !allowed) return fail(std::string(modpack_host_refused_text));
    return parsed->href();
}

std::optional<ModpackInspection> ModpackInspectionCache::find(const std::string& url) const {
    auto& state = modpack_fetch_detail::cache_state();
    std::lock_guard lock(state.mutex);
    const auto found = state.entries.find(url);
    if (found == state.entries.end()) return std::nullopt;
    return found->second;
}

void ModpackInspectionCache::store(const std::string& url, const ModpackInspection& inspection) {
    auto& state = modpack_fetch_detail::cache_state();
    std::lock_guard lock(state.mutex);
    // The size is tested before the insert, so the map can reach 17 entries; the store after that
    // empties it and leaves 1, even when its address was already known.
    if (state.entries.size() > modpack_fetch_detail::cache_flush_above) state.entries.clear();
    state.entries.insert_or_assign(url, inspection);
}

std::size_t ModpackInspectionCache::size() const {
    auto& state = modpack_fetch_detail::cache_state();
    std::lock_guard lock(state.mutex);
    return state.entries.size();
}

void ModpackInspectionCache::clear() {
    auto& state = modpack_fetch_detail::cache_state();
    std::lock_guard lock(state.mutex);
    state.entries.clear();
}

ModpackInspectionCache& modpack_inspection_cache() {
    static ModpackInspectionCache cache;
    return cache;
}

Result<std::filesystem::path> claim_inspect_archive_path(const std::filesystem::path& folder) {
    return claim_inspect_archive_path(folder, modpack_fetch_detail::nanoseconds_since_epoch());
}

// Each try creates the file, so the returned name is already claimed on disk. With ns 5 and
// "pack-5.zip" taken, the next try is "pack-5-1.zip".
Result<std::filesystem::path> claim_inspect_archive_path(const std::filesystem::path& folder, std::uint64_t ns) {
    for (std::uint64_t taken = 0;; ++taken) {
        const auto name = taken == 0 ? fmt::format("pack-{}.zip", ns) : fmt::format("pack-{}-{}.zip", ns, taken);
        auto path = folder / name;
        auto created = modpack_fetch_detail::create_exclusively(path);
        if (!created) return fail(std::move(created.error()));
        if (*created) return path;
    }
}

boost::asio::awaitable<Result<ModpackInspection>> inspect_modpack_archive_with(core::http::HttpClient client,
                                                                                std::filesystem::path folder,
                                                                                std::string url) {
    namespace detail = modpack_fetch_detail;
    auto address = check_modpack_archive_url(url);
    if (!address) co_return fail(std::move(address.error()));
    // Asked only after the address has passed, and a hit needs neither disk nor network.
    if (auto known = modpack_inspection_cache().find(url)) co_return std::move(*known);

    // The lambda may hold the folder by reference because the parameter lives in the coroutine
    // frame, which outlasts this await.
    auto path = co_await core::await_blocking([&folder] { return detail::prepare_archive_path(folder); });
    if (!path) co_return fail(std::move(path.error()));
    // The file exists from the claim on, so the guard has to stand before the download for a
    // failed transfer to leave nothing behind.
    const core::TempPathGuard guard(*path);

    auto downloaded = co_await versions::download_file_checked(std::move(client), *address, *path, std::nullopt);
    if (!downloaded) co_return fail(std::move(downloaded.error()));
    auto inspection = co_await core::await_blocking([&path] { return detail::read_archive(*path); });
    // Only successes are remembered, so after a failed inspection the same address is downloaded
    // again.
    if (inspection) modpack_inspection_cache().store(url, *inspection);
    co_return inspection;
}

boost::asio::awaitable<Result<ModpackInspection>> inspect_modpack_archive(std::shared_ptr<core::AppHandle> /*app*/,
                                                                           std::string url) {
    // The inner call repeats this check and the cache lookup; doing both here lets a refused
    // address or a known answer return before the application data folder is needed.
    auto checked = check_modpack_archive_url(url);
    if (!checked) co_return fail(std::move(checked.error()));
    if (auto known = modpack_inspection_cache().find(url)) co_return std::move(*known);
    const auto app_data = platform::local_app_data_dir();
    if (!app_data) co_return fail(std::string("unknown path"));
    co_return co_await inspect_modpack_archive_with(core::http::shared_http_client(),
                                                    *app_data / "RUVO" / "modpack-inspect", std::move(url));
}

}  // namespace ruvo::mods

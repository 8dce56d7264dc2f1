/*
 * Fills in missing covers of zip packs from a cache file, and asks Modrinth about the packs the
 * cache does not know. Each such pack is hashed, the hashes are turned into project ids, and the
 * ids into icons that become covers. Conclusive answers, including the absence of a cover, go back
 * into the cache under the pack's hash, while failures stay out of it and are asked again at the
 * next refresh. A failed lookup leaves the listing as it stands, so the listing itself never fails
 * because of the network.
 */
#include "shaders/shader_covers.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <future>
#include <mutex>
#include <system_error>

#include "core/digest.hpp"
#include "core/folders.hpp"
#include "core/http/clients.hpp"
#include "core/http/endpoints.hpp"
#include "core/http/url.hpp"
#include "core/http/user_agent.hpp"
#include "core/read_file.hpp"
#include "core/text/percent.hpp"
#include "platform/unique_fd.hpp"
#include "shaders/shader_cover.hpp"

namespace ruvo::shaders {

namespace fs = std::filesystem;

namespace covers_detail {

// Given to each request separately, not to a refresh as a whole.
constexpr std::chrono::milliseconds request_limit{8000};

// A pack still to be looked up. The position is an index into the packs vector, so that vector
// must not be reordered or shortened before refresh_shader_covers writes the covers back.
struct Pending {
    std::size_t position;
    std::string sha1;
};

// One mutex for the whole process, whatever the game folder, created at first use. It keeps two
// saves from writing the same temporary file at once.
std::mutex& save_mutex() {
    static std::mutex mutex;
    return mutex;
}

core::http::Request modrinth_request(std::string method, std::string path) {
    core::http::Request request{.method = std::move(method), .url = core::http::endpoints().modrinth_api + path};
    request.headers.set("User-Agent", core::http::public_user_agent());
    request.headers.set("Accept", "application/json");
    return request;
}

// Only a 2xx status with its whole body counts.
Result<std::string> send_for_body(const core::http::Request& request, core::http::TransferOptions options = {}) {
    // Replaces whatever time limit the caller passed; the other options, such as max_bytes, are
    // kept.
    options.time_limit = request_limit;
    auto response = core::http::shared_http_client().send(request, options);
    if (!response) return fail(std::move(response.error()));
    if (auto status = response->error_for_status(); !status) return fail(std::move(status.error()));
    return std::move(response->body);
}

// Asks for all hashes in one request. The answer is a map keyed by hash, and refresh_shader_covers
// takes a hash missing from it as a pack Modrinth does not know.
Result<std::map<std::string, VersionHit>> lookup_versions(const std::vector<Pending>& pending) {
    nlohmann::json hashes = nlohmann::json::array();
    for (const auto& lookup : pending) hashes.push_back(lookup.sha1);
    auto request = modrinth_request("POST", "/v2/version_files");
    request.headers.set("Content-Type", "application/json");
    // Each inner pair begins with a string, so the JSON library builds an object here: {"hashes":
    // [...], "algorithm": "sha1"}.
    request.body = nlohmann::json{{"hashes", hashes}, {"algorithm", "sha1"}}.dump();
    auto body = send_for_body(request);
    if (!body) return fail(std::move(body.error()));
    return json::read_text<std::map<std::string, VersionHit>>(*body);
}

Result<std::vector<ProjectHit>> lookup_projects(const std::vector<std::string>& ids) {
    // The ids travel as a JSON array inside the query, so its brackets, quotes and commas have to
    // be encoded.
    const auto query = core::form_encode(nlohmann::json(ids).dump());
    auto body = send_for_body(modrinth_request("GET", "/v2/projects?ids=" + query));
    if (!body) return fail(std::move(body.error()));
    return json::read_text<std::vector<ProjectHit>>(*body);
}

// The address comes out of a server's answer, so it is compared with the configured file host
// before anything is fetched. The hosts must be equal; a subdomain does not match, and an address
// that cannot be parsed is refused.
bool on_modrinth_file_host(const std::string& address) {
    const auto url = core::http::parse_http_url(address);
    const auto host = core::http::parse_http_url(core::http::endpoints().modrinth_cdn);
    return url && host && url->scheme == "https" && url->host == host->host;
}

// An empty return value means failed, the default kind, and is not cached: a foreign host, a
// broken transfer or an undecodable picture. An icon over the size limit gives none instead, which
// is cached and spares the pack another download.
IconOutcome icon_outcome(const std::string& address) {
    if (!on_modrinth_file_host(address)) return {};
    core::http::Request request{.url = address};
    request.headers.set("User-Agent", core::http::public_user_agent());
    // Capped while it arrives: an icon past the limit is never held whole.
    auto body = send_for_body(request, {.max_bytes = cover_source_limit});
    if (!body) {
        if (core::http::is_body_too_large_error(body.error())) return {.kind = IconOutcome::Kind::none};
        return {};
    }
    auto cover = shader_pack_cover(*body);
    if (!cover) return {};
    return {.kind = IconOutcome::Kind::cover, .cover = std::move(*cover)};
}

std::map<std::string, IconOutcome> fetch_icons(const std::vector<ProjectHit>& projects) {
    // Threads of their own: this already runs on a blocking-pool job, which must not wait on others.
    std::vector<std::future<std::pair<std::string, IconOutcome>>> icons;
    icons.reserve(projects.size());
    for (const auto& project : projects) {
        // The lambda holds a reference into projects, which outlives the threads: the futures are
        // collected below, and a future from std::async waits for its thread even when it is
        // destroyed early.
        icons.push_back(std::async(std::launch::async, [&project] { return fetch_project_cover(project); }));
    }
    std::map<std::string, IconOutcome> outcomes;
    for (auto& icon : icons) {
        auto [id, outcome] = icon.get();
        // Failures are left out of the map, and refresh_shader_covers reads a missing id as "do
        // not cache, try again".
        if (outcome.kind != IconOutcome::Kind::failed) outcomes.insert_or_assign(std::move(id), std::move(outcome));
    }
    return outcomes;
}

// Returns the packs that need a lookup, in listing order. Packs that already have a cover, folder
// packs and files that cannot be hashed are passed over.
std::vector<Pending> apply_cache(const fs::path& folder, const CoverCache& cache, std::vector<ShaderPack>& packs) {
    std::vector<Pending> pending;
    for (std::size_t i = 0; i < packs.size(); ++i) {
        if (packs[i].cover_png_base64) continue;
        const auto path = folder / packs[i].name;
        std::error_code error;
        if (!fs::is_regular_file(path, error)) continue;
        auto sha1 = shader_pack_sha1(path);
        if (!sha1) continue;
        if (const auto cached = cache.entries.find(*sha1); cached != cache.entries.end()) {
            // The cached value may be null, for a pack known to have no cover. The pack then stays
            // without one but is not added to pending, so no request is made for it again.
            packs[i].cover_png_base64 = cached->second;
        } else {
            pending.push_back({i, std::move(*sha1)});
        }
    }
    return pending;
}

}  // namespace covers_detail

fs::path shader_covers_path(const fs::path& game_dir) {
    return core::launcher_hidden_dir(game_dir) / "shader-covers.json";
}

CoverCache load_shader_covers(const fs::path& game_dir) {
    const auto bytes = core::read_file_bytes(shader_covers_path(game_dir));
    if (!bytes) return {};
    auto cache = json::read_text<CoverCache>(*bytes);
    return cache ? std::move(*cache) : CoverCache{};
}

// The text goes to a temporary file beside the target, and the rename puts it in place in one
// step. A failure before that returns early and leaves the old cache untouched. An error from
// create_directories needs no check, since the open then fails.
void save_shader_covers(const fs::path& game_dir, const CoverCache& cache) {
    const std::lock_guard lock(covers_detail::save_mutex());
    const auto target = shader_covers_path(game_dir);
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    const auto text = json::write_record_compact(cache);
    const auto temporary = target.parent_path() / "shader-covers.json.tmp";
    platform::UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd) return;
    std::string_view rest = text;
    while (!rest.empty()) {
        // One write may take just part of the text, so the loop goes on with what is left.
        const ssize_t n = ::write(fd.get(), rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    // Closing can report a write error that came late, so it has to succeed before the rename.
    if (fd.close() != 0) return;
    fs::rename(temporary, target, error);
}

std::optional<std::string> shader_pack_sha1(const fs::path& file) {
    platform::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) return std::nullopt;
    auto digest = core::Digest::create("sha1");
    if (!digest) return std::nullopt;
    // Hashing block by block keeps memory use the same however large the pack is.
    std::string block(64 * 1024, '\0');
    for (;;) {
        const ssize_t n = ::read(fd.get(), block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        digest->update(std::string_view(block.data(), static_cast<std::size_t>(n)));
    }
    return digest->finish_hex();
}

std::pair<std::string, IconOutcome> fetch_project_cover(const ProjectHit& project) {
    // A project without an icon is a final answer, not a failure, so it is cached as having no
    // cover.
    if (!project.icon_url) return {project.id, {.kind = IconOutcome::Kind::none}};
    return {project.id, covers_detail::icon_outcome(*project.icon_url)};
}

void refresh_shader_covers(const fs::path& game_dir, std::vector<ShaderPack>& packs) {
    auto cache = load_shader_covers(game_dir);
    const auto pending = covers_detail::apply_cache(shader_folder(game_dir), cache, packs);
    if (pending.empty()) return;

    const auto versions = covers_detail::lookup_versions(pending);
    if (!versions) return;
    // Runs parallel to pending: entry i belongs to pending[i], and is empty when Modrinth knows no
    // version with that hash. Each pending pack therefore needs an entry here, found or not.
    std::vector<std::optional<std::string>> project_of;
    std::vector<std::string> ids;
    for (const auto& lookup : pending) {
        const auto hit = versions->find(lookup.sha1);
        project_of.push_back(hit == versions->end() ? std::nullopt : std::optional(hit->second.project_id));
        if (project_of.back()) ids.push_back(*project_of.back());
    }
    // Two packs may be versions of one project. Sorting puts equal ids side by side, which
    // std::unique needs to drop the repeats.
    std::ranges::sort(ids);
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

    std::map<std::string, IconOutcome> outcomes;
    // With no project known there is nothing to request, but the loop below still has to record
    // the unknown packs as having no cover.
    if (!ids.empty()) {
        const auto projects = covers_detail::lookup_projects(ids);
        if (!projects) return;
        outcomes = covers_detail::fetch_icons(*projects);
    }

    bool changed = false;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        std::optional<std::string> cover;
        if (project_of[i]) {
            const auto outcome = outcomes.find(*project_of[i]);
            // Skipped without touching the cache: the icon failed, or the project was not in the
            // answer. Of three packs, one with an icon, one unknown to Modrinth and one whose icon
            // timed out, the first two are cached, as a cover and as null, and the third is looked
            // up again next time.
            if (outcome == outcomes.end()) continue;
            if (outcome->second.kind == IconOutcome::Kind::cover) cover = outcome->second.cover;
        }
        // Copied into the pack before the next line moves it into the cache; the other way round
        // the pack would get a moved-from text.
        packs[pending[i].position].cover_png_base64 = cover;
        cache.entries.insert_or_assign(pending[i].sha1, std::move(cover));
        changed = true;
    }
    if (changed) save_shader_covers(game_dir, cache);
}

Result<ShaderPackList> list_shader_packs_with_covers(const fs::path& game_dir) {
    auto list = list_shader_packs_in(game_dir);
    if (!list) return list;
    refresh_shader_covers(game_dir, list->shaders);
    return list;
}

}  // namespace ruvo::shaders

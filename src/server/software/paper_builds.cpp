/*
 * Turns the list of Paper builds for a Minecraft version into one build to install and its checked
 * JAR. A caller fetches the list, picks a build from it and passes that build's JSON to the JAR
 * download; the steps hand on plain values and share no state. Entries of an unexpected shape
 * count as not matching, or yield null, so a malformed list ends in a plain error text. The
 * channel query runs the same fetch for the version in the saved server configuration.
 */
#include "server/software/paper_builds.hpp"

#include <optional>

#include <fmt/format.h>

#include "core/digest.hpp"
#include "core/http/clients.hpp"
#include "core/http/endpoints.hpp"
#include "core/http/provider_client.hpp"
#include "core/http/provider_hosts.hpp"
#include "server/config/server_config.hpp"
#include "server/state/local_server_dir.hpp"

namespace ruvo::server::software {

namespace {

using Json = nlohmann::ordered_json;

bool has_channel(const Json& build, std::string_view channel) {
    if (!build.is_object()) return false;
    const auto found = build.find("channel");
    return found != build.end() && found->is_string() && found->get_ref<const std::string&>() == channel;
}

// Negative, fractional or missing ids, and ids of another type, all count as 0.
std::uint64_t build_key(const Json& build) {
    const auto found = build.find("id");
    if (found == build.end() || !found->is_number_unsigned()) return 0;
    return found->get<std::uint64_t>();
}

// Returns an index, empty when no entry has the channel. Ids 7, 9, 9 choose index 2, because >=
// lets a later equal id replace the earlier one. Entries without a usable id have key 0 and lose
// to one with a greater id.
std::optional<std::size_t> newest_of_channel(const PaperBuilds& builds, std::string_view channel) {
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < builds.size(); ++i) {
        if (!has_channel(builds[i], channel)) continue;
        if (!chosen || build_key(builds[i]) >= build_key(builds[*chosen])) chosen = i;
    }
    return chosen;
}

const Json* member_object(const Json& parent, const char* name) {
    if (!parent.is_object()) return nullptr;
    const auto found = parent.find(name);
    return found != parent.end() && found->is_object() ? &*found : nullptr;
}

// Accepts null so that lookups can be chained without a test at each step. The returned pointer
// leads into the build's own JSON, so it holds only while that build lives unchanged.
const std::string* member_text(const Json* parent, const char* name) {
    if (parent == nullptr) return nullptr;
    const auto found = parent->find(name);
    return found != parent->end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

// downloads → "server:default"
const Json* server_download(const Json& build) {
    const auto* downloads = member_object(build, "downloads");
    return downloads == nullptr ? nullptr : member_object(*downloads, "server:default");
}

}  // namespace

Result<PaperBuilds> fetch_paper_builds(const core::http::HttpClient& client, std::string_view minecraft_version) {
    const auto address =
        fmt::format("{}/v3/projects/paper/versions/{}/builds", core::http::endpoints().paper_api, minecraft_version);
    return core::http::fetch_provider_json_array(client, address, core::http::paper_api_hosts());
}

PaperChannels paper_channels(const PaperBuilds& builds) {
    PaperChannels channels;
    for (const auto& build : builds) {
        channels.stable = channels.stable || has_channel(build, "STABLE");
        channels.beta = channels.beta || has_channel(build, "BETA");
    }
    return channels;
}

Result<nlohmann::ordered_json> choose_paper_build(const PaperBuilds& builds, bool allow_beta) {
    auto chosen = newest_of_channel(builds, "STABLE");
    // Beta is looked at only when no stable build was found, so a beta with a greater id does not
    // displace a stable one.
    if (!chosen && allow_beta) chosen = newest_of_channel(builds, "BETA");
    if (!chosen) return fail(std::string(no_paper_build_text));
    return builds[*chosen];
}

Result<std::string> fetch_paper_jar(const core::http::HttpClient& client, const nlohmann::ordered_json& build) {
    const auto* download = server_download(build);
    const auto* url = member_text(download, "url");
    if (url == nullptr) return fail(std::string(missing_paper_download_text));
    auto bytes = core::http::provider_get(client, *url, core::http::paper_file_hosts(), paper_jar_limit);
    if (!bytes) return bytes;
    // The checksum is looked up after the transfer, so a build without one fails here and the
    // downloaded bytes are dropped.
    const auto* sha256 = download == nullptr ? nullptr : member_text(member_object(*download, "checksums"), "sha256");
    if (sha256 == nullptr) return fail(std::string(missing_paper_checksum_text));
    if (auto verified = core::verify_download_checksum(*bytes, "sha256", *sha256); !verified)
        return fail(std::move(verified.error()));
    return bytes;
}

Result<PaperChannels> local_server_paper_channels(core::AppHandle& app) {
    auto dir = local_server_dir(app);
    if (!dir) return fail(std::move(dir.error()));
    auto config = load_server_config(*dir);
    if (!config) return fail(std::move(config.error()));
    auto client = core::http::download_http_client();
    if (!client) return fail(std::move(client.error()));
    auto builds = fetch_paper_builds(*client, config->version);
    if (!builds) return fail(std::move(builds.error()));
    return paper_channels(*builds);
}

}  // namespace ruvo::server::software

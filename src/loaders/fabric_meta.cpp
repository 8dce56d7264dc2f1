/*
 * Builds the two addresses of the Fabric metadata service and turns its JSON answers into a yes or
 * no, a version text or a profile. The three requests take the same path: build the address, send
 * it through the shared get, then rule out a failed transfer, a failing HTTP status and unreadable
 * JSON, in that order. Nothing is kept between calls, so the loader list is requested anew each
 * time it is needed. The version that resolving returns fits as the loader version of the profile
 * request.
 */
#include "loaders/fabric_meta.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "core/http/endpoints.hpp"
#include "core/http/status.hpp"
#include "core/text/percent.hpp"

namespace ruvo::loaders {

namespace fabric_meta_detail {

using LoaderList = std::vector<LoaderListEntry>;

// Blocks until the transfer ends. An HTTP error status still arrives as a response here, so
// callers check is_success themselves.
Result<core::http::Response> get(const core::http::HttpClient& client, std::string url, const launch::LaunchStop& stop) {
    core::http::TransferOptions options;
    options.cancel = stop.token();
    return client.send(core::http::Request{.url = std::move(url)}, options);
}

}  // namespace fabric_meta_detail

std::string fabric_loader_list_url(std::string_view minecraft_version) {
    // Only the version is encoded, not the whole address, so the slashes between the parts stay
    // separators. A space inside a version goes out as %20.
    return fmt::format("{}/v2/versions/loader/{}", core::http::endpoints().fabric_meta,
                       core::percent_encode(minecraft_version));
}

std::string fabric_profile_url(std::string_view minecraft_version, std::string_view loader_version) {
    // The list address already holds the encoded Minecraft version; encoding it again would turn
    // its % signs into %25. For 1.20.1 and 0.15.0 the address ends in
    // /loader/1.20.1/0.15.0/profile/json.
    return fmt::format("{}/{}/profile/json", fabric_loader_list_url(minecraft_version),
                       core::percent_encode(loader_version));
}

bool fetch_fabric_loader_versions(const core::http::HttpClient& client, std::string_view minecraft_version,
                                  const launch::LaunchStop& stop) {
    const auto response = fabric_meta_detail::get(client, fabric_loader_list_url(minecraft_version), stop);
    // A failed transfer has no response to look into, so it must be ruled out before the status is
    // read.
    if (!response || !response->is_success()) return false;
    const auto list = json::read_text<fabric_meta_detail::LoaderList>(response->body);
    return list && !list->empty();
}

Result<std::string> resolve_fabric_loader_version(const core::http::HttpClient& client,
                                                  std::string_view minecraft_version,
                                                  const launch::LaunchStop& stop) {
    const auto response = fabric_meta_detail::get(client, fabric_loader_list_url(minecraft_version), stop);
    if (!response) return fail(fmt::format("Fabric servers are unreachable: {}", response.error()));
    if (!response->is_success()) {
        return fail(fmt::format("Fabric Meta antwortete mit HTTP {} für Minecraft {}",
                                core::http::status_text_or_unknown(response->status), minecraft_version));
    }
    auto list = json::read_text<fabric_meta_detail::LoaderList>(response->body);
    if (!list) return fail(fmt::format("Invalid response from the Fabric servers: {}", list.error()));
    if (list->empty()) {
        return fail(fmt::format("No Fabric Loader is available for Minecraft {} (version too old or too new).",
                                minecraft_version));
    }
    // The service's order decides among several stable entries: with 0.16.1 unstable, then 0.16.0
    // and 0.15.9 stable, the answer is 0.16.0. Taking front() when none is stable relies on the
    // empty check above.
    const auto stable = std::ranges::find_if(*list, [](const LoaderListEntry& entry) { return entry.loader.stable; });
    return (stable != list->end() ? *stable : list->front()).loader.version;
}

Result<FabricProfile> fetch_fabric_profile(const core::http::HttpClient& client, std::string_view minecraft_version,
                                           std::string_view loader_version, const launch::LaunchStop& stop) {
    const auto response = fabric_meta_detail::get(client, fabric_profile_url(minecraft_version, loader_version), stop);
    if (!response) return fail(fmt::format("Fabric profile is unreachable: {}", response.error()));
    if (!response->is_success()) {
        return fail(fmt::format("Fabric profile request failed (HTTP {}).",
                                core::http::status_text_or_unknown(response->status)));
    }
    auto profile = json::read_text<FabricProfile>(response->body);
    if (!profile) return fail(fmt::format("Invalid Fabric profile: {}", profile.error()));
    return profile;
}

}  // namespace ruvo::loaders

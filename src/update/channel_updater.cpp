/*
 * Looks for a newer release on one channel and downloads it, handing out its bytes only after the
 * signature check. build settles the endpoint, key, running version and target once; check and
 * download_verified are const and only read them. A Release from check carries the address and
 * signature that download_verified needs. Both requests go through the shared HTTP client with the
 * updater's own User-Agent.
 */
#include "update/channel_updater.hpp"

#include <fmt/format.h>

#include "core/base64.hpp"
#include "core/http/clients.hpp"
#include "core/http/status.hpp"
#include "core/product.hpp"
#include "update/channel.hpp"

namespace ruvo::update {
namespace {

// The whole file is held in memory while its signature is checked.
constexpr std::uint64_t max_release_bytes = 1ull << 30;

Result<core::http::Response> get(std::string url, std::string accept, std::optional<std::uint64_t> max_bytes = {}) {
    core::http::Request request{.url = std::move(url)};
    request.headers.set("Accept", std::move(accept));
    request.headers.set("User-Agent", updater_user_agent());
    return core::http::shared_http_client().send(request, {.max_bytes = max_bytes});
}

// The setting is the key's text wrapped in base64, so it is unwrapped first and then parsed as a
// minisign key.
Result<MinisignPublicKey> configured_key(std::string_view base64) {
    auto text = core::decode_base64(base64);
    if (!text) return fail("The updater's public key is not valid base64.");
    return parse_minisign_public_key(*text);
}

// The signature is wrapped the same way. It is checked against the file's bytes exactly as
// received, so nothing may alter them beforehand.
Result<void> check_signature(const MinisignPublicKey& key, std::string_view base64, std::string_view bytes) {
    auto text = core::decode_base64(base64);
    if (!text) return fail("The release's signature is not valid base64.");
    auto signature = parse_minisign_signature(*text);
    if (!signature) return fail(signature.error());
    return verify_minisign(key, *signature, bytes);
}

}  // namespace

std::string updater_user_agent() {
    return fmt::format("{}-updater/{}", core::product_name, core::product_version);
}

// Bad settings are reported here instead of at the first check. The constructor is private, so an
// updater made from settings holds a parsed key and version.
Result<ChannelUpdater> ChannelUpdater::build(bool beta, const UpdaterSettings& settings) {
    auto endpoint = channel_endpoint(beta);
    if (!endpoint) return fail(endpoint.error());
    auto key = configured_key(settings.public_key);
    if (!key) return fail(key.error());
    auto current = parse_semver(settings.current_version);
    if (!current) return fail(current.error());
    return ChannelUpdater(std::move(*endpoint), *key, std::move(*current), settings.target);
}

// An error means the check itself failed; a success holding none means there is nothing to
// install.
Result<std::optional<Release>> ChannelUpdater::check() const {
    auto notice = read_channel_answer<ReleaseNotice>(get(endpoint_, "application/json"), "Update check failed");
    if (!notice) return fail(notice.error());
    if (!*notice) return std::nullopt;
    const auto& release = **notice;
    auto offered = parse_semver(release.version);
    if (!offered) return fail(offered.error());
    // Equal counts as not newer: with 1.2.0 running, offers of 1.2.0, 1.1.9 and 1.2.0-beta.1 all
    // give none. This comes before the search for a build, so a release without one for this
    // target is an error only when it is newer.
    if (compare_precedence(*offered, current_) <= 0) return std::nullopt;
    auto build = build_for_target(release, target_);
    if (!build) return fail(build.error());
    return Release{release.version, release.notes, std::move(*build)};
}

Result<std::string> ChannelUpdater::download_verified(const Release& release) const {
    auto response = get(release.build.url, "application/octet-stream", max_release_bytes);
    if (!response) return fail(response.error());
    // Tested before the signature, so an error page is reported by its status and not as a refused
    // update.
    if (!response->is_success()) {
        return fail(fmt::format("Download request failed with status: {}", core::http::status_text(response->status)));
    }
    if (auto valid = check_signature(key_, release.build.signature, response->body); !valid) {
        return fail(fmt::format("The downloaded update was refused: {}", valid.error()));
    }
    // Reached only once the signature holds. The body is moved out, which spares a second copy of
    // a file that may be large.
    return std::move(response->body);
}

}  // namespace ruvo::update

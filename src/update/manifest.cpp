/*
 * Resolves the channel's address, then lets read_channel_answer turn the GET's result into a
 * manifest, none or an error that opens with the given text.
 */
#include "update/manifest.hpp"

#include "core/http/clients.hpp"
#include "update/channel.hpp"

namespace ruvo::update {

Result<std::optional<UpdateManifest>> fetch_update_manifest(bool beta) {
    const auto url = channel_endpoint(beta);
    if (!url) return fail(url.error());
    return read_channel_answer<UpdateManifest>(core::http::shared_http_client().get(*url),
                                               "Update manifest request failed");
}

}  // namespace ruvo::update

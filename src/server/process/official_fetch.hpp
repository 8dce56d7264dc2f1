#pragma once
// The installer's own HTTP client and the bounded fetch of the official service's documents.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/http/client.hpp"
#include "core/result.hpp"
#include "server/process/official_records.hpp"
#include "versions/records/version.hpp"

namespace ruvo::server {

inline constexpr std::uint64_t official_metadata_limit = 4194304;

// No redirects (a redirect answer is the answer), 10 s to connect, 180 s per whole request,
// and no User-Agent of its own.
Result<core::http::HttpClient> official_http_client();

// The version manifest and one version's metadata, each read whole up to 4 MiB.
Result<versions::Manifest> fetch_official_manifest(const core::http::HttpClient& client, std::string_view address);
Result<OfficialMetadata> fetch_official_metadata(const core::http::HttpClient& client, std::string_view address);

}  // namespace ruvo::server

#pragma once
// Loading the published version metadata: the manifest (fetched anew every time), one version
// record (kept in "versions/{id}/{id}.json" under the app data folder and reused while its
// SHA-1 matches the manifest's), and a record resolved over its chain of base versions.
//
// The coroutines take the application handle by reference: await them where they are called.

#include <functional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/app_handle.hpp"
#include "core/http/client.hpp"
#include "core/result.hpp"
#include "launch/basics/preparation.hpp"
#include "versions/records/version.hpp"

namespace ruvo::versions {

// Up to 3 attempts of 30 s each, 400 ms and 800 ms apart (timers, no thread held). Not tied to
// a launch's cancellation beyond the await itself.
boost::asio::awaitable<Result<VersionManifest>> load_version_manifest(core::http::HttpClient client);

// The same request and attempts, the body handed to `accept` on the download thread (a refusal
// fails the attempt as an unreadable manifest does): for a caller that reads the bytes its own way.
using ManifestAccept = std::function<Result<void>(std::string_view body)>;
boost::asio::awaitable<Result<void>> load_version_manifest_bytes(core::http::HttpClient client, ManifestAccept accept);

// The text of the version record `version_id` as the manifest lists it, downloaded only when the
// stored copy is missing or no longer matches. One manifest request per call.
boost::asio::awaitable<Result<std::string>> fetch_version_json(core::http::HttpClient client,
                                                               const core::AppHandle& app, std::string version_id,
                                                               launch::LaunchStop stop = {});

// `details` with every base version of its chain merged in, deepest first; inheritsFrom absent.
// A chain that comes back to an id already in it fails.
boost::asio::awaitable<Result<VersionDetails>> load_version_details(core::http::HttpClient client,
                                                                    const core::AppHandle& app,
                                                                    VersionDetails details,
                                                                    launch::LaunchStop stop = {});

// The child's fields over the parent's, and the libraries of both by identity: a later library
// replaces an earlier one of the same identity in its place only when its version is greater.
VersionDetails merge_version_details(VersionDetails parent, VersionDetails child);

}  // namespace ruvo::versions

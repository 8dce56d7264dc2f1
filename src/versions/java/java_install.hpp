#pragma once
// The Java stage of a launch: the runtime the version needs, found on this machine or
// installed from Adoptium into <app data>/runtime/java-<major> (staged in
// ".java-<major>.installing" and activated by one rename), with a fallback to a compatible
// installed Java under Auto when the download or unpacking fails.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/app_handle.hpp"
#include "core/http/client.hpp"
#include "core/result.hpp"
#include "launch/basics/preparation.hpp"
#include "settings/settings.hpp"
#include "versions/java/java_search.hpp"

namespace ruvo::versions {

// What the Adoptium assets reply offers: binary.package of its first element.
struct AdoptiumPackage {
    std::string link;
    std::string name;  // a safe file name; "jre21.zip" when the reply has none usable
    std::uint64_t size = 0;
    std::optional<std::string> sha256;  // binary.package.checksum
};

// "{adoptium_api}/v3/assets/latest/{major}/hotspot?os=linux&architecture=x64&image_type=jre".
std::string adoptium_assets_url(std::uint32_t major);

// Reads the reply body; the failure texts of an unusable reply.
Result<AdoptiumPackage> read_adoptium_package(std::string_view body);

// Logs the "Java Search" block into `log` (through push_launch_log) and sends the install's
// progress. Awaited where called: `app` and `log` must outlive the await.
boost::asio::awaitable<Result<JavaCandidate>> ensure_java_runtime(
    core::AppHandle& app, std::vector<std::string>& log, core::http::HttpClient client, settings::Settings settings,
    std::uint32_t required_major, launch::LaunchStop stop = {},
    JavaSearchOptions search = this_system_java_search());

}  // namespace ruvo::versions

#pragma once
// The Java report of the settings screen: for one version, the Java it requires, the Java a
// launch would use now and where it comes from, the newest Java on the machine, and what the
// settings say. It only looks: nothing is installed or changed.

#include <cstdint>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/app_handle.hpp"
#include "core/http/client.hpp"
#include "core/json/schema.hpp"
#include "core/result.hpp"
#include "settings/settings.hpp"
#include "versions/java/java_search.hpp"
#include "versions/records/version.hpp"

namespace ruvo::versions {

struct JavaRuntimeInfo {
    std::optional<std::string> detected_path;
    std::optional<std::uint32_t> detected_version;
    std::optional<std::string> settings_executable;  // as stored, not trimmed
    std::optional<std::uint32_t> settings_major_override;
    std::optional<std::string> launch_path;
    std::optional<std::uint32_t> launch_version;
    std::optional<std::string> launch_source;
    std::uint32_t target_major = 0;
    std::uint32_t required_java = 0;
    bool operator==(const JavaRuntimeInfo&) const = default;
};

constexpr auto json_fields(json::For<JavaRuntimeInfo>) {
    using I = JavaRuntimeInfo;
    return json::record<I>("JavaRuntimeInfo", json::field("detected_path", &I::detected_path),
                           json::field("detected_version", &I::detected_version),
                           json::field("settings_executable", &I::settings_executable),
                           json::field("settings_major_override", &I::settings_major_override),
                           json::field("launch_path", &I::launch_path),
                           json::field("launch_version", &I::launch_version),
                           json::field("launch_source", &I::launch_source),
                           json::field("target_major", &I::target_major),
                           json::field("required_java", &I::required_java));
}

// The compact JSON object, keys in the order above, absent values as null.
std::string serialize_java_runtime_info(const JavaRuntimeInfo& info);

// The version record with its bases merged in, fetched through version loading.
boost::asio::awaitable<Result<VersionDetails>> fetch_version_details(const core::AppHandle& app,
                                                                     core::http::HttpClient client,
                                                                     std::string version_id);

// Never fails. The version: `version_id` when given, else the settings' selected version, else
// "1.21"; the settings: `settings_override` when given, else the stored ones.
boost::asio::awaitable<JavaRuntimeInfo> java_runtime_info(core::AppHandle& app, std::optional<std::string> version_id,
                                                          std::optional<settings::Settings> settings_override,
                                                          JavaSearchOptions search = this_system_java_search());

// Body of `get_java_runtime_info`.
boost::asio::awaitable<JavaRuntimeInfo> get_java_runtime_info(core::AppHandle& app,
                                                              std::optional<std::string> version_id,
                                                              std::optional<settings::Settings> settings_override);

}  // namespace ruvo::versions

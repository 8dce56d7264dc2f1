#pragma once
// What the settings screen shows beside the player's own JVM arguments for a version: the
// version's arguments as a launch would build them, the Java it needs, and the player's text.
// Reads and downloads what it needs; starts nothing and changes no setting.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/app_handle.hpp"
#include "core/http/client.hpp"
#include "core/json/schema.hpp"
#include "core/result.hpp"
#include "settings/settings.hpp"
#include "versions/records/version.hpp"

namespace ruvo::launch {

struct JvmArgsPreview {
    std::string version_id;
    std::uint32_t required_java = 0;
    std::vector<std::string> default_jvm_args;
    std::optional<std::string> custom_override;  // null when the player set none
    bool operator==(const JvmArgsPreview&) const = default;
};

constexpr auto json_fields(json::For<JvmArgsPreview>) {
    using P = JvmArgsPreview;
    return json::record<P>("JvmArgsPreview", json::field("version_id", &P::version_id),
                           json::field("required_java", &P::required_java),
                           json::field("default_jvm_args", &P::default_jvm_args),
                           json::field("custom_override", &P::custom_override));
}

// The preview of a merged record. Only the natives folder (<app data>/natives/<id>) and an
// empty class path are filled in; every other placeholder stays as written. No flag limits,
// memory options or mods-folder option: those belong to a launch.
JvmArgsPreview build_jvm_args_preview(const versions::VersionDetails& merged, const std::string& version_id,
                                      const settings::Settings& settings, const std::filesystem::path& app_data);

// The record fetched and merged through version loading with `client`; its errors unchanged.
boost::asio::awaitable<Result<JvmArgsPreview>> jvm_args_preview(core::AppHandle& app, core::http::HttpClient client,
                                                                std::string version_id);

// Body of `get_version_jvm_args_preview`, through the shared client.
boost::asio::awaitable<Result<JvmArgsPreview>> get_version_jvm_args_preview(core::AppHandle& app,
                                                                            std::string version_id);

}  // namespace ruvo::launch

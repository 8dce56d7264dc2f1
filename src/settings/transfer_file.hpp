#pragma once
// ruvoui-transpher.json: what the in-game interface mod needs from the launcher (the bridge for
// world imports, the background video, the language, two notification switches). Rewritten from
// the settings on every load and save; the launcher never reads it back.

#include <optional>
#include <string>

#include "core/app_handle.hpp"
#include "core/json/json.hpp"
#include "core/result.hpp"
#include "hosting/bridge_endpoint.hpp"
#include "settings/settings.hpp"

namespace ruvo::settings {

struct RuvoUiTransfer {
    std::optional<hosting::BridgeEndpoint> server_world_import;  // always set by the launcher
    std::optional<std::string> background_video_path;
    std::string language;  // "en" or "de"
    bool notify_friend_online = true;
    bool notify_friend_activity = true;
    bool operator==(const RuvoUiTransfer&) const = default;
};

// Every key is always written, null where there is no value.
constexpr auto json_fields(json::For<RuvoUiTransfer>) {
    using json::field;
    using T = RuvoUiTransfer;
    return json::record<T>("RuvoUiTransfer", field("server_world_import", &T::server_world_import),
                           field("background_video_path", &T::background_video_path),
                           field("language", &T::language).or_value(default_ruvoui_language),
                           field("notify_friend_online", &T::notify_friend_online).or_value(true),
                           field("notify_friend_activity", &T::notify_friend_activity).or_value(true));
}

// "en" when the setting, trimmed and lower-cased, is "en"; "de" otherwise.
std::string ruvoui_language(std::string_view setting);

RuvoUiTransfer build_ruvoui_transfer_record(const core::AppHandle& app, const Settings& settings);

// Two-space indent, no final line break.
std::string transfer_file_text(const RuvoUiTransfer& transfer);

// Writes the file into the launcher data folder through write_file_atomic, readable by the user
// alone since it carries the bridge token. Bytes equal to the file's are not written again.
Result<void> write_ruvoui_transfer_file(const core::AppHandle& app, const Settings& settings);

}  // namespace ruvo::settings

#pragma once
// The launcher's one record of user preferences, 40 keys in a fixed order. Two defaults exist:
// the record default (default_settings, when there is no usable document at all) and the value
// a reader gives a key missing from a document; five keys differ between them.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/json/json.hpp"
#include "core/result.hpp"
#include "settings/slideshow.hpp"

namespace ruvo::settings {

inline constexpr std::string_view default_app_icon = "blue";
inline constexpr std::string_view default_background_mode = "reactive";
inline constexpr std::string_view default_ruvoui_language = "de";

// Member initialisers are the record default, except ram_gb, which default_settings() takes
// from the machine's memory.
struct Settings {
    std::string glass_style = "frosted";
    std::string solid_color = "#1d1f23";
    bool solid_follow_accent = false;
    std::uint32_t ram_gb = 0;
    std::optional<std::string> selected_version;
    bool minimize_on_launch = false;
    bool open_after_close = false;
    bool windows_autostart = false;
    std::string app_icon{default_app_icon};
    bool background_video_enabled = false;
    std::string background_mode{default_background_mode};
    std::optional<std::string> background_custom_path;
    std::optional<std::string> background_custom_type;
    std::optional<std::string> background_color;
    std::optional<std::string> background_custom_accent;
    std::int32_t background_accent_shift = 0;
    std::optional<std::string> background_accent_override;
    std::optional<std::string> background_default_video;
    std::optional<std::string> background_default_accent;
    std::optional<std::string> background_reactive_id = "particle-text";
    std::optional<std::string> background_reactive_text = "RUVO";
    std::map<std::string, nlohmann::ordered_json> background_reactive_options;
    std::uint32_t background_preset_revision = 1;
    bool background_slideshow_enabled = true;
    SlideshowGroups background_slideshow_groups;
    bool unfocus_video_when_window_unfocused = false;
    bool receive_beta_updates = false;
    bool auto_update = true;
    bool hide_presence = false;
    bool discord_auto_friends = true;
    bool notify_friend_online = true;
    bool notify_friend_activity = true;
    std::optional<std::string> last_seen_app_version;
    bool use_ruvoui_when_compatible = true;
    bool prefer_dedicated_gpu = true;
    bool ruvoui_use_modrinth = false;
    std::optional<std::string> java_executable;
    std::optional<std::uint32_t> java_major_version;
    std::map<std::string, std::string> version_jvm_args;
    std::string ruvoui_language{default_ruvoui_language};
    bool operator==(const Settings&) const = default;
};

namespace detail {
inline bool no_jvm_args(const std::map<std::string, std::string>& args) { return args.empty(); }
}  // namespace detail

// The missing-key values; ram_gb has none.
constexpr auto json_fields(json::For<Settings>) {
    using json::field;
    using S = Settings;
    return json::record<S>(
        "Settings",
        field("glass_style", &S::glass_style).or_value("frosted"),
        field("solid_color", &S::solid_color).or_value("#1d1f23"),
        field("solid_follow_accent", &S::solid_follow_accent).or_value(false),
        field("ram_gb", &S::ram_gb),
        field("selected_version", &S::selected_version).omit_if_none(),
        field("minimize_on_launch", &S::minimize_on_launch).or_value(false),
        field("open_after_close", &S::open_after_close).or_value(false),
        field("windows_autostart", &S::windows_autostart).or_value(false),
        field("app_icon", &S::app_icon).or_value(default_app_icon),
        field("background_video_enabled", &S::background_video_enabled).or_value(true),
        field("background_mode", &S::background_mode).or_value(default_background_mode),
        field("background_custom_path", &S::background_custom_path).omit_if_none(),
        field("background_custom_type", &S::background_custom_type).omit_if_none(),
        field("background_color", &S::background_color).omit_if_none(),
        field("background_custom_accent", &S::background_custom_accent).omit_if_none(),
        field("background_accent_shift", &S::background_accent_shift).or_value(0),
        field("background_accent_override", &S::background_accent_override).omit_if_none(),
        field("background_default_video", &S::background_default_video).omit_if_none(),
        field("background_default_accent", &S::background_default_accent).omit_if_none(),
        field("background_reactive_id", &S::background_reactive_id).omit_if_none(),
        field("background_reactive_text", &S::background_reactive_text).omit_if_none(),
        field("background_reactive_options", &S::background_reactive_options).or_empty(),
        field("background_preset_revision", &S::background_preset_revision).or_value(0u),
        field("background_slideshow_enabled", &S::background_slideshow_enabled).or_value(true),
        field("background_slideshow_groups", &S::background_slideshow_groups)
            .or_call(default_slideshow_groups)
            .omit_if(settings_slideshow_groups_is_default),
        field("unfocus_video_when_window_unfocused", &S::unfocus_video_when_window_unfocused).or_value(false),
        field("receive_beta_updates", &S::receive_beta_updates).or_value(false),
        field("auto_update", &S::auto_update).or_value(true),
        field("hide_presence", &S::hide_presence).or_value(false),
        field("discord_auto_friends", &S::discord_auto_friends).or_value(true),
        field("notify_friend_online", &S::notify_friend_online).or_value(true),
        field("notify_friend_activity", &S::notify_friend_activity).or_value(true),
        field("last_seen_app_version", &S::last_seen_app_version).omit_if_none(),
        field("use_ruvoui_when_compatible", &S::use_ruvoui_when_compatible).or_value(true),
        field("prefer_dedicated_gpu", &S::prefer_dedicated_gpu).or_value(true),
        field("ruvoui_use_modrinth", &S::ruvoui_use_modrinth).or_value(false),
        field("java_executable", &S::java_executable).omit_if_none(),
        field("java_major_version", &S::java_major_version).omit_if_none(),
        field("version_jvm_args", &S::version_jvm_args).or_empty().omit_if(detail::no_jvm_args),
        field("ruvoui_language", &S::ruvoui_language).or_value(default_ruvoui_language));
}

// The record default; ram_gb is the machine's recommended heap (the first call may wait for
// the memory probe).
Settings default_settings();

// A whole document: object or array form, a key given twice refused, faults with their line and
// column.
Result<Settings> read_settings(std::string_view text);
// An already parsed value (command arguments, crash-fix snapshots): the same rules, no positions.
Result<Settings> settings_from_json_value(const nlohmann::ordered_json& value);

// Compact, the answer of get_settings.
std::string serialize_settings(const Settings& settings);
// The same keys and omissions as a value.
nlohmann::ordered_json settings_to_json_value(const Settings& settings);
// Two-space indent, no final line break: the settings file.
std::string settings_file_text(const Settings& settings);

}  // namespace ruvo::settings

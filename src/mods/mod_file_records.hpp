#pragma once
// What the front end hands over to fill an install folder, and what the installation answers and
// reports on the way: the file specs, the result lists and the "mods:progress" payload.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/schema.hpp"

namespace ruvo::mods {

inline constexpr std::string_view mods_progress_event = "mods:progress";
inline constexpr std::string_view mods_log_event = "mods:log";

// One jar to have in the install folder.
struct ModFileSpec {
    std::string filename;
    std::string url;
    std::optional<std::string> sha1;  // hex digits, either case
};

constexpr auto json_fields(json::For<ModFileSpec>) {
    return json::record<ModFileSpec>("ModFileSpec", json::field("filename", &ModFileSpec::filename),
                                     json::field("url", &ModFileSpec::url), json::field("sha1", &ModFileSpec::sha1));
}

struct ModInstallResult {
    std::vector<std::string> installed;  // downloaded by this call, in list order
    std::vector<std::string> cached;     // already present and valid, in list order
    std::vector<std::string> removed;    // jars deleted, in listing order
    std::vector<std::string> failed;     // downloads that failed, in list order
};

constexpr auto json_fields(json::For<ModInstallResult>) {
    return json::record<ModInstallResult>("ModInstallResult", json::field("installed", &ModInstallResult::installed),
                                          json::field("cached", &ModInstallResult::cached),
                                          json::field("removed", &ModInstallResult::removed),
                                          json::field("failed", &ModInstallResult::failed));
}

// The payload of "mods:progress".
struct ModProgressPayload {
    std::string message;
    float progress = 0.0F;  // 0 to 1, written in its own shortest form
};

constexpr auto json_fields(json::For<ModProgressPayload>) {
    return json::record<ModProgressPayload>("ModProgressPayload",
                                            json::field("message", &ModProgressPayload::message),
                                            json::field("progress", &ModProgressPayload::progress));
}

// The in-game interface mod's jars: "ruvoui" at the start and ".jar" at the end, ASCII letters
// in any case ("RuvoUI-1.2.jar"; the shortest is "ruvoui.jar").
bool is_ruvoui_jar_name(std::string_view name);

}  // namespace ruvo::mods

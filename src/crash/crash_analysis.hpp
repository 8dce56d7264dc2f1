#pragma once
// The launcher's own diagnosis of a failed start or a crashed game, as the front end reads it:
// the analysis with its one suggested fix, and the two payloads that carry it, the
// "minecraft:crash" event and the rejection of a failed launch. Only written, never read.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/json.hpp"

namespace ruvo::crash {

inline constexpr std::string_view crash_event = "minecraft:crash";

struct IncreaseRam {
    bool operator==(const IncreaseRam&) const = default;
};
struct ClearNativesCache {
    bool operator==(const ClearNativesCache&) const = default;
};
struct ClearLaunchCaches {
    bool operator==(const ClearLaunchCaches&) const = default;
};
struct DisableMod {
    std::optional<std::string> slug_guess;  // left out of the JSON when there is no guess
    bool operator==(const DisableMod&) const = default;
};
struct AddMissingDependency {
    std::string mod_id;
    std::string dependency_id;
    bool operator==(const AddMissingDependency&) const = default;
};

// {"type": "...", fields...}
using CrashAction = std::variant<IncreaseRam, ClearNativesCache, ClearLaunchCaches, DisableMod, AddMissingDependency>;

struct CrashAnalysis {
    std::string title;
    std::string detail;
    std::vector<std::string> suggestions;
    std::optional<CrashAction> action;  // left out of the JSON when there is none
    bool operator==(const CrashAnalysis&) const = default;
};

// The payload of "minecraft:crash".
struct CrashEventPayload {
    std::string message;
    std::vector<std::string> logs;
    CrashAnalysis analysis;
    std::optional<std::string> version_id;  // null when the version cannot be told
    bool operator==(const CrashEventPayload&) const = default;
};

// The rejection value of a failed launch; its version is the one the launch was asked for.
struct LaunchFailurePayload {
    std::string message;
    std::vector<std::string> logs;
    CrashAnalysis analysis;
    std::string version_id;
    bool operator==(const LaunchFailurePayload&) const = default;
};

constexpr auto json_fields(json::For<IncreaseRam>) { return json::record<IncreaseRam>("IncreaseRam"); }
constexpr auto json_fields(json::For<ClearNativesCache>) { return json::record<ClearNativesCache>("ClearNativesCache"); }
constexpr auto json_fields(json::For<ClearLaunchCaches>) { return json::record<ClearLaunchCaches>("ClearLaunchCaches"); }
constexpr auto json_fields(json::For<DisableMod>) {
    return json::record<DisableMod>("DisableMod", json::field("slug_guess", &DisableMod::slug_guess).omit_if_none());
}
constexpr auto json_fields(json::For<AddMissingDependency>) {
    return json::record<AddMissingDependency>("AddMissingDependency",
                                              json::field("mod_id", &AddMissingDependency::mod_id),
                                              json::field("dependency_id", &AddMissingDependency::dependency_id));
}
constexpr auto json_fields(json::For<CrashAction>) {
    return json::tagged<CrashAction>("CrashAction", "type", json::alternative<IncreaseRam>("IncreaseRam"),
                                     json::alternative<ClearNativesCache>("ClearNativesCache"),
                                     json::alternative<ClearLaunchCaches>("ClearLaunchCaches"),
                                     json::alternative<DisableMod>("DisableMod"),
                                     json::alternative<AddMissingDependency>("AddMissingDependency"));
}
constexpr auto json_fields(json::For<CrashAnalysis>) {
    return json::record<CrashAnalysis>("CrashAnalysis", json::field("title", &CrashAnalysis::title),
                                       json::field("detail", &CrashAnalysis::detail),
                                       json::field("suggestions", &CrashAnalysis::suggestions),
                                       json::field("action", &CrashAnalysis::action).omit_if_none());
}
constexpr auto json_fields(json::For<CrashEventPayload>) {
    return json::record<CrashEventPayload>("CrashEventPayload", json::field("message", &CrashEventPayload::message),
                                           json::field("logs", &CrashEventPayload::logs),
                                           json::field("analysis", &CrashEventPayload::analysis),
                                           json::field("version_id", &CrashEventPayload::version_id));
}
constexpr auto json_fields(json::For<LaunchFailurePayload>) {
    return json::record<LaunchFailurePayload>("LaunchFailurePayload",
                                              json::field("message", &LaunchFailurePayload::message),
                                              json::field("logs", &LaunchFailurePayload::logs),
                                              json::field("analysis", &LaunchFailurePayload::analysis),
                                              json::field("version_id", &LaunchFailurePayload::version_id));
}

// Compact JSON text for "minecraft:crash", keys in declared order.
std::string write_crash_event_payload(const CrashEventPayload& payload);

// The rejection value as a JSON tree: every object's keys in ascending byte order.
nlohmann::json launch_failure_payload_tree(const LaunchFailurePayload& payload);

}  // namespace ruvo::crash

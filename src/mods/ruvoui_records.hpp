#pragma once
// The in-game interface mod's records: the front end's request, what was installed (kept in the
// app data folder's store and in a marker beside the jar), the command's answer and the progress
// event. Every field is written, absent ones as null; files are pretty, answers compact.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/json.hpp"
#include "core/result.hpp"

namespace ruvo::mods {

// The jar the front end wants in a mods folder.
struct RuvoUiExternalSpec {
    std::string version;
    std::string filename;
    std::string url;
    std::string minecraft;
    std::optional<std::string> last_updated;  // RFC 3339
    std::optional<std::uint64_t> size;        // 0 counts as no size
    std::optional<std::string> sha256;        // hex, as given
    std::optional<std::string> loader;        // "fabric", "forge", "neoforge"

    // The size when one above 0 is given.
    std::optional<std::uint64_t> known_size() const {
        if (size && *size > 0) return size;
        return std::nullopt;
    }
};

constexpr auto json_fields(json::For<RuvoUiExternalSpec>) {
    using S = RuvoUiExternalSpec;
    // The array form reads by this order, not the struct's.
    return json::record<S>("RuvoUiExternalSpec", json::field("version", &S::version),
                           json::field("last_updated", &S::last_updated), json::field("filename", &S::filename),
                           json::field("url", &S::url), json::field("size", &S::size),
                           json::field("sha256", &S::sha256), json::field("minecraft", &S::minecraft),
                           json::field("loader", &S::loader));
}

// One install, per state key.
struct RuvoUiInstallState {
    std::string version;
    std::optional<std::string> last_updated;
    std::optional<std::string> uploaded_at;
    std::optional<std::string> downloaded_at;
    std::string filename;
    std::string minecraft;  // the state key
    std::string source;
    std::optional<std::string> sha256;  // the request's text, not normalised

    bool operator==(const RuvoUiInstallState&) const = default;
};

constexpr auto json_fields(json::For<RuvoUiInstallState>) {
    using S = RuvoUiInstallState;
    return json::record<S>("RuvoUiInstallState", json::field("version", &S::version),
                           json::field("last_updated", &S::last_updated), json::field("uploaded_at", &S::uploaded_at),
                           json::field("downloaded_at", &S::downloaded_at), json::field("filename", &S::filename),
                           json::field("minecraft", &S::minecraft).or_empty(), json::field("source", &S::source),
                           json::field("sha256", &S::sha256))
        .object_only();
}

// "ruvoui-external-state.json": one record per state key.
struct RuvoUiExternalAppStore {
    std::map<std::string, RuvoUiInstallState> by_minecraft;
};

constexpr auto json_fields(json::For<RuvoUiExternalAppStore>) {
    using S = RuvoUiExternalAppStore;
    return json::record<S>("RuvoUiExternalAppStore", json::field("by_minecraft", &S::by_minecraft).or_empty())
        .object_only();
}

enum class RuvoUiStatus { up_to_date, installed, failed };

constexpr auto json_variants(json::For<RuvoUiStatus>) {
    return json::variants<RuvoUiStatus>(
        {{"up_to_date", RuvoUiStatus::up_to_date},
         {"installed", RuvoUiStatus::installed},
         {"failed", RuvoUiStatus::failed}});
}

// The answer of `ensure_ruvoui_external`.
struct RuvoUiEnsureResult {
    RuvoUiStatus status = RuvoUiStatus::failed;
    std::optional<std::string> filename;
    std::optional<std::string> version;
    std::optional<std::string> error;
    std::optional<std::string> last_updated;
    std::optional<std::string> downloaded_at;
};

constexpr auto json_fields(json::For<RuvoUiEnsureResult>) {
    using S = RuvoUiEnsureResult;
    return json::record<S>("RuvoUiEnsureResult", json::field("status", &S::status),
                           json::field("filename", &S::filename), json::field("version", &S::version),
                           json::field("error", &S::error), json::field("last_updated", &S::last_updated),
                           json::field("downloaded_at", &S::downloaded_at));
}

enum class RuvoUiPhase { download, verify, done };

constexpr auto json_variants(json::For<RuvoUiPhase>) {
    return json::variants<RuvoUiPhase>(
        {{"download", RuvoUiPhase::download}, {"verify", RuvoUiPhase::verify}, {"done", RuvoUiPhase::done}});
}

// The payload of "ruvoui:progress".
struct RuvoUiProgressPayload {
    RuvoUiPhase phase = RuvoUiPhase::download;
    std::string filename;
    std::optional<std::string> version;
    std::uint64_t downloaded = 0;
    std::optional<std::uint64_t> total;
    float progress = 0.0F;  // written in its shortest form (0.85)
};

constexpr auto json_fields(json::For<RuvoUiProgressPayload>) {
    using S = RuvoUiProgressPayload;
    return json::record<S>("RuvoUiProgressPayload", json::field("phase", &S::phase),
                           json::field("filename", &S::filename), json::field("version", &S::version),
                           json::field("downloaded", &S::downloaded), json::field("total", &S::total),
                           json::field("progress", &S::progress));
}

// The payload of "mods:progress".
struct RuvoUiModsProgress {
    std::string message;
    float progress = 0.0F;
};

constexpr auto json_fields(json::For<RuvoUiModsProgress>) {
    return json::record<RuvoUiModsProgress>("RuvoUiModsProgress", json::field("message", &RuvoUiModsProgress::message),
                                            json::field("progress", &RuvoUiModsProgress::progress));
}

// Whole files: the record, then white space alone.
Result<RuvoUiInstallState> read_ruvoui_install_state(std::string_view text);
Result<RuvoUiExternalAppStore> read_ruvoui_app_store(std::string_view text);

std::string write_ruvoui_install_state_pretty(const RuvoUiInstallState& record);
std::string write_ruvoui_app_store_pretty(const RuvoUiExternalAppStore& store);
std::string write_ruvoui_ensure_result(const RuvoUiEnsureResult& result);
std::string write_ruvoui_progress(const RuvoUiProgressPayload& payload);
std::string write_ruvoui_mods_progress(const RuvoUiModsProgress& payload);

}  // namespace ruvo::mods

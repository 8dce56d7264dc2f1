#pragma once
// The three update commands of the front end. Each call asks the channel afresh; none keeps
// state, caches or retries. The channel is the `beta` argument's, never the settings'.

#include <optional>
#include <string>

#include "core/app_handle.hpp"
#include "core/json/json.hpp"
#include "core/result.hpp"
#include "update/install.hpp"
#include "update/manifest.hpp"
#include "update/updater_settings.hpp"

namespace ruvo::update {

// A newer release as the front end sees it.
struct AppUpdateInfo {
    std::string version;
    std::optional<std::string> body;  // the release notes; null without

    bool operator==(const AppUpdateInfo&) const = default;
};

constexpr auto json_fields(json::For<AppUpdateInfo>) {
    return json::record<AppUpdateInfo>("AppUpdateInfo", json::field("version", &AppUpdateInfo::version),
                                       json::field("body", &AppUpdateInfo::body))
        .object_only();
}

// fetch_update_manifest (beta) is in update/manifest.hpp.

// The channel's release when it is newer than this launcher, else none (null).
Result<std::optional<AppUpdateInfo>> check_for_app_update(core::AppHandle& app, bool beta);

// Checks again, then installs what the channel offers now ("No update available." when nothing
// newer). Success (null) means the file is in place, a fresh launcher is waiting for this one to
// end and the exit has been asked for.
Result<void> install_app_update(core::AppHandle& app, bool beta);

// The same with the settings and seams given, as the tests use them.
Result<std::optional<AppUpdateInfo>> check_for_app_update(bool beta, const UpdaterSettings& settings);
Result<void> install_app_update(core::AppHandle& app, bool beta, const UpdaterSettings& settings,
                                const InstallSeams& seams);

}  // namespace ruvo::update

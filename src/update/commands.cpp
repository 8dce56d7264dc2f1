/*
 * Answers the front end's check and install requests by building a ChannelUpdater for the wanted
 * channel and asking it for a release. The overloads without settings fill in the defaults, and
 * for an install this process's own seams, then call the explicit ones. An install makes its own
 * check and passes that release on to install_release.
 */
#include "update/commands.hpp"

#include <atomic>

#include "update/channel_updater.hpp"

namespace ruvo::update {
namespace {

// One installation at a time, so that two calls never start two fresh launchers.
std::atomic<bool> installing{false};

}  // namespace

Result<std::optional<AppUpdateInfo>> check_for_app_update(bool beta, const UpdaterSettings& settings) {
    auto updater = ChannelUpdater::build(beta, settings);
    if (!updater) return fail(updater.error());
    auto release = updater->check();
    if (!release) return fail(release.error());
    // Success holding no release means nothing newer: a normal answer here, but an error in
    // install_app_update.
    if (!*release) return std::nullopt;
    return AppUpdateInfo{(*release)->version, (*release)->notes};
}

Result<void> install_app_update(core::AppHandle& app, bool beta, const UpdaterSettings& settings,
                                const InstallSeams& seams) {
    // exchange sets the flag and returns its old value in one step, so of two overlapping calls
    // the later one fails at once instead of waiting.
    if (installing.exchange(true)) return fail("An update is being installed already.");
    // The lambda gathers the early returns, so that each error result still passes the line that
    // clears the flag.
    auto installed = [&]() -> Result<void> {
        auto updater = ChannelUpdater::build(beta, settings);
        if (!updater) return fail(updater.error());
        auto release = updater->check();
        if (!release) return fail(release.error());
        if (!*release) return fail("No update available.");
        return install_release(*updater, **release, app, seams);
    }();
    installing = false;
    return installed;
}

Result<std::optional<AppUpdateInfo>> check_for_app_update(core::AppHandle&, bool beta) {
    return check_for_app_update(beta, UpdaterSettings{});
}

Result<void> install_app_update(core::AppHandle& app, bool beta) {
    auto seams = launcher_install_seams();
    if (!seams) return fail(seams.error());
    return install_app_update(app, beta, UpdaterSettings{}, *seams);
}

}  // namespace ruvo::update

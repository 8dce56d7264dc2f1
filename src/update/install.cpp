/*
 * Takes a release from download to restart, with the steps that are hard to undo as late as
 * possible. Each step returns its error at once, and a staged file that has not been renamed is
 * removed by its own destructor.
 */
#include "update/install.hpp"

#include <fmt/format.h>

#include "update/relaunch.hpp"
#include "update/staged_replacement.hpp"

namespace ruvo::update {

Result<InstallSeams> launcher_install_seams() {
    auto executable = own_executable();
    if (!executable) return fail(executable.error());
    auto arguments = own_arguments();
    if (!arguments) return fail(arguments.error());
    // The exit path may be null here; install_release refuses that before it downloads anything.
    return InstallSeams{exit_preparation(), start_after_this_process, std::move(*executable), std::move(*arguments)};
}

Result<void> install_release(const ChannelUpdater& updater, const Release& release, core::AppHandle& app,
                             const InstallSeams& seams) {
    if (!seams.exit) return fail("RUVO cannot close for an update yet.");
    auto bytes = updater.download_verified(release);
    if (!bytes) return fail(bytes.error());
    auto staged = StagedReplacement::stage(seams.executable, *bytes);
    if (!staged) return fail(fmt::format("The update could not be written: {}", staged.error()));
    // Comes after download and staging, so that a bad signature or a failed write is reported
    // before anything is shut down.
    if (auto ready = seams.exit->prepare_for_exit(); !ready) return fail(ready.error());
    if (auto placed = staged->commit(); !placed) {
        return fail(fmt::format("The update could not be put in place: {}", placed.error()));
    }
    // The new file is already in place, so a failed start undoes nothing and returns without
    // asking for the exit.
    if (auto started = seams.start(relaunch_command(seams.executable, seams.arguments)); !started) {
        return fail(fmt::format("The update is installed, but RUVO could not be started again: {}", started.error()));
    }
    app.request_exit(0);
    return {};
}

}  // namespace ruvo::update

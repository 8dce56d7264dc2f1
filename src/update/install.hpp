#pragma once
// The installation step on Linux: the release's file, once its signature holds, replaces the
// installed launcher executable by one rename; the launcher then takes its ordinary exit path
// and a fresh launcher starts from the new file.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "platform/process.hpp"
#include "update/channel_updater.hpp"
#include "update/exit_preparation.hpp"

namespace ruvo::update {

// What the installation needs from the running launcher.
struct InstallSeams {
    std::shared_ptr<ExitPreparation> exit;  // none: the launcher cannot close for an update yet
    // Starts the fresh launcher; the real one is start_after_this_process.
    std::function<Result<void>(platform::Command)> start;
    std::filesystem::path executable;       // the installed file that the release replaces
    std::vector<std::string> arguments;     // the launcher's own, less the program name
};

// This launcher's seams: its executable, its arguments, the registered exit path and the real
// start.
Result<InstallSeams> launcher_install_seams();

// Downloads and checks the release, stages it beside the executable, prepares the exit, puts
// the file in place, starts the fresh launcher and asks `app` to exit with 0. Any failure before
// the rename leaves the installed launcher as it was and running.
Result<void> install_release(const ChannelUpdater& updater, const Release& release, core::AppHandle& app,
                             const InstallSeams& seams);

}  // namespace ruvo::update

#pragma once
// The seams between the compiled configuration, the dispatcher and the window shell: each turns
// one side's records into the other's, so neither knows the other.

#include <memory>
#include <mutex>

#include "commands/call.hpp"
#include "config/app_context.hpp"
#include "config/window_definition.hpp"
#include "shell/app.hpp"
#include "shell/config.hpp"

namespace ruvo::app {

shell::WindowOptions to_window_options(const config::WindowDefinition& definition);

// The configuration's access check, judged against the shell's own origin of the moment (the
// headless backend's port is only known once it listens).
shell::AccessCheck make_access_check(std::shared_ptr<const config::AppContext> context);

// Pages and files of the embedded front end, with the configured policy header.
shell::AssetSource make_asset_source(std::shared_ptr<const config::AppContext> context);

// The application the command sink hands to commands; set once the shell has built it.
class AppSlot {
public:
    void set(const std::shared_ptr<shell::App>& app) {
        std::lock_guard lock(mutex_);
        app_ = app;
    }
    std::shared_ptr<shell::App> get() const {
        std::lock_guard lock(mutex_);
        return app_.lock();
    }

private:
    mutable std::mutex mutex_;
    std::weak_ptr<shell::App> app_;
};

// A shell call in the dispatcher's terms; fails with the text the page gets when the JSON
// arguments do not parse.
Result<commands::CommandCall> to_command_call(shell::CommandCall& call, const AppSlot& slot);

// Every program command goes to dispatch_command; false for a name the table does not know.
shell::CommandSink make_command_sink(std::shared_ptr<const AppSlot> slot);

}  // namespace ruvo::app

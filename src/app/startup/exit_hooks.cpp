#include "app/startup/exit_hooks.hpp"

#include "core/json/dump.hpp"
#include "core/launcher_links.hpp"
#include "core/runtime.hpp"
#include "core/text/utf8.hpp"
#include "desktop/video_tools.hpp"
#include "hosting/local_hosting_state.hpp"
#include "media/default_video_downloader.hpp"
#include "server/state/exit_stop.hpp"
#include "social/presence.hpp"

namespace ruvo::app {

bool stop_local_server_on_exit(const std::shared_ptr<shell::App>& app) {
    return server::stop_local_server_on_exit(app);
}

void on_window_event(const std::shared_ptr<shell::App>& app, shell::Window& window, shell::WindowEvent& event) {
    if (event.kind != shell::WindowEvent::Kind::close_requested || window.label() != "main") return;
    if (stop_local_server_on_exit(app)) {
        event.prevent_close();
        return;
    }
    app->request_exit(0);
}

void on_run_event(const std::shared_ptr<shell::App>& app, shell::RunEvent& event) {
    switch (event.kind) {
        case shell::RunEvent::Kind::exit_requested:
            if (stop_local_server_on_exit(app)) event.prevent_exit();
            return;
        case shell::RunEvent::Kind::exit:
            hosting::stop_public_sharing(app->state<hosting::LocalHostingState>());
            social::send_presence_command(social::Shutdown{});
            return;
        case shell::RunEvent::Kind::ready:
            return;
    }
}

void stop_background_work() {
    // Its transfer would otherwise hold the application past the runtime's bound.
    media::stop_default_video_downloader();
    // Held across the runtime's stop: its drain may still start a poster, which then dies at once.
    const desktop::ToolRunsEnded tool_runs_ended;
    (void)core::stop_runtime();
}

void forward_launcher_links(shell::App& app, const std::vector<std::string>& arguments) {
    for (const auto& argument : arguments) {
        if (!core::is_ruvo_deep_link(argument)) continue;
        // A link that is not valid UTF-8 goes on with U+FFFD in place of the bad bytes.
        (void)app.emit("share-deeplink", json::dump_compact(core::decode_utf8_lossy(argument)));
    }
}

void on_second_instance(shell::App& app, const std::vector<std::string>& argv) {
    if (auto main = app.window("main")) {
        (void)main->show();
        (void)main->set_focus();
    }
    forward_launcher_links(app, argv);
}

}  // namespace ruvo::app

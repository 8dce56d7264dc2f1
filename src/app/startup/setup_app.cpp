/*
 * Gives the shell its start-up work as an ordered list of steps, run one after another with the
 * application passed in by reference. Steps that need the command line, the link schemes or the
 * application slot share one constant copy of the inputs. Work that must own the application takes
 * it from the slot. Stored settings are read inside the steps, and launcher links are forwarded
 * last, after the link schemes have been registered.
 */
#include "app/startup/setup_app.hpp"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "accounts/session_refresh.hpp"
#include "app/startup/exit_hooks.hpp"
#include "core/runtime.hpp"
#include "hosting/bridge/bridge_routes.hpp"
#include "media/backgrounds.hpp"
#include "media/default_video_downloader.hpp"
#include "media/default_videos.hpp"
#include "media/playback_cache.hpp"
#include "media/settings_inputs.hpp"
#include "relay/host_proxy.hpp"
#include "server/admin/automation.hpp"
#include "server/admin/automation_state.hpp"
#include "settings/app_icon.hpp"
#include "settings/autostart.hpp"
#include "settings/instances.hpp"
#include "settings/settings_file.hpp"
#include "settings/system_info.hpp"
#include "shell/plugins.hpp"
#include "social/lan_ipc.hpp"
#include "social/presence.hpp"
#include "social/discord_presence.hpp"

namespace ruvo::app {
namespace {

// The memory record is found once per process; a thread of its own does it early, so later
// readers need not wait. Without that thread the start-up cannot go on.
void start_memory_probe() {
    try {
        std::thread([] { (void)settings::system_info(); }).detach();
    } catch (const std::system_error& error) {
        fmt::print(stderr, "[RUVO] Der Speicher-Thread konnte nicht gestartet werden: {}\n", error.what());
        // Ends the whole process, not just this step, with the same code that a failed start
        // returns.
        std::exit(101);
    }
}

void prepare_media_folders(shell::App& app) {
    // The folders for backgrounds, default videos and the playback cache are all prepared from
    // this one path, so it is looked up once.
    const auto launcher_data = settings::launcher_data_dir(&app);
    (void)media::prepare_backgrounds_dir(app, launcher_data);
    (void)media::prepare_default_videos_dir(app, launcher_data);
    const auto cache = media::playback_cache_dir(launcher_data);
    // The error_code overload keeps a failure from throwing out of the step. A folder that already
    // exists is no error, and the path is allowed for assets in either case.
    std::error_code ignored;
    std::filesystem::create_directories(cache, ignored);
    (void)app.allow_asset_path(cache, true);
    (void)media::start_default_video_downloader(app, media::downloader_inputs(app));
}

// Social links no hosting: the bridge routes arrive as callables.
social::LanIpcLinks lan_ipc_links(shell::App& app) {
    namespace http_server = core::http_server;
    // The callables hold the application by reference and do not keep it alive, so it must outlive
    // every call made through them.
    return {.server_info_for_mod = [&app](const http_server::Request& request) {
                return hosting::server_info_for_mod(app, request);
            },
            .world_import_request = [&app](const http_server::Request& request) {
                return hosting::world_import_request(app, hosting::world_import_slot(), request);
            },
            .store_host_lan_port = &relay::store_host_lan_port};
}

void send_first_presence(shell::App& app) {
    // The hidden setting is sent ahead of any activity. With hide_presence true the commands are
    // SetHidden{true}, then ClearActivity; with false they are SetHidden{false}, then the "In
    // Launcher" activity.
    const bool hidden = settings::load_settings(app).hide_presence;
    social::send_presence_command(social::SetHidden{hidden});
    if (hidden) {
        social::send_presence_command(social::ClearActivity{});
    } else {
        social::send_discord_activity("In Launcher", "");
    }
}

}  // namespace

void round_window_corners(shell::Window&) {}

std::string link_registration_failure_text(const std::vector<std::string>& schemes, std::string_view error) {
    const std::string scheme = schemes.empty() ? std::string("rudovevuzeva") : schemes.front();
    return fmt::format("[RUVO] Could not register {}:// links: {}", scheme, error);
}

std::vector<shell::SetupStep> setup_steps(SetupInputs inputs) {
    // The steps run after this function has returned, so they hold the inputs through a shared
    // pointer instead of referring to the parameter.
    auto shared = std::make_shared<const SetupInputs>(std::move(inputs));
    return {
        [](shell::App& app) { server::start_server_automation(app, app.state<server::AutomationState>()); },
        [](shell::App& app) {
            if (auto main = app.window("main")) round_window_corners(*main);
            start_memory_probe();
        },
        [shared](shell::App& app) {
            // Read once, so that the autostart setting and the icon come from the same state of
            // the settings.
            const auto stored = settings::load_settings(app);
            (void)settings::apply_autostart_setting(app, stored.windows_autostart);
            // Decoding and scaling the icon takes tens of milliseconds: not on the thread that
            // answers the web engine while it starts. The window takes the icon from any thread.
            auto owned = shared->slot ? shared->slot->get() : nullptr;
            // The task's own shared pointer keeps the application alive until the icon is set.
            // With no application in the slot, or when run_blocking gives false, the icon is set
            // on this thread instead.
            if (!owned || !core::run_blocking([owned, icon = stored.app_icon] { settings::set_app_icon(*owned, icon); })) {
                settings::set_app_icon(app, stored.app_icon);
            }
        },
        [](shell::App& app) { prepare_media_folders(app); },
        [](shell::App& app) { social::start_lan_ipc_server(app, lan_ipc_links(app)); },
        [](shell::App& app) {
            // Started before the first presence commands are sent.
            social::start_discord_presence();
            send_first_presence(app);
        },
        [shared](shell::App& app) {
            if (auto registered = shell::register_link_schemes(app); !registered) {
                fmt::print(stderr, "{}\n", link_registration_failure_text(shared->schemes, registered.error()));
            }
        },
        [shared](shell::App& app) {
            // The renewal task keeps the application alive for as long as it runs.
            if (auto owned = shared->slot ? shared->slot->get() : nullptr) accounts::spawn_session_refresh(owned);
            // The program name comes first and is no link: {"ruvo", "x"} forwards {"x"}, and a
            // lone program name forwards nothing. The check keeps begin() + 1 from passing the end
            // of an empty list.
            if (!shared->argv.empty()) {
                forward_launcher_links(app, std::vector<std::string>(shared->argv.begin() + 1, shared->argv.end()));
            }
        },
    };
}

}  // namespace ruvo::app

#include "app/startup/run.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "app/startup/context_thread.hpp"
#include "app/startup/exit_hooks.hpp"
#include "app/startup/launcher_states.hpp"
#include "app/startup/setup_app.hpp"
#include "app/startup/shell_wiring.hpp"
#include "app/startup/stop_signal_exit.hpp"
#include "app/startup/update_exit.hpp"
#include "core/folders.hpp"
#include "core/http/endpoints.hpp"
#include "core/runtime.hpp"
#include "hosting/local_hosting_state.hpp"
#include "hosting/hosting_address_state.hpp"
#include "hosting/network_state.hpp"
#include "hosting/sharing/address_client.hpp"
#include "hosting/sharing/sharing_session.hpp"
#include "platform/known_folders.hpp"
#include "server/state/local_server_state.hpp"
#include "shell/plugins.hpp"

namespace ruvo::app {
namespace {

constexpr int failed_start_code = 101;

std::vector<std::string> configured_schemes(const config::AppContext& context) {
    std::vector<std::string> schemes;
    const auto found = context.config.plugin_settings.find("deep-link");
    if (found == context.config.plugin_settings.end()) return schemes;
    const auto desktop = found->second.find("desktop");
    if (desktop == found->second.end() || !desktop->contains("schemes")) return schemes;
    for (const auto& scheme : desktop->at("schemes")) {
        if (scheme.is_string()) schemes.push_back(scheme.get<std::string>());
    }
    return schemes;
}

shell::ShellConfig shell_config(const std::shared_ptr<const config::AppContext>& context, const RunOptions& options,
                                std::shared_ptr<const AppSlot> slot) {
    shell::ShellConfig config;
    config.identifier = context->config.identifier;
    config.product_name = context->config.product_name.value_or(config.identifier);
    config.version = context->config.version.value_or("");
    for (const auto& window : context->config.app_settings.window_list) {
        if (window.create) config.windows.push_back(to_window_options(window));
    }
    config.access_check = make_access_check(context);
    config.command_sink = make_command_sink(std::move(slot));
    config.asset_source = make_asset_source(context);
    config.argv = options.argv;
    config.backend = options.backend;
    // The page's own service, a setting of the build kept beside the core's.
    config.page_settings = {{"signaling", core::http::endpoints().signaling}};
    // The game files, stores and caches of every subsystem live here; without it a launch could
    // not even begin.
    if (auto base = platform::app_data_dir()) config.app_data_dir = *base / core::app_folder_name;
    return config;
}

// The plugins in the order they are set up.
void add_plugins(shell::AppBuilder& builder, std::vector<std::string> schemes) {
    builder.plugin(shell::single_instance([](shell::App& app, std::vector<std::string> argv, std::string) {
        on_second_instance(app, argv);
    }));
    builder.plugin(shell::deep_link(std::move(schemes)));
    builder.plugin(shell::opener());
    builder.plugin(shell::dialogs());
    builder.plugin(shell::autostart());
    // The self-update is answered by the program's own update commands; the area knows none.
    builder.plugin(shell::area("updater", [](shell::App&, std::string_view, shell::CommandCall&) { return false; }));
    builder.plugin(shell::process());
    builder.plugin(shell::prevent_default());
}

}  // namespace

int run(RunOptions options) {
    // A launcher run before this one in the process has stopped the runtime at its exit.
    core::start_runtime();
    core::rename_legacy_data_folders();
    // The window waits for the display and the configuration, not for one after the other.
    auto context = build_context_on_own_thread([&options] { shell::prepare_backend(options.backend); });
    if (!context) {
        if (context.error().kind == ContextFailure::Kind::thread_not_started) {
            fmt::print(stderr, "[RUVO] Der Thread für den Anwendungskontext konnte nicht gestartet werden: {}\n",
                       context.error().text);
        } else {
            fmt::print(stderr, "[RUVO] Das Erstellen des generierten Anwendungskontexts ist fehlgeschlagen: {}\n",
                       context.error().text);
        }
        return failed_start_code;
    }
    auto slot = std::make_shared<AppSlot>();
    const auto schemes = configured_schemes(**context);
    shell::AppBuilder builder(shell_config(*context, options, slot));
    add_plugins(builder, schemes);
    manage_launcher_states(builder);
    // The windows open and start loading first; the rest runs in the loop while the engine starts.
    builder.setup_in_loop(setup_steps({options.argv, schemes, slot}));
    builder.on_window_event([slot](shell::Window& window, shell::WindowEvent& event) {
        if (auto app = slot->get()) on_window_event(app, window, event);
    });

    auto built = builder.build();
    if (!built) {
        fmt::print(stderr, "[RUVO] Die Anwendung konnte nicht erstellt werden: {}\n", built.error());
        return failed_start_code;
    }
    std::shared_ptr<shell::App> app(std::move(*built));
    slot->set(app);
    if (!app->handed_over()) {
        update::set_exit_preparation(std::make_shared<UpdateExit>(app->states().try_get<server::LocalServerState>()));
        hosting::set_public_sharing_starter(&hosting::start_public_sharing_with_server);
    }
    if (options.on_built) options.on_built(*app);
    const ExitOnStopSignals stop_signals(app);
    const int code = app->run([&app](shell::App&, shell::RunEvent& event) { on_run_event(app, event); });
    if (options.on_loop_ended) options.on_loop_ended();
    update::set_exit_preparation(nullptr);
    hosting::set_public_sharing_starter(nullptr);
    if (auto addresses = app->states().try_get<hosting::HostingAddressState>()) hosting::drop_address_session(*addresses);
    // The exit hooks have run inside the loop and may have needed the runtime; now it can go.
    stop_background_work();
    return code;
}

}  // namespace ruvo::app

#pragma once
// The plugins the application registers, each made by one function. Register them in the
// order the start-up wants them set up.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/plugin.hpp"

namespace ruvo::shell {

// argv of the second start (program first) and its working folder.
using SecondInstanceHook = std::function<void(App&, std::vector<std::string> argv, std::string cwd)>;

// The first start owns a per-user socket; a later one hands its command line over and ends
// (its App::run returns 0 at once). The hook runs on the first one's main thread.
std::unique_ptr<Plugin> single_instance(SecondInstanceHook on_second_instance);

// Launcher links: registration of the schemes with the desktop, the start-up check of the
// command line ("deep-link://new-url" and "plugin:deep-link|get_current").
std::unique_ptr<Plugin> deep_link(std::vector<std::string> schemes);

// "plugin:opener|open_url" for http, https, mailto and tel, "reveal_item_in_dir", and the
// page's link clicks handed to the desktop's default handler.
std::unique_ptr<Plugin> opener();

// File choosers and message boxes (desktop only).
std::unique_ptr<Plugin> dialogs();

// Start with the session: $XDG_CONFIG_HOME/autostart/<identifier>.desktop.
std::unique_ptr<Plugin> autostart();

// An area whose commands another part of the program answers (the self-updater): the handler
// returns false for a command it does not know.
using AreaHandler = std::function<bool(App&, std::string_view command, CommandCall& call)>;
std::unique_ptr<Plugin> area(std::string name, AreaHandler handler);

// "plugin:process|exit" and "plugin:process|restart", through the usual exit request.
std::unique_ptr<Plugin> process();

// The browser's own keys (find, reload, print, developer tools…) and context menu do nothing.
std::unique_ptr<Plugin> prevent_default();

// The launcher links the running start was given, as the deep-link plugin keeps them.
struct DeepLinkState {
    std::vector<std::string> schemes;
    std::string current;  // empty: none
};

// Registers the deep-link plugin's schemes with the desktop for this executable (the user's
// XDG folders).
Result<void> register_link_schemes(App& app);

// Whether a command line of exactly one argument after the program is a link of one of the
// schemes; the link when it is.
std::optional<std::string> single_link_argument(const std::vector<std::string>& argv,
                                                const std::vector<std::string>& schemes);

}  // namespace ruvo::shell

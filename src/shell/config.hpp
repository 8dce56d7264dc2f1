#pragma once
// Everything the shell is built from: the windows, and the handlers that decide and answer what
// pages ask for. The application wires its configuration and its dispatcher in here.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.hpp"
#include "shell/call.hpp"
#include "shell/window_options.hpp"

namespace ruvo::shell {

// The facts one call is judged on.
struct AccessRequest {
    std::string_view command;  // the whole name as called
    std::string_view window;   // calling window's label
    std::string_view webview;  // calling web view's label
    bool local_page = false;   // the calling page is on the app origin, as the engine reports it
    std::string_view page_url; // the engine's address of the calling page (its origin at least)
    std::string_view app_origin;  // the shell's own origin ("ruvo://localhost", "http://127.0.0.1:<port>")
};

struct AccessDecision {
    enum class Verdict {
        program_command,  // goes to the command sink
        shell_command,    // goes to the shell's own area handlers
        refused,          // answered with `refusal`
        dropped,          // no answer at all; `refusal` goes to standard error
    };
    Verdict verdict = Verdict::refused;
    std::string refusal;

    static AccessDecision program() { return {Verdict::program_command, {}}; }
    static AccessDecision shell() { return {Verdict::shell_command, {}}; }
    static AccessDecision refuse(std::string text) { return {Verdict::refused, std::move(text)}; }
    static AccessDecision drop(std::string log_line) { return {Verdict::dropped, std::move(log_line)}; }
};

using AccessCheck = std::function<AccessDecision(const AccessRequest&)>;

// Runs a program command; false when the name is unknown (the shell then answers
// "Command {} not found"). When it returns true it owns the answer.
using CommandSink = std::function<bool(CommandCall call)>;

struct AssetRequest {
    std::string url;     // the whole request address, query and fragment included
    std::string path;    // the path part, still percent-encoded, query and fragment removed
    std::string origin;  // the app origin, for Access-Control-Allow-Origin
};

struct AssetResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;  // Content-Type among them
    std::string body;
};

using AssetSource = std::function<AssetResponse(const AssetRequest&)>;

// Opens an address with the desktop's default handler.
using UrlLauncher = std::function<Result<void>(std::string_view url)>;

enum class BackendKind { desktop, headless };

struct ShellConfig {
    std::string identifier = "RUVO";  // names the per-user folders, the instance socket, entries
    std::string product_name = "RUVO";
    std::string version;
    std::vector<WindowOptions> windows;  // opened in order before the setup hook runs
    AccessCheck access_check;
    CommandSink command_sink;
    AssetSource asset_source;
    // The process's command line, program first; the launcher-link check and restart read it.
    std::vector<std::string> argv;
    std::optional<std::filesystem::path> app_data_dir;
    // None: RUVO_SHELL=headless picks the headless backend, anything else the desktop one.
    std::optional<BackendKind> backend;
    // None: xdg-open. Tests record instead.
    UrlLauncher url_launcher;
    // The command a restart starts; none: this executable with the same arguments.
    std::function<platform::Command()> restart_command;
    // How long the start-up steps inside the loop wait for a page's first call, which comes once
    // the page has painted, before they start anyway. None: three seconds on the desktop, which
    // paints; no wait on the headless backend, which paints nothing.
    std::optional<std::chrono::milliseconds> steps_wait_for_page;
    // Settings every page reads from its bridge (`settings`, frozen): the addresses of services
    // the page itself talks to.
    std::map<std::string, std::string> page_settings;
};

}  // namespace ruvo::shell

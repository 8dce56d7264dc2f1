#pragma once
// The gate every call from a page passes before anything runs. It decides; the shell carries
// the decision out: a granted shell command to its area, a program command to `dispatch_command`
// under its whole name, a refusal text as the call's answer, or a dropped call.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/permission_table.hpp"
#include "config/url.hpp"

namespace ruvo::config {

struct LocalPage {};
struct RemotePage {
    std::string url;
};
using CallOrigin = std::variant<LocalPage, RemotePage>;

// Only the embedded front end's origin (scheme, host and port) is the program's own. Pages of
// the file asset protocol and of every other custom protocol are remote.
CallOrigin is_local_page(std::string_view origin_url, const ParsedUrl& app_origin);

using GrantList = std::vector<const CommandGrant*>;  // grants live as long as the tables

bool grant_matches(const CommandGrant& grant, std::string_view window_label, std::string_view webview_label,
                   const CallOrigin& origin);

// The grants of `command` (the whole name, compared byte for byte) that admit the call, in
// table order; nothing when none does.
std::optional<GrantList> resolve_command_access(const AccessTables& tables, std::string_view command,
                                                std::string_view window_label, std::string_view webview_label,
                                                const CallOrigin& origin);

// The facts of one call; the origin comes from the web engine, never from the page's data.
struct CommandCall {
    std::string_view command;
    std::string_view window_label;
    std::string_view webview_label;
    std::string_view origin_url;
    std::string_view invoke_key;
};

struct AccessGate {
    const AccessTables& tables;
    const ParsedUrl& app_origin;
    std::string_view invoke_key;  // the one key the shell gave its pages
};

// The shell's own command that hands pending channel data to its page script.
inline constexpr std::string_view channel_fetch_command = "plugin:__shell|fetch_channel_data";

struct DropCall {
    std::string log_line;  // for standard error; the page gets no answer
};
struct RefuseCall {
    std::string text;  // the call's rejection
};
struct RouteToShellArea {
    std::string area;
    std::string command;  // the part after "|", up to a second "|"
    GrantList grants;
};
struct RouteToDispatcher {
    std::string command;  // the whole name, for `dispatch_command`
};
using AccessDecision = std::variant<DropCall, RefuseCall, RouteToShellArea, RouteToDispatcher>;

AccessDecision check_command_call(const AccessGate& gate, const CommandCall& call);

// Answers when routing finds no handler: "plugin {area} not found" for an unregistered area,
// "Command {command part} not found" for an area that does not know the command, and
// "Command {whole name} not found" when the dispatcher does not know a program command.
std::string unknown_area_text(const RouteToShellArea& route);
std::string unhandled_call_text(const RouteToShellArea& route);
std::string unhandled_call_text(const RouteToDispatcher& route);

}  // namespace ruvo::config

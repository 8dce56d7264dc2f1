// The gate every page call passes: invoke key, access check, then the command sink or a shell area.

#include <cstdio>

#include <fmt/format.h>

#include "shell/detail/app_core.hpp"

namespace ruvo::shell::detail {
namespace {

// Only its length is used below, 7 characters; nothing in this file compares a name with it.
constexpr std::string_view shell_prefix = "plugin:";

struct ShellName {
    std::string_view area;
    std::string_view command;  // up to a second "|"; empty without any "|"
};

// Cuts by length without checking the prefix, so it is meant for names already judged to be shell
// commands. "plugin:window|close|x" gives area "window" and command "close"; "plugin:window" gives
// an empty command. Both results are views into the name passed in and must not outlive it.
ShellName split_shell_name(std::string_view name) {
    // Removing more characters than a view holds is undefined, hence the min for short names.
    name.remove_prefix(std::min(name.size(), shell_prefix.size()));
    const auto bar = name.find('|');
    if (bar == std::string_view::npos) return {name, {}};
    auto command = name.substr(bar + 1);
    return {name.substr(0, bar), command.substr(0, command.find('|'))};
}

}  // namespace

void AppCore::route(IncomingCall call) {
    const auto page = pages_.find(call.invoke_key);
    if (!page) {
        fmt::print(stderr, "[RUVO] Dropped a call of {}: the invoke key does not match\n", call.command);
        call.reply({Outcome::Kind::dropped, {}});
        return;
    }
    // The window comes from the page registered under the key, not from anything the call says
    // about itself. The reply moves into the Answer, so from here on the call is answered through
    // that.
    CommandCall command{.name = call.command,
                        .payload = std::move(call.payload),
                        .headers = std::move(call.headers),
                        .window = page->window,
                        .webview = page->window,
                        .page = page->id,
                        .answer = Answer(std::move(call.reply))};
    const auto origin = backend_->app_origin();
    const AccessRequest request{command.name, command.window, command.webview, call.local_origin, call.origin_url, origin};
    // With no access_check set, everything is refused, the shell's own commands included.
    const auto decision = config_.access_check ? config_.access_check(request)
                                               : AccessDecision::refuse(fmt::format("Command {} not allowed by ACL", command.name));
    // Copied because command is moved into a handler below, while the rejections and the catch
    // still need a way to answer.
    const Answer answer = command.answer;
    try {
        switch (decision.verdict) {
            case AccessDecision::Verdict::refused:
                answer.reject(decision.refusal);
                return;
            case AccessDecision::Verdict::dropped:
                fmt::print(stderr, "[RUVO] {}\n", decision.refusal);
                answer.drop();
                return;
            case AccessDecision::Verdict::shell_command:
                route_shell_command(std::move(command));
                return;
            case AccessDecision::Verdict::program_command: {
                const auto name = command.name;
                // A sink that returns false has not known the command; one that returns true has
                // taken over the answer.
                if (!config_.command_sink || !config_.command_sink(std::move(command))) {
                    answer.reject(fmt::format("Command {} not found", name));
                }
                return;
            }
        }
    } catch (const std::exception& error) {
        // What a handler throws as std::exception reaches the page as a rejection instead of
        // leaving the call open.
        answer.reject(error.what());
    }
}

// The first area whose name matches exactly takes the call, and later ones are not asked. An empty
// name never matches, so a call without an area ends as "not found".
void AppCore::route_shell_command(CommandCall call) {
    const auto [area, command] = split_shell_name(call.name);
    for (const auto& plugin : areas_) {
        if (plugin->name() != area || plugin->name().empty()) continue;
        const Answer answer = call.answer;
        // An owned copy, since the handler gets call by non-const reference and the split views
        // look into its name.
        const std::string part(command);
        if (!plugin->handle(*app_, part, call)) answer.reject(fmt::format("Command {} not found", part));
        return;
    }
    call.answer.reject(fmt::format("plugin {} not found", area));
}

}  // namespace ruvo::shell::detail

/*
 * Decides what becomes of a page's call by holding it against the grant tables. check_command_call
 * classifies the origin, compares the invoke key, resolves the grants for the command and then
 * chooses a route by the name's prefix. The outcome is a plain value; no command runs and no table
 * changes here.
 */
#include "config/access_check.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <openssl/crypto.h>

namespace ruvo::config {
namespace {

constexpr std::string_view shell_prefix = "plugin:";

bool any_matches(const std::vector<LabelPattern>& patterns, std::string_view label) {
    return std::ranges::any_of(patterns, [&](const LabelPattern& pattern) { return pattern.matches(label); });
}

// Local and remote grants do not overlap: a remote grant never covers the program's own pages,
// even if its URL pattern would match them.
bool context_admits(const GrantContext& context, const CallOrigin& origin) {
    if (std::holds_alternative<LocalGrant>(context)) return std::holds_alternative<LocalPage>(origin);
    const auto* remote = std::get_if<RemotePage>(&origin);
    return remote && std::get<RemoteGrant>(context).url.matches(remote->url);
}

// CRYPTO_memcmp takes the same time wherever the first difference lies, so the duration does not
// tell how many leading bytes were right. It reads the same number of bytes from both sides, which
// is why the sizes are compared first.
bool keys_equal(std::string_view given, std::string_view expected) {
    return given.size() == expected.size() && CRYPTO_memcmp(given.data(), expected.data(), given.size()) == 0;
}

// The caller must have checked the prefix already. "plugin:area|run|x" gives area "area" and
// command "run"; without a bar the whole rest is the area and the command is empty.
RouteToShellArea shell_route(std::string_view command, GrantList grants) {
    const auto rest = command.substr(shell_prefix.size());
    const auto bar = rest.find('|');
    const auto area = rest.substr(0, bar);
    auto part = bar == std::string_view::npos ? std::string_view{} : rest.substr(bar + 1);
    part = part.substr(0, part.find('|'));
    return {std::string(area), std::string(part), std::move(grants)};
}

// The page chose the name: control characters would let it forge log lines.
std::string printable(std::string_view name) {
    std::string out(name.substr(0, 200));
    for (char& c : out) {
        // The cast matters where char is signed: bytes from 0x80 up would be negative there, count
        // as below 0x20 and turn into question marks.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    return out;
}

RefuseCall not_allowed(std::string_view command) {
    return {fmt::format("Command {} not allowed by ACL", command)};
}

}  // namespace

CallOrigin is_local_page(std::string_view origin_url, const ParsedUrl& app_origin) {
    const auto page = parse_url(origin_url);
    // A URL that does not parse is no error; it becomes a remote page with its text kept, so it
    // needs a remote grant to match a grant at all.
    if (page && same_origin(*page, app_origin)) return LocalPage{};
    return RemotePage{std::string(origin_url)};
}

bool grant_matches(const CommandGrant& grant, std::string_view window_label, std::string_view webview_label,
                   const CallOrigin& origin) {
    if (!context_admits(grant.context, origin)) return false;
    // One matching label is enough, the webview's or the window's. A grant with both lists empty
    // matches nothing, because any_of is false for an empty list.
    return any_matches(grant.webview_patterns, webview_label) || any_matches(grant.window_patterns, window_label);
}

std::optional<GrantList> resolve_command_access(const AccessTables& tables, std::string_view command,
                                                std::string_view window_label, std::string_view webview_label,
                                                const CallOrigin& origin) {
    // Denials come first, so one that matches outweighs any number of allowing grants. It must fit
    // this call's origin and labels; a denial meant for another window leaves the decision to the
    // allowed table.
    if (const auto denied = tables.denied.find(command); denied != tables.denied.end()) {
        const bool refused = std::ranges::any_of(denied->second, [&](const CommandGrant& grant) {
            return grant_matches(grant, window_label, webview_label, origin);
        });
        if (refused) return std::nullopt;
    }
    const auto entry = tables.allowed.find(command);
    if (entry == tables.allowed.end()) return std::nullopt;
    GrantList passed;
    for (const auto& grant : entry->second) {
        if (grant_matches(grant, window_label, webview_label, origin)) passed.push_back(&grant);
    }
    // An empty list is turned into nothing, so callers can take a returned list to hold at least
    // one grant.
    if (passed.empty()) return std::nullopt;
    return passed;
}

AccessDecision check_command_call(const AccessGate& gate, const CommandCall& call) {
    const auto origin = is_local_page(call.origin_url, gate.app_origin);
    if (!keys_equal(call.invoke_key, gate.invoke_key)) {
        return DropCall{fmt::format("[RUVO] call of {} dropped: wrong invoke key", printable(call.command))};
    }
    auto grants = resolve_command_access(gate.tables, call.command, call.window_label, call.webview_label, origin);
    const bool local = std::holds_alternative<LocalPage>(origin);
    if (!call.command.starts_with(shell_prefix)) {
        // A local page needs a grant for a program command only when the tables ask for that
        // check; a remote page needs one in either case.
        if (local && !gate.tables.check_app_commands) return RouteToDispatcher{std::string(call.command)};
        if (grants) return RouteToDispatcher{std::string(call.command)};
        return not_allowed(call.command);
    }
    if (grants) return shell_route(call.command, std::move(*grants));
    // Channel data is only ever handed to the program's own pages.
    if (call.command == channel_fetch_command && local) return shell_route(call.command, {});
    return not_allowed(call.command);
}

std::string unknown_area_text(const RouteToShellArea& route) { return fmt::format("plugin {} not found", route.area); }

std::string unhandled_call_text(const RouteToShellArea& route) {
    return fmt::format("Command {} not found", route.command);
}

std::string unhandled_call_text(const RouteToDispatcher& route) {
    return fmt::format("Command {} not found", route.command);
}

}  // namespace ruvo::config

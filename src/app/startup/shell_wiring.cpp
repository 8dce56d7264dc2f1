/*
 * Translates between the shell's records and those of the configuration and the dispatcher,
 * through closures the shell calls for each request. The access check and the asset source share
 * ownership of the context. The command sink holds the slot instead, because it is made before the
 * application exists, and looks the application up at every call. A command's arguments go to the
 * dispatcher in converted form, and its answer travels back through a wrapped channel.
 */
#include "app/startup/shell_wiring.hpp"

#include <fmt/format.h>

#include "commands/dispatch.hpp"
#include "config/access_check.hpp"
#include "config/asset_serving.hpp"
#include "config/url.hpp"

namespace ruvo::app {

// Copied field by field, so a new window setting reaches the shell only once it has a line here.
shell::WindowOptions to_window_options(const config::WindowDefinition& definition) {
    shell::WindowOptions options;
    options.label = definition.label;
    options.title = definition.title;
    options.url = definition.url.value;
    options.width = definition.width;
    options.height = definition.height;
    options.min_width = definition.min_width;
    options.min_height = definition.min_height;
    options.resizable = definition.resizable;
    options.maximizable = definition.maximizable;
    options.decorations = definition.decorations;
    options.transparent = definition.transparent;
    options.visible = definition.visible;
    options.center = definition.center;
    options.focus = definition.focus;
    options.always_on_top = definition.always_on_top;
    options.incognito = definition.incognito;
    return options;
}

namespace {

// The shell has checked the page's invoke key before it asks; the gate gets the same key twice.
constexpr std::string_view checked_key = "checked-by-the-shell";

// Whatever is not dropped, refused or routed to the shell counts as a program command. A new kind
// of decision therefore needs a branch of its own, or its calls would go to the program.
shell::AccessDecision to_shell_decision(const config::AccessDecision& decision) {
    if (const auto* drop = std::get_if<config::DropCall>(&decision)) return shell::AccessDecision::drop(drop->log_line);
    if (const auto* refuse = std::get_if<config::RefuseCall>(&decision)) return shell::AccessDecision::refuse(refuse->text);
    if (std::holds_alternative<config::RouteToShellArea>(decision)) return shell::AccessDecision::shell();
    return shell::AccessDecision::program();
}

}  // namespace

shell::AccessCheck make_access_check(std::shared_ptr<const config::AppContext> context) {
    return [context = std::move(context)](const shell::AccessRequest& request) {
        // Without a readable origin the gate would have nothing to judge the page against, so the
        // call is refused before the tables are consulted.
        const auto app_origin = config::parse_url(request.app_origin);
        if (!app_origin) {
            return shell::AccessDecision::refuse(fmt::format("Command {} not allowed by ACL", request.command));
        }
        const config::AccessGate gate{context->authority.tables, *app_origin, checked_key};
        const config::CommandCall call{.command = request.command,
                                       .window_label = request.window,
                                       .webview_label = request.webview,
                                       .origin_url = request.page_url,
                                       .invoke_key = checked_key};
        return to_shell_decision(config::check_command_call(gate, call));
    };
}

shell::AssetSource make_asset_source(std::shared_ptr<const config::AppContext> context) {
    return [context = std::move(context)](const shell::AssetRequest& request) {
        auto answered = config::answer_asset_request(context->asset_table, context->config.app_settings.security,
                                                     request.origin, request.origin + request.path, request.origin);
        return shell::AssetResponse{answered.status, std::move(answered.headers), std::move(answered.body)};
    };
}

// The answer is copied and the headers are moved only after the arguments have parsed, so on
// failure the caller can still reject through the call it passed in.
Result<commands::CommandCall> to_command_call(shell::CommandCall& call, const AppSlot& slot) {
    commands::CommandCall out;
    out.name = call.name;
    if (const auto* json = std::get_if<shell::JsonArgs>(&call.payload)) {
        // With exceptions off, bad input gives a discarded value instead of a throw; an empty text
        // counts as bad input too. The ordered type keeps the keys in the order the page sent
        // them.
        auto args = nlohmann::ordered_json::parse(json->text, nullptr, false);
        if (args.is_discarded()) return fail(fmt::format("invalid args for command `{}`: the body is not JSON", call.name));
        out.payload = std::move(args);
    } else {
        const auto& bytes = std::get<shell::RawBody>(call.payload).bytes;
        out.payload = commands::RawBody{std::string(bytes.begin(), bytes.end())};
    }
    out.headers = std::move(call.headers);
    // Without an application the conversion still succeeds and leaves this part of the context
    // unset, which the sink tests for. The pointer is moved last because the lines before it still
    // use it.
    if (auto app = slot.get()) {
        out.context.window = app->find_window(call.window);
        out.context.states = app->states().command_states();
        out.context.app = std::move(app);
    }
    // A successful answer resolves whatever json_rejection says; that flag only chooses between
    // the two ways to reject.
    out.answer = commands::AnswerChannel([answer = call.answer](commands::Answer result) {
        if (result.ok) {
            answer.resolve(std::move(result.value));
        } else if (result.json_rejection) {
            answer.reject_json(std::move(result.value));
        } else {
            answer.reject(std::move(result.value));
        }
    });
    return out;
}

shell::CommandSink make_command_sink(std::shared_ptr<const AppSlot> slot) {
    return [slot = std::move(slot)](shell::CommandCall call) {
        auto converted = to_command_call(call, *slot);
        // Both rejections return true because the page already has its answer; false would report
        // the command's name as unknown.
        if (!converted) {
            call.answer.reject(converted.error());
            return true;
        }
        if (!converted->context.app) {
            call.answer.reject("RUVO is not ready yet.");
            return true;
        }
        return commands::dispatch_command(*converted);
    };
}

}  // namespace ruvo::app

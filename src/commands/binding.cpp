/*
 * Chooses the thread a command's runner executes on, answers calls to rows that have no body, and
 * supplies the injected arguments whose reading needs no template. Each helper reports a missing
 * application or window as an error text, which ends up as the call's answer.
 */
#include "commands/binding.hpp"

#include <fmt/format.h>

#include "core/command_body.hpp"
#include "core/runtime.hpp"

namespace ruvo::commands {

void run_in_form(RunsOn form, RowRunner runner, CommandCall& call, bool body_blocks) {
    if (form != RunsOn::task) {
        runner(call);
        return;
    }
    // Named after the command, so that an exit that cannot wait for it says which one it was.
    auto name = fmt::format("command {}", call.name);
    // Moves the whole call, its name included, so the task's name has to be formatted before this.
    auto job = [runner, call = std::move(call)]() mutable { runner(call); };
    if (body_blocks) {
        core::run_blocking(std::move(job), std::move(name));
    } else {
        core::spawn_task(std::move(job), std::move(name));
    }
}

void run_unbound(const CommandRow& row, CommandCall& call) {
    for (const ArgSpec& arg : row.args) {
        if (arg.injected()) continue;
        // The first argument that fails answers the call, so a malformed call gets its argument
        // error instead of the not-available text.
        if (auto read = read_unbound_arg(ArgumentRequest{row.name, arg.key, call}, arg); !read) {
            call.answer.fail(std::move(read.error()));
            return;
        }
    }
    call.answer.fail(core::not_available_text(row.name));
}

namespace detail {

Result<core::AppHandle*> injected_app(const CommandCall& call) {
    if (!call.context.app) return fail("The call reached no application.");
    return call.context.app.get();
}

Result<core::WindowHandle*> injected_window(const CommandCall& call) {
    if (!call.context.window) return fail("The calling web view is not a window.");
    return call.context.window.get();
}

std::string state_not_managed_text(std::string_view command, std::string_view state) {
    return fmt::format("state {} is not managed for command {}", state, command);
}

core::RawRequest take_raw_request(CommandCall& call) {
    core::RawRequest request;
    // A JSON payload leaves the body empty; the headers are moved out either way.
    if (auto* raw = std::get_if<RawBody>(&call.payload)) request.body = std::move(raw->bytes);
    request.headers = std::move(call.headers);
    return request;
}

}  // namespace detail
}  // namespace ruvo::commands

/*
 * Runs a child with its output piped, either gathering both streams into strings or cutting them
 * into lines for handlers. Both ways take the pipe ends out of the Process, let pump_streams feed
 * the callbacks until it returns or fails, and only then wait for the exit status. The pump's
 * answer becomes timed_out in the result, beside the status.
 */
#include "platform/process_output.hpp"

#include "platform/line_splitter.hpp"
#include "platform/output_pump.hpp"

namespace ruvo::platform {

Result<CapturedOutput> run_to_completion(Command command, const RunOptions& options) {
    command.stdin_mode = options.input ? Stdio::pipe : Stdio::null;
    command.stdout_mode = Stdio::pipe;
    command.stderr_mode = Stdio::pipe;
    auto process = spawn(command);
    if (!process) return fail(process.error());
    // Locals go in reverse order, so a guard declared after `process` calls watch(nullptr) while
    // the handle still exists, on the early error returns as well.
    struct Watched {
        const std::function<void(Process*)>& watch;
        ~Watched() {
            if (watch) watch(nullptr);
        }
    };
    if (options.watch) options.watch(&*process);
    // Before the handle goes (it kills and reaps what is still running), the watcher lets go.
    const Watched watched{options.watch};
    std::string out;
    std::string err;
    detail::PumpStreams streams{
        .input = process->take_stdin(),
        .input_data = options.input ? std::string_view(*options.input) : std::string_view(),
        .out = process->take_stdout(),
        .on_out = [&](std::string_view chunk) { out.append(chunk); },
        .err = process->take_stderr(),
        .on_err = [&](std::string_view chunk) { err.append(chunk); },
    };
    const auto deadline = detail::deadline_after(options.time_limit);
    auto timed_out = detail::pump_streams(*process, std::move(streams), deadline);
    if (!timed_out) return fail(timed_out.error());
    auto status = process->wait();
    if (!status) return fail(status.error());
    return CapturedOutput{*status, std::move(out), std::move(err), *timed_out};
}

// The process stays the caller's: an error return here neither kills nor reaps it. Its stdin is
// not taken, so a piped one remains in the handle.
Result<StreamedEnd> stream_lines(Process& process, const LineHandlers& handlers,
                                 std::optional<std::chrono::milliseconds> time_limit) {
    LineSplitter out_lines(handlers.on_stdout_line);
    LineSplitter err_lines(handlers.on_stderr_line);
    detail::PumpStreams streams{
        .out = process.take_stdout(),
        .on_out = [&](std::string_view chunk) { out_lines.feed(chunk); },
        .err = process.take_stderr(),
        .on_err = [&](std::string_view chunk) { err_lines.feed(chunk); },
    };
    auto timed_out =
        detail::pump_streams(process, std::move(streams), detail::deadline_after(time_limit));
    if (!timed_out) return fail(timed_out.error());
    out_lines.finish();
    err_lines.finish();
    auto status = process.wait();
    if (!status) return fail(status.error());
    return StreamedEnd{*status, *timed_out};
}

}  // namespace ruvo::platform

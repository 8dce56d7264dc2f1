/*
 * Runs a server installer as a child process and reports how it ended. run_server_installer spawns
 * it, hands its two pipes to InstallerReaders and lets supervise_installer work on a strand, where
 * one coroutine per pipe logs lines while another waits for the process under a time limit. After
 * the end the readers get a short drain, leftover processes are killed and the exit status is
 * collected. The strand is what lets these coroutines share the reader count, the timer and the
 * pipes without a lock.
 */
#include "server/software/installer_run.hpp"

#include <array>
#include <memory>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/await_on.hpp"
#include "platform/job.hpp"
#include "server/process/console_log.hpp"
#include "server/software/install_timeout.hpp"
#include "server/software/installer_output.hpp"

namespace ruvo::server::software {

namespace asio = boost::asio;

namespace {

using Descriptor = asio::posix::stream_descriptor;
// Errors come back as values instead of exceptions, so the end of a stream or a cancelled wait is
// ordinary control flow here.
constexpr auto installer_as_result = asio::as_tuple(asio::use_awaitable);

// The two readers of one run. Everything here lives on the run's strand.
struct InstallerReaders {
    explicit InstallerReaders(const asio::any_io_executor& on) : output(on), errors(on), wake(on) {}
    Descriptor output;
    Descriptor errors;
    asio::steady_timer wake;
    // Must match the number of readers supervise_installer spawns, as the drain waits for it to
    // reach zero.
    int running = 2;
};

// `pipe` refers into `*readers`; the shared pointer held by this coroutine keeps it valid even
// after the supervisor has returned.
asio::awaitable<void> read_installer_output(std::shared_ptr<InstallerReaders> readers, Descriptor& pipe,
                                            LocalServerState state) {
    std::array<char, installer_line_limit> buffer;
    InstallerLineCutter lines;
    boost::system::error_code error;
    while (!error) {
        std::size_t read = 0;
        std::tie(error, read) = co_await pipe.async_read_some(asio::buffer(buffer), installer_as_result);
        for (const auto& line : lines.feed(std::string_view(buffer.data(), read))) {
            log_server_line(state, installer_console_text(line));
        }
    }
    // A reader stopped after the drain loses its unfinished line; an ended stream does not.
    if (error != asio::error::operation_aborted && error != asio::error::bad_descriptor) {
        for (const auto& line : lines.finish()) log_server_line(state, installer_console_text(line));
    }
    --readers->running;
    // Wakes the drain so that it looks at the count again; if nothing waits on the timer, this
    // does nothing.
    readers->wake.cancel();
}

// Until the installer has ended, without reaping it: its group id stays its own meanwhile, so
// the processes it left behind can still be ended as a group.
asio::awaitable<bool> installer_ended(platform::Process& process) {
    const auto executor = co_await asio::this_coro::executor;
    if (process.pidfd() >= 0) {
        // The stream descriptor closes what it holds, so it gets a duplicate and the process keeps
        // its own pidfd. A pidfd becomes readable when its process ends.
        Descriptor pidfd(executor, ::dup(process.pidfd()));
        auto [error] = co_await pidfd.async_wait(Descriptor::wait_read, installer_as_result);
        co_return !error;
    }
    // Without a pidfd the process is polled every 50 ms.
    asio::steady_timer tick(executor);
    while (true) {
        auto ended = process.try_wait();
        if (!ended) co_return false;
        if (*ended) co_return true;
        tick.expires_after(std::chrono::milliseconds(50));
        co_await tick.async_wait(asio::use_awaitable);
    }
}

// Both readers to their end, or until the drain limit; those still reading are then stopped.
asio::awaitable<void> drain_installer_output(std::shared_ptr<InstallerReaders> readers,
                                             std::chrono::milliseconds limit) {
    using namespace asio::experimental::awaitable_operators;
    // One deadline for the whole drain: a reader that ends after 1.5 s of a 2 s limit leaves the
    // other 0.5 s, not a fresh 2 s.
    asio::steady_timer deadline(readers->wake.get_executor(), limit);
    bool late = false;
    while (readers->running > 0 && !late) {
        // The timer never expires by itself; a wait on it ends through a finishing reader's
        // cancel, or when the deadline wins.
        readers->wake.expires_at(asio::steady_timer::time_point::max());
        // With errors as values, a cancelled wake counts as a completed wait and wins with index
        // 0. If it threw, the operator would go on waiting for the deadline.
        auto woke = co_await (readers->wake.async_wait(installer_as_result) || deadline.async_wait(installer_as_result));
        late = woke.index() == 1;
    }
    if (readers->running > 0) {
        boost::system::error_code ignored;
        // Closing ends the pending reads with an error, which the readers take as a stop and so
        // skip their unfinished line.
        readers->output.close(ignored);
        readers->errors.close(ignored);
    }
}

// The status starts as a failure, so an end nobody filled in cannot pass for success.
struct InstallerEnd {
    bool timed_out = false;
    Result<platform::ExitStatus> status = fail("");
};

// `process` is only borrowed: the caller must keep it alive until this coroutine has finished, as
// run_server_installer does by awaiting it.
asio::awaitable<InstallerEnd> supervise_installer(platform::Process& process, std::shared_ptr<InstallerReaders> readers,
                                                  LocalServerState state, InstallerLimits limits) {
    const auto strand = co_await asio::this_coro::executor;
    asio::co_spawn(strand, read_installer_output(readers, readers->output, state), asio::detached);
    asio::co_spawn(strand, read_installer_output(readers, readers->errors, state), asio::detached);

    InstallerEnd end;
    // An empty optional means that the limit passed; either answer from installer_ended counts as
    // an end in time.
    const auto ended = co_await install_timeout(limits.run, installer_ended(process));
    end.timed_out = !ended.has_value();
    if (end.timed_out && process.kill()) (void)process.wait();
    // Drained before the leftovers are killed, so their last output can still reach the console.
    co_await drain_installer_output(readers, limits.drain);
    // Whatever the installer started and left holding its pipes goes with it; the installer is
    // not reaped yet, so its group id cannot have passed to another process.
    if (!end.timed_out && process.pid() > 1) (void)platform::kill_job(process.pid());
    end.status = process.wait();
    co_return end;
}

}  // namespace

// "installer.jar" is relative and found through the working folder. With null input, an installer
// that reads from it meets end of file instead of waiting for an answer.
platform::Command installer_command(const std::string& java, const std::filesystem::path& staging) {
    return {.program = java,
            .args = {"-Xmx2G", "-jar", "installer.jar", "--installServer"},
            .working_folder = staging,
            .stdin_mode = platform::Stdio::null,
            .stdout_mode = platform::Stdio::pipe,
            .stderr_mode = platform::Stdio::pipe,
            .placement = platform::JobPlacement::new_job};
}

asio::awaitable<Result<void>> run_server_installer(LocalServerState state, std::string java,
                                                   std::filesystem::path staging, InstallerLimits limits) {
    auto process = platform::spawn(installer_command(java, staging));
    if (!process) co_return fail("Could not start server installer: " + process.error());
    auto output = process->take_stdout();
    auto errors = process->take_stderr();
    if (!output || !errors) co_return fail(std::string(installer_output_unavailable_text));

    const auto strand = asio::make_strand(co_await asio::this_coro::executor);
    auto readers = std::make_shared<InstallerReaders>(strand);
    // The raw descriptor is released to the stream descriptor, which closes it from now on.
    readers->output.assign(output->release().release());
    readers->errors.assign(errors->release().release());
    const auto end = co_await core::await_on(strand, supervise_installer(*process, readers, std::move(state), limits));

    // Tested before the status, because a killed installer would otherwise be reported as an
    // ordinary failure.
    if (end.timed_out) co_return fail(std::string(installer_timed_out_text));
    if (!end.status) co_return fail(end.status.error());
    if (!end.status->is_success()) co_return fail(std::string(installer_failed_text));
    co_return Result<void>{};
}

}  // namespace ruvo::server::software

#include "server/process/supervisor.hpp"

#include <array>
#include <tuple>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fcntl.h>

#include "core/await_on.hpp"
#include "core/runtime_asio.hpp"
#include "core/strand_queue.hpp"
#include "platform/pipe.hpp"
#include "server/process/console_log.hpp"
#include "server/process/exit_text.hpp"
#include "server/process/output_lines.hpp"
#include "server/process/request_box.hpp"

namespace ruvo::server {
namespace supervisor_detail {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;
using Strand = asio::strand<asio::any_io_executor>;
using Descriptor = asio::posix::stream_descriptor;
constexpr auto as_result = asio::as_tuple(asio::use_awaitable);

// Everything of one process's supervision. The coroutines that share it all run on `strand`,
// so the fields below the descriptors need no lock.
struct Supervision {
    Supervision(Strand on, std::shared_ptr<SharedServerData> shared, std::uint64_t id, SupervisorLimits given,
                platform::Process process)
        : strand(std::move(on)), wakes(strand), data(std::move(shared)), operation(id), limits(given),
          child(std::move(process)), input(strand), output(strand), errors(strand), ticker(strand) {}

    Strand strand;
    core::StrandQueue<int> wakes;  // "look again"; what to look at is in the fields
    std::shared_ptr<SharedServerData> data;
    std::uint64_t operation;
    SupervisorLimits limits;
    std::shared_ptr<RequestBox> box = std::make_shared<RequestBox>();
    platform::Process child;
    std::optional<Descriptor> exit_watch;  // over a dup of the pidfd; none without pidfds
    Descriptor input, output, errors;
    asio::steady_timer ticker;

    bool end_seen = false;
    bool tick_due = true;  // the first tick is at once
    int readers_running = 2;
    bool readers_late = false;
    bool input_torn = false;
    bool done = false;

    void wake() { wakes.push(0); }
    void log(std::string_view line) { append_server_log(*data, operation, line); }
};

// What the loop decides by; the supervisor's own.
struct Course {
    Clock::time_point started = Clock::now();
    bool stopping = false;
    Clock::time_point stop_began = started;
    bool rules_done = false;
    std::optional<std::deque<std::string>> startup_queue;
    bool forced = false;
};

bool whole_seconds_passed(Clock::time_point since, std::chrono::seconds limit) {
    return std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - since) >= limit;
}

void set_phase(Supervision& s, std::string_view to) {
    const auto data = s.data->lock();
    data->phase = to;
}

bool phase_is(Supervision& s, std::string_view expected) {
    const auto data = s.data->lock();
    return data->phase == expected;
}

// Reads what is there block by block without a trip through the scheduler for each, and lets
// the supervisor and the other reader in after every 64 KiB, so a flood neither stalls behind
// per-block wake-ups nor starves the ticks and the console replies.
asio::awaitable<void> read_output(std::shared_ptr<Supervision> s, Descriptor& stream, bool error_stream) {
    ServerOutputLines lines(error_stream, [&s](std::string line) { s->log(line); });
    std::array<char, output_line_limit> buffer;
    boost::system::error_code error;
    stream.non_blocking(true, error);
    for (int blocks = 0; !error;) {
        const std::size_t read = stream.read_some(asio::buffer(buffer), error);
        if (read > 0) lines.feed(std::string_view(buffer.data(), read));
        if (error == asio::error::would_block || error == asio::error::try_again) {
            blocks = 0;
            std::tie(error) = co_await stream.async_wait(Descriptor::wait_read, as_result);
        } else if (!error && ++blocks == 16) {
            blocks = 0;
            co_await asio::post(s->strand, asio::use_awaitable);
        }
    }
    // A reader cancelled after the end's grace loses its unfinished line.
    if (error != asio::error::operation_aborted && error != asio::error::bad_descriptor) lines.finish();
    --s->readers_running;
    s->wake();
}

asio::awaitable<void> watch_exit(std::shared_ptr<Supervision> s) {
    (void)co_await s->exit_watch->async_wait(Descriptor::wait_read, as_result);
    s->end_seen = true;
    s->wake();
}

asio::awaitable<void> tick(std::shared_ptr<Supervision> s) {
    while (!s->done) {
        s->ticker.expires_after(s->limits.tick);
        (void)co_await s->ticker.async_wait(as_result);
        if (s->done) break;
        s->tick_due = true;
        s->wake();
    }
}

// The end once the process has ended; without pidfds every look asks the kernel.
std::optional<Result<platform::ExitStatus>> process_end(Supervision& s) {
    if (s.exit_watch && !s.end_seen) return std::nullopt;
    auto status = s.child.try_wait();
    if (!status) return Result<platform::ExitStatus>(fail(status.error()));
    if (!*status) return std::nullopt;
    return Result<platform::ExitStatus>(**status);
}

// One line and its line feed within the write limit. A line of up to PIPE_BUF bytes goes into
// the pipe whole or not at all, so a write that timed out leaves no half line; a longer one that
// was cut closes the input to further writes rather than glue the next line to its rest.
asio::awaitable<Result<void>> write_line(std::shared_ptr<Supervision> s, std::string line) {
    if (s->input_torn || !s->input.is_open()) co_return fail("Server input is unavailable.");
    line.push_back('\n');
    auto armed = std::make_shared<bool>(true);
    auto timed_out = std::make_shared<bool>(false);
    asio::steady_timer limit(s->strand, s->limits.write_limit);
    limit.async_wait([s, armed, timed_out](const boost::system::error_code& error) {
        if (error || !*armed) return;
        *timed_out = true;
        boost::system::error_code ignored;
        s->input.cancel(ignored);
    });
    Result<void> outcome;
    std::string_view rest(line);
    while (!rest.empty()) {
        const long put = platform::write_without_sigpipe(s->input.native_handle(), rest.data(), rest.size());
        if (put >= 0) {
            rest.remove_prefix(static_cast<std::size_t>(put));
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN) {
            outcome = os_error();
            break;
        }
        const auto [error] = co_await s->input.async_wait(Descriptor::wait_write, as_result);
        if (*timed_out) {
            outcome = fail("Console write timed out.");
            break;
        }
        if (error) {
            outcome = fail(os_error_text(error.value()));
            break;
        }
    }
    *armed = false;
    limit.cancel();
    if (!rest.empty() && rest.size() < line.size()) s->input_torn = true;
    co_return outcome;
}

asio::awaitable<void> begin_stop(std::shared_ptr<Supervision> s, Course& course) {
    course.stopping = true;
    course.stop_began = Clock::now();
    s->log("Stopping server and saving the world\u2026");
    (void)co_await write_line(s, "stop");  // the stop limit covers a failed write
}

asio::awaitable<void> answer_console(std::shared_ptr<Supervision> s, ConsoleRequest request) {
    auto written = co_await write_line(s, request.command);
    if (written) s->log("> " + request.command);
    if (request.reply) request.reply(std::move(written));
}

// At most one startup line per tick; "running" in the tick that wrote the last one.
asio::awaitable<void> send_startup_rule(std::shared_ptr<Supervision> s, Course& course) {
    {
        const auto data = s->data->lock();
        if (!data->ready_seen) co_return;
        if (!course.startup_queue) {
            course.startup_queue.emplace(data->startup_commands.begin(), data->startup_commands.end());
        }
    }
    auto& queue = *course.startup_queue;
    if (!queue.empty()) {
        std::string line = std::move(queue.front());
        queue.pop_front();
        if (!co_await write_line(s, std::move(line))) {
            s->log("Could not send startup game rules; stopping the server.");
            course.stopping = true;
            set_phase(*s, phase::stopping);
            course.stop_began = Clock::now();
            (void)co_await write_line(s, "stop");
        }
    }
    if (queue.empty() && !course.stopping) {
        course.rules_done = true;
        const auto data = s->data->lock();
        if (data->phase == phase::starting) data->phase = phase::running;
    }
}

asio::awaitable<void> on_tick(std::shared_ptr<Supervision> s, Course& course) {
    if (!course.rules_done && !course.stopping) co_await send_startup_rule(s, course);
    if (course.stopping) {
        if (!course.forced && whole_seconds_passed(course.stop_began, s->limits.stop_limit)) {
            s->log("Graceful stop timed out; terminating the server process.");
            course.forced = true;
            (void)s->child.kill();
        }
    } else if (whole_seconds_passed(course.started, s->limits.startup_limit) && phase_is(*s, phase::starting)) {
        set_phase(*s, phase::stopping);
        s->log("Server startup timed out. Check the console for details.");
        course.stopping = true;
        course.stop_began = Clock::now();
        (void)co_await write_line(s, "stop");
    }
}

// After the end: the readers get their grace, then are cancelled.
asio::awaitable<void> let_readers_finish(std::shared_ptr<Supervision> s) {
    if (s->readers_running > 0) {
        asio::steady_timer grace(s->strand, s->limits.reader_grace);
        grace.async_wait([s](const boost::system::error_code& error) {
            if (error) return;
            s->readers_late = true;
            s->wake();
        });
        while (s->readers_running > 0 && !s->readers_late) {
            if (!co_await s->wakes.pop()) break;
        }
        grace.cancel();
    }
    // Closed, not only cancelled: a reader between two blocks finds its stream gone as well.
    if (s->readers_running > 0) {
        boost::system::error_code ignored;
        s->output.close(ignored);
        s->errors.close(ignored);
    }
}

std::string end_message(const platform::ExitStatus& status, bool forced) {
    return "Server exited with " + server_exit_status_text(status, forced) + ". Check the console.";
}

// Writes the end into the state when the operation is still current, then runs the exit hook.
void record_end(Supervision& s, const Result<platform::ExitStatus>& end, bool forced) {
    // Requests still waiting are answered "stopped before sent" by their dropped replies.
    std::deque<ConsoleRequest> unanswered = s.box->close();
    unanswered.clear();
    std::function<void()> hook;
    {
        const auto data = s.data->lock();
        if (data->operation_id == s.operation) {
            data->busy = false;
            data->stop_sender.reset();
            data->console_sender.reset();
            if (!end) {
                data->phase = phase::error;
                data->message = "Server process failed: " + end.error();
            } else if (server_exit_code(*end, forced) != 0) {
                data->phase = phase::error;
                data->message = end_message(*end, forced);
            } else {
                data->phase = phase::stopped;
                data->message.reset();
            }
        }
        hook = data->on_exit_hook;
    }
    if (hook) hook();
}

asio::awaitable<bool> run_supervision(std::shared_ptr<Supervision> s) {
    co_await asio::this_coro::throw_if_cancelled(false);
    asio::co_spawn(s->strand, read_output(s, s->output, false), asio::detached);
    asio::co_spawn(s->strand, read_output(s, s->errors, true), asio::detached);
    if (s->exit_watch) asio::co_spawn(s->strand, watch_exit(s), asio::detached);
    asio::co_spawn(s->strand, tick(s), asio::detached);

    Course course;
    std::optional<Result<platform::ExitStatus>> end;
    // Exit before stop before console before tick, each handled to its end before the next look.
    for (;;) {
        if ((end = process_end(*s))) break;
        if (!course.stopping && s->box->take_stop()) {
            co_await begin_stop(s, course);
            continue;
        }
        if (!course.stopping) {
            if (auto request = s->box->take_console()) {
                co_await answer_console(s, std::move(*request));
                continue;
            }
        }
        if (s->tick_due) {
            s->tick_due = false;
            co_await on_tick(s, course);
            continue;
        }
        if (!co_await s->wakes.pop()) {
            // The runtime is going away: the process must not outlive its supervisor.
            course.forced = true;
            (void)s->child.kill();
            end = s->child.wait();
            break;
        }
    }
    s->done = true;
    s->ticker.cancel();
    boost::system::error_code ignored;
    s->input.close(ignored);
    if (s->exit_watch) s->exit_watch->cancel(ignored);
    co_await let_readers_finish(s);
    record_end(*s, *end, course.forced);
    co_return true;
}

asio::awaitable<void> supervise_server_process(std::shared_ptr<Supervision> s) {
    const Strand strand = s->strand;
    (void)co_await core::await_on(strand, run_supervision(std::move(s)));
}

// The parent's end of a pipe as a descriptor of the strand.
void adopt(Descriptor& descriptor, platform::UniqueFd fd) { descriptor.assign(fd.release()); }

}  // namespace supervisor_detail

Result<void> attach_server_process_io(LocalServerState& state, const platform::Command& command,
                                      std::uint64_t operation_id, const SupervisorLimits& limits) {
    namespace detail = supervisor_detail;
    auto spawned = platform::spawn(command);
    if (!spawned) return fail("Could not start Java: " + spawned.error());
    auto output = spawned->take_stdout();
    auto errors = spawned->take_stderr();
    if (!output || !errors) return fail("Server output is unavailable.");
    auto input = spawned->take_stdin();
    if (!input) return fail("Server input is unavailable.");

    boost::asio::any_io_executor executor;
    try {
        executor = core::runtime_executor();
    } catch (const std::exception& stopped) {
        return fail(stopped.what());
    }
    const int pidfd = spawned->pidfd();
    auto s = std::make_shared<detail::Supervision>(boost::asio::make_strand(executor), state.data, operation_id, limits,
                                                   std::move(*spawned));
    detail::adopt(s->output, output->release());
    detail::adopt(s->errors, errors->release());
    detail::adopt(s->input, input->release());
    boost::system::error_code unblocked;
    s->input.non_blocking(true, unblocked);
    if (unblocked) return fail("Server input is unavailable.");
    if (pidfd >= 0) {
        const int watched = ::fcntl(pidfd, F_DUPFD_CLOEXEC, 0);
        if (watched >= 0) s->exit_watch.emplace(s->strand, watched);
    }
    s->box->console_room = limits.console_room;
    s->box->wake = [strand = s->strand, weak = std::weak_ptr<detail::Supervision>(s)] {
        boost::asio::post(strand, [weak] {
            if (const auto alive = weak.lock()) alive->wake();
        });
    };

    bool closing = false;
    {
        const auto data = state.data->lock();
        // Checked where the senders go in: an exit that began before this point found no
        // process to ask for a stop, so none may start behind its back.
        closing = state.closing->load();
        if (!closing) {
            data->stop_sender = std::make_shared<BoxStopSender>(s->box);
            data->console_sender = std::make_shared<BoxConsoleSender>(s->box);
            data->ready_seen = false;
            data->console_log.clear();
        }
    }
    if (closing) {
        (void)s->child.kill();
        (void)s->child.wait();
        return fail(std::string(closing_text));
    }
    append_server_log(*state.data, operation_id, attach_line);
    core::spawn_awaitable(detail::supervise_server_process(std::move(s)));
    return {};
}

}  // namespace ruvo::server

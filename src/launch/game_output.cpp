/*
 * Carries a running game's output from its pipes into the runtime log and to the front end. Each
 * stream gets a detached thread that splits the bytes into lines, and a LinePump that decodes,
 * filters, redacts and queues them. The pumps of one game share an OutputDrain, so whoever handles
 * the game's end can wait for the last lines. The log generation ties a pump to its run.
 */
#include "launch/game_output.hpp"

#include <array>
#include <thread>

#include "core/text/utf8.hpp"
#include "launch/basics/launch_log.hpp"
#include "launch/token_redaction.hpp"
#include "mods/basics/ruvoui_lines.hpp"
#include "platform/line_splitter.hpp"

namespace ruvo::launch {
namespace game_output_detail {

using Clock = std::chrono::steady_clock;
constexpr auto batch_interval = std::chrono::milliseconds(100);
constexpr std::size_t read_buffer_size = 8192;

// One stream's state between lines.
class LinePump {
public:
    LinePump(core::AppHandle& app, const PumpSettings& settings) : app_(app), settings_(settings) {}

    // False once a newer run owns the runtime log.
    bool take(std::string_view raw) {
        if (runtime_log_generation() != settings_.generation) {
            stale_ = true;
            return false;
        }
        std::string text = settings_.is_stderr ? std::string(stderr_line_prefix) : std::string();
        if (core::is_valid_utf8(raw)) {
            text.append(raw);
        } else {
            text.append(core::decode_utf8_lossy(raw));
        }
        // The first routine line becomes the notice and later ones are dropped. Each pump has its
        // own flag, so the notice can appear once per stream.
        if (mods::is_routine_ruvoui_line(text)) {
            if (routine_noticed_) return true;
            routine_noticed_ = true;
            text = std::string(routine_lines_notice);
        } else {
            // Must come before the two calls below, since the front end and the runtime log both
            // get this text.
            text = redact_access_token(std::move(text), settings_.access_token);
        }
        queue_output_line(batch_, text);
        keep_runtime_log_line(std::move(text), settings_.generation);
        // The time is checked when a line arrives; no timer runs. After a quiet spell, lines at 0,
        // 40 and 120 ms cause sends at 0 and 120; the one at 40 waits in the batch.
        if (const auto now = Clock::now(); now - last_send_ >= batch_interval) {
            emit_launch_log_batch(app_, batch_);
            last_send_ = now;
        }
        return true;
    }

    // Sends what was queued after the last timed send, unless a newer run has taken over the log.
    void finish() {
        if (!stale_ && runtime_log_generation() == settings_.generation) emit_launch_log_batch(app_, batch_);
    }

    bool stale() const { return stale_; }

private:
    core::AppHandle& app_;
    const PumpSettings& settings_;
    OutputBatch batch_;
    // One interval in the past, so the first line goes out at once.
    Clock::time_point last_send_ = Clock::now() - batch_interval;
    bool routine_noticed_ = false;
    bool stale_ = false;
};

}  // namespace game_output_detail

void OutputDrain::pump_started() {
    std::lock_guard lock(mutex_);
    ++running_;
}

void OutputDrain::pump_ended() {
    {
        std::lock_guard lock(mutex_);
        --running_;
    }
    // The pump's thread still holds its shared_ptr here, so the drain outlives this call even if
    // the waiter has gone.
    ended_.notify_all();
}

bool OutputDrain::wait_drained(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return ended_.wait_for(lock, limit, [&] { return running_ <= 0; });
}

void pump_game_output(core::AppHandle& app, platform::PipeReader pipe, const PumpSettings& settings) {
    game_output_detail::LinePump pump(app, settings);
    bool go_on = true;
    platform::LineSplitter lines([&](std::string_view line) {
        if (go_on) go_on = pump.take(line);
    });
    std::array<char, game_output_detail::read_buffer_size> buffer{};
    while (go_on) {
        auto got = pipe.read(buffer);
        // A read error ends the pump just as the end of the stream does; lines already taken are
        // still sent below.
        if (!got || *got == 0) break;
        lines.feed(std::string_view(buffer.data(), *got));
    }
    if (go_on) lines.finish();
    pipe.close();
    pump.finish();
}

void start_output_pump(std::shared_ptr<core::AppHandle> app, platform::PipeReader pipe, PumpSettings settings,
                       std::shared_ptr<OutputDrain> drain) {
    // Counted on the caller's thread: counted inside the new one, a wait could see zero and return
    // before the pump had begun.
    drain->pump_started();
    std::thread([app = std::move(app), pipe = std::move(pipe), settings = std::move(settings),
                 drain = std::move(drain)]() mutable {
        pump_game_output(*app, std::move(pipe), settings);
        drain->pump_ended();
    }).detach();
}

std::shared_ptr<OutputDrain> start_output_pumps(std::shared_ptr<core::AppHandle> app, platform::Process& process,
                                                std::uint64_t generation, const std::string& access_token) {
    auto drain = std::make_shared<OutputDrain>();
    if (auto out = process.take_stdout()) {
        start_output_pump(app, std::move(*out), PumpSettings{false, generation, access_token}, drain);
    }
    if (auto err = process.take_stderr()) {
        start_output_pump(app, std::move(*err), PumpSettings{true, generation, access_token}, drain);
    }
    return drain;
}

}  // namespace ruvo::launch

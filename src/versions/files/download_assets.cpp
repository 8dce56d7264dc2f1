/*
 * Downloads a list of files with a bounded number in flight, one coroutine for each. A completion
 * pushes its index and result into a queue, and a single loop pops them, frees the slot, starts
 * the next item and reports progress. Loop, downloads and stop signals share one strand, so the
 * bookkeeping here needs no lock. The first failure stops the rest, yet the loop runs on until
 * every started download has reported, because the completions refer to objects in its frame.
 */
#include "versions/files/download_assets.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>
#include <optional>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include "core/await_on.hpp"
#include "core/strand_queue.hpp"
#include "launch/basics/launch_log.hpp"

namespace ruvo::versions {

namespace download_assets_detail {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

// Each item counts this much beside its size in the progress estimate.
constexpr std::uint64_t per_item_estimate = 49152;
// The least time between two progress events of finished items; the event of the last item ignores
// it.
constexpr auto progress_interval = std::chrono::milliseconds(120);

struct FinishedItem {
    std::size_t index = 0;
    Result<std::uint64_t> bytes;  // what it adds to the speed, or its failure
};
using FinishQueue = core::StrandQueue<FinishedItem>;

// A length that can't be read counts as 0, which only lowers the speed shown and fails nothing.
std::uint64_t file_length_or_zero(const std::filesystem::path& path) {
    std::error_code ec;
    const auto length = std::filesystem::file_size(path, ec);
    return ec ? 0 : length;
}

// Client, item and stop are taken by value: the coroutine's frame must own them, since co_spawn
// returns before the download is done.
asio::awaitable<Result<std::uint64_t>> fetch_item(core::http::HttpClient client, DownloadItem item,
                                                  launch::LaunchStop stop) {
    // A stopped download ends by its text, never by an exception through these frames.
    co_await asio::this_coro::throw_if_cancelled(false);
    auto done = co_await download_file_checked(std::move(client), item, std::move(stop));
    if (!done) co_return fail(std::move(done.error()));
    co_return item.size != 0 ? item.size : file_length_or_zero(item.path);
}

// Speed and progress of one call, and when its last progress event went out.
class ProgressReport {
public:
    ProgressReport(core::AppHandle& app, const std::vector<DownloadItem>& items, std::string label, float base,
                   float span)
        : app_(app), label_(std::move(label)), count_(items.size()), base_(base), span_(span) {
        // Items of 100000 and 0 bytes make 100000 + 2 * 49152 = 198304. When the second finishes
        // first, the share is 49152 / 198304, about 0.25, so even items of undeclared size move
        // the bar.
        for (const auto& item : items) estimated_total_ += item.size + per_item_estimate;
        estimated_total_ = std::max<std::uint64_t>(estimated_total_, 1);
    }

    // Sets the start time the speed is measured from, so it must run before the first call of
    // finished.
    void starting() {
        started_ = Clock::now();
        launch::emit_launch_progress(app_, fmt::format("Downloading {} (0/{})...", label_, count_), base_);
    }

    void finished(std::uint64_t declared_size, std::uint64_t bytes) {
        ++done_;
        estimated_done_ += declared_size + per_item_estimate;
        bytes_ += bytes;
        const auto now = Clock::now();
        const bool outstanding = done_ < count_;
        // A skipped event loses nothing, as the totals are already added and the next event
        // carries them. The first and the last item always get through.
        if (outstanding && last_sent_ && now - *last_sent_ < progress_interval) return;
        last_sent_ = now;
        // At least a millisecond, so that an item finishing at once doesn't divide by zero.
        const double seconds = std::max(0.001, std::chrono::duration<double>(now - started_).count());
        const double speed = static_cast<double>(bytes_) / 1048576.0 / seconds;
        const double share = std::min(1.0, static_cast<double>(estimated_done_) / static_cast<double>(estimated_total_));
        launch::emit_launch_progress(
            app_, fmt::format("Downloading {} ({}/{}, {:.1f} MB/s)...", label_, done_, count_, speed),
            base_ + span_ * static_cast<float>(share));
    }

private:
    core::AppHandle& app_;
    std::string label_;
    std::size_t count_;
    float base_;
    float span_;
    std::uint64_t estimated_total_ = 0;
    std::uint64_t estimated_done_ = 0;
    std::uint64_t bytes_ = 0;
    std::size_t done_ = 0;
    Clock::time_point started_;
    std::optional<Clock::time_point> last_sent_;
};

// The downloads in flight, each with the signal that stops it, by item index. Lives on one
// strand.
class RunningDownloads {
public:
    RunningDownloads(asio::any_io_executor executor, FinishQueue& finished, std::size_t count)
        : executor_(std::move(executor)), finished_(finished), entries_(count) {}

    void start(std::size_t index, const core::http::HttpClient& client, const DownloadItem& item,
               const launch::LaunchStop& stop) {
        auto& entry = entries_[index];
        entry.signal = std::make_unique<asio::cancellation_signal>();
        entry.running = true;
        ++running_count_;
        // The handler holds this, and through it the queue, so both must outlive every started
        // download; run_fan_out sees to that by looping until empty() is true.
        auto on_done = [this, index](std::exception_ptr error, Result<std::uint64_t> bytes) {
            // On an exception Asio passes a default-made Result, which must not be taken for the
            // download's outcome.
            if (error) bytes = fail(std::string("The download ended by an exception."));
            finished_.push(FinishedItem{index, std::move(bytes)});
        };
        // Binding the slot to the handler connects the signal to the coroutine, so emitting it
        // cancels what the download is waiting for.
        asio::co_spawn(executor_, fetch_item(client, item, stop),
                       asio::bind_cancellation_slot(entry.signal->slot(), std::move(on_done)));
    }

    // The signal stays until the fan-out ends: the finished download may still be unwinding
    // from the completion that reported it.
    void finished(std::size_t index) {
        // The exchange counts an index down once only, and a cleared flag keeps stop_all from
        // signalling a download that has ended.
        if (std::exchange(entries_[index].running, false)) --running_count_;
    }

    // Only asks them to stop: each stays counted as running until its completion has come through
    // the queue.
    void stop_all() {
        for (auto& entry : entries_) {
            if (entry.running) entry.signal->emit(asio::cancellation_type::terminal);
        }
    }

    bool empty() const { return running_count_ == 0; }

private:
    struct Entry {
        std::unique_ptr<asio::cancellation_signal> signal;
        bool running = false;
    };
    asio::any_io_executor executor_;
    FinishQueue& finished_;
    std::vector<Entry> entries_;
    std::size_t running_count_ = 0;
};

asio::awaitable<Result<void>> run_fan_out(core::AppHandle& app, core::http::HttpClient client,
                                          std::vector<DownloadItem> items, std::string label, std::size_t concurrency,
                                          float progress_base, float progress_span, launch::LaunchStop stop) {
    // A cancelled await must not throw here: the running downloads are stopped and awaited first.
    co_await asio::this_coro::throw_if_cancelled(false);
    const auto executor = co_await asio::this_coro::executor;
    FinishQueue finished(executor);
    RunningDownloads running(executor, finished, items.size());
    ProgressReport progress(app, items, std::move(label), progress_base, progress_span);

    std::size_t next = 0;
    // next is the first item not yet started. With 10 items and a limit of 4, items 0 to 3 start
    // here and each success in the loop starts one more, from 4 on.
    for (; next < std::min(concurrency, items.size()); ++next) running.start(next, client, items[next], stop);
    progress.starting();

    std::optional<std::string> failure;
    auto give_up = [&](std::string text) {
        // The first text wins: the downloads stopped here report failures of their own, which must
        // not hide the cause.
        if (!failure) failure = std::move(text);
        running.stop_all();
    };
    while (!running.empty()) {
        std::optional<FinishedItem> next_done = co_await finished.pop();
        if (!next_done) {
            // This call itself was cancelled: the launch it belongs to has been.
            co_await asio::this_coro::reset_cancellation_state();
            // The cancelled state is cleared before this, so that the pops that follow can wait
            // for the stopped downloads to report.
            give_up(std::string(launch::launch_cancelled_text));
            continue;
        }
        FinishedItem& done = *next_done;
        running.finished(done.index);
        // From the first failure on, the loop only drains the queue: nothing new starts and no
        // progress goes out.
        if (failure) continue;
        if (!done.bytes) {
            give_up(std::move(done.bytes.error()));
            continue;
        }
        // Even a successful item ends the call when the launch was cancelled meanwhile, before
        // another one is started.
        if (auto open = launch::check_launch_cancelled(stop); !open) {
            give_up(std::move(open.error()));
            continue;
        }
        if (next < items.size()) {
            running.start(next, client, items[next], stop);
            ++next;
        }
        progress.finished(items[done.index].size, *done.bytes);
    }
    if (failure) co_return fail(std::move(*failure));
    co_return Result<void>{};
}

}  // namespace download_assets_detail

boost::asio::awaitable<Result<void>> download_assets(core::AppHandle& app, core::http::HttpClient client,
                                                     std::vector<DownloadItem> items, std::string label,
                                                     int concurrency, float progress_base, float progress_span,
                                                     launch::LaunchStop stop) {
    namespace asio = boost::asio;
    if (items.empty()) co_return Result<void>{};
    // Clamped before the cast: a negative value would turn into a huge limit, and 0 would start
    // nothing, leaving the loop to end at once as a success.
    const auto limit = static_cast<std::size_t>(std::max(concurrency, 1));
    // One strand for the whole fan-out: its bookkeeping and the stop signals never cross threads.
    auto strand = asio::make_strand(co_await asio::this_coro::executor);
    co_return co_await core::await_on(
        strand, download_assets_detail::run_fan_out(app, std::move(client), std::move(items), std::move(label), limit,
                                                    progress_base, progress_span, std::move(stop)));
}

}  // namespace ruvo::versions

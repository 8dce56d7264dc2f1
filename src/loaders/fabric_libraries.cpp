/*
 * Downloads a loader profile's libraries side by side and returns their files in the profile's
 * order. Each library becomes a job, and each job a coroutine that keeps a fitting file or
 * downloads it against a SHA-1. The tasks report through one queue to a single loop, which picks
 * the failure to return and stops the rest. Queue, bookkeeping and stop signals belong to one
 * strand, and the loop ends only when each started task has reported, because the tasks refer to
 * objects in its frame.
 */
#include "loaders/fabric_libraries.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include "core/await_on.hpp"
#include "core/runtime_asio.hpp"
#include "core/strand_queue.hpp"
#include "core/text/utf8.hpp"
#include "loaders/basics/maven_path.hpp"
#include "versions/files/download_file.hpp"
#include "versions/files/download_sha1.hpp"

namespace ruvo::loaders {

namespace fabric_libraries_detail {

namespace asio = boost::asio;

// One library: its file, where it comes from, and the digest the profile carries.
struct FabricLibraryJob {
    std::string name;
    std::filesystem::path path;
    std::string url;
    // Empty when the profile carries no digest; fetch_library then asks the repository for one
    // before downloading.
    std::optional<std::string> sha1;
};

struct Finished {
    // The job's position in the list, which ties an outcome to its library whatever order the
    // tasks end in.
    std::size_t index = 0;
    Result<void> outcome;
};
using FinishQueue = core::StrandQueue<Finished>;

bool is_sha1_text(std::string_view text) {
    return text.size() == 40 && std::ranges::all_of(text, [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// The digest a repository publishes beside a file: its first word.
Result<std::string> fetch_published_sha1(const core::http::HttpClient& client, const std::string& url,
                                         const launch::LaunchStop& stop) {
    const std::string sha1_url = url + ".sha1";
    core::http::TransferOptions options;
    options.cancel = stop.token();
    // A checksum file is tiny, so the cap keeps a wrong answer, such as a long web page, from
    // being read in full.
    options.max_bytes = 4096;
    auto response = client.send(core::http::Request{.url = sha1_url}, options);
    if (!response) return fail(fmt::format("No SHA-1 for {}: {}", url, response.error()));
    if (auto status = response->error_for_status(); !status) {
        return fail(fmt::format("No SHA-1 for {}: {}", url, status.error()));
    }
    std::string_view text = core::trim_white_space(response->body);
    // Some checksum files add the file name after the digest, and the cut at the first white space
    // drops it. With no white space the whole text stays.
    text = text.substr(0, text.find_first_of(" \t\r\n"));
    if (!is_sha1_text(text)) return fail(fmt::format("No SHA-1 for {}: the checksum file holds none.", url));
    return std::string(text);
}

// A missing file sets the error code and counts as empty.
bool is_nonempty_file(const std::filesystem::path& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return !ec && size > 0;
}

// Whether the file in place can be used as it is: by its digest when the profile carries one,
// else by its size. Not a coroutine, so the job's lambda never becomes part of a coroutine frame.
asio::awaitable<bool> present_file_fits(const FabricLibraryJob& job, launch::LaunchStop stop) {
    // Captures copies of the path and digest, so the blocking work does not depend on the caller's
    // job staying alive.
    return core::await_blocking([path = job.path, sha1 = job.sha1, stop = std::move(stop)] {
        if (!sha1) return is_nonempty_file(path);
        std::error_code ec;
        return std::filesystem::is_regular_file(path, ec) && versions::sha1_file(path, *sha1, stop);
    });
}

// Not a coroutine, as above.
asio::awaitable<Result<std::string>> published_sha1_on_blocking_pool(core::http::HttpClient client, std::string url,
                                                                     launch::LaunchStop stop) {
    return core::await_blocking([client = std::move(client), url = std::move(url), stop = std::move(stop)] {
        return fetch_published_sha1(client, url, stop);
    });
}

asio::awaitable<Result<void>> fetch_library(core::http::HttpClient client, FabricLibraryJob job,
                                            launch::LaunchStop stop) {
    // A stopped task ends by its text, never by an exception through these frames.
    co_await asio::this_coro::throw_if_cancelled(false);
    const bool fits = co_await present_file_fits(job, stop);
    // A file that fits ends the job without any network request. For a library without a digest, a
    // non-empty file is enough.
    if (fits) co_return Result<void>{};
    std::optional<std::string> sha1 = job.sha1;
    if (!sha1) {
        Result<std::string> published = co_await published_sha1_on_blocking_pool(client, job.url, stop);
        // Without a digest from either source the library fails, rather than being downloaded
        // unchecked.
        if (!published) co_return fail(std::move(published.error()));
        sha1 = std::move(*published);
    }
    versions::DownloadItem item{.url = job.url, .path = job.path, .sha1 = std::move(sha1)};
    Result<void> done = co_await versions::download_file_checked(std::move(client), std::move(item), std::move(stop));
    co_return done;
}

// The tasks in flight, each with the signal that stops it. Lives on one strand.
class RunningLibraries {
public:
    // The queue is held by reference and must outlive this object and its tasks. Both vectors get
    // their full size here, one slot per job.
    RunningLibraries(asio::any_io_executor executor, FinishQueue& finished, std::size_t count)
        : executor_(std::move(executor)), finished_(finished), signals_(count), running_(count, false) {}

    void start(std::size_t index, const core::http::HttpClient& client, const FabricLibraryJob& job,
               const launch::LaunchStop& stop) {
        // The signal must outlive the task bound to its slot, so it is kept until this object
        // goes, even after the task has finished.
        signals_[index] = std::make_unique<asio::cancellation_signal>();
        // Marked as running before the spawn, so the count already includes the task whenever its
        // report arrives.
        running_[index] = true;
        ++running_count_;
        auto on_done = [this, index](std::exception_ptr error, Result<void> outcome) {
            // An exception becomes an ordinary failure, so the task still reports. Without that
            // report the loop in run_fan_out would wait forever.
            if (error) outcome = fail(std::string("The library download ended by an exception."));
            finished_.push(Finished{index, std::move(outcome)});
        };
        asio::co_spawn(executor_, fetch_library(client, job, stop),
                       asio::bind_cancellation_slot(signals_[index]->slot(), std::move(on_done)));
    }

    void finished(std::size_t index) {
        // Keeps a repeated report from lowering the count twice.
        if (!running_[index]) return;
        running_[index] = false;
        --running_count_;
    }

    // Only asks the tasks to stop. They still count as running until their reports have been taken
    // from the queue.
    void stop_all() {
        for (std::size_t i = 0; i < signals_.size(); ++i) {
            if (running_[i]) signals_[i]->emit(asio::cancellation_type::terminal);
        }
    }

    bool empty() const { return running_count_ == 0; }

private:
    asio::any_io_executor executor_;
    FinishQueue& finished_;
    std::vector<std::unique_ptr<asio::cancellation_signal>> signals_;
    std::vector<bool> running_;
    std::size_t running_count_ = 0;
};

std::vector<FabricLibraryJob> plan_jobs(const std::vector<FabricLibrary>& libraries,
                                        const std::filesystem::path& folder) {
    std::vector<FabricLibraryJob> jobs;
    for (const auto& library : libraries) {
        const auto relative = maven_path(library.name);
        // A name that gives no usable path is left out, so the list of jobs, and the files
        // returned from it, can be shorter than the list of libraries.
        if (!relative) continue;
        jobs.push_back({library.name, folder / *relative, fabric_library_url(library, *relative), library.sha1});
    }
    return jobs;
}

asio::awaitable<Result<std::vector<FabricLibraryFile>>> run_fan_out(core::http::HttpClient client,
                                                                   std::vector<FabricLibraryJob> jobs,
                                                                   launch::LaunchStop stop) {
    // A cancelled await must not throw here: the running tasks are stopped and awaited first.
    co_await asio::this_coro::throw_if_cancelled(false);
    const auto executor = co_await asio::this_coro::executor;
    // Declared before `running`, which keeps a reference to it, and so destroyed after it.
    FinishQueue finished(executor);
    RunningLibraries running(executor, finished, jobs.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) running.start(i, client, jobs[i], stop);

    // Outcomes wait here by index, since tasks end in any order while failures are judged in list
    // order.
    std::vector<std::optional<Result<void>>> outcomes(jobs.size());
    std::size_t next = 0;  // the first library whose outcome is not yet taken
    std::optional<std::string> failure;
    // Runs on after a failure as well: leaving early would destroy the queue and signals that
    // unfinished tasks still use.
    while (!running.empty()) {
        std::optional<Finished> next_done = co_await finished.pop();
        if (!next_done) {
            // This call itself was cancelled: the launch it belongs to has been.
            co_await asio::this_coro::reset_cancellation_state();
            // A failure already found is kept in preference to the cancellation text.
            if (!failure) failure = std::string(launch::launch_cancelled_text);
            running.stop_all();
            continue;
        }
        Finished& done = *next_done;
        running.finished(done.index);
        outcomes[done.index] = std::move(done.outcome);
        // Once the failure is settled, later reports only count down the running tasks.
        if (failure) continue;
        // Advances over outcomes without a gap. If job 2 fails while 0 and 1 still run, nothing is
        // decided yet; if job 1 then fails and 0 succeeds, the error of job 1 is returned. The
        // reported failure thus does not depend on which download was quicker.
        for (; next < jobs.size() && outcomes[next]; ++next) {
            if (!*outcomes[next]) {
                failure = std::move(outcomes[next]->error());
                running.stop_all();
                break;
            }
        }
    }
    if (failure) co_return fail(std::move(*failure));
    std::vector<FabricLibraryFile> files;
    // Built from the jobs, so the order is that of the profile and not of completion.
    for (auto& job : jobs) files.push_back({std::move(job.name), std::move(job.path)});
    co_return files;
}

}  // namespace fabric_libraries_detail

// Uses the same path rule as plan_jobs, so it names the place where the download puts the file.
std::optional<std::filesystem::path> fabric_library_path(const std::filesystem::path& libraries_folder,
                                                         const FabricLibrary& library) {
    const auto relative = maven_path(library.name);
    if (!relative) return std::nullopt;
    return libraries_folder / *relative;
}

std::string fabric_library_url(const FabricLibrary& library, std::string_view relative_path) {
    // Trailing slashes are dropped so that exactly one joins the parts: "repo//" and "a/b.jar"
    // give "repo/a/b.jar".
    std::string_view base = library.url;
    while (base.ends_with('/')) base.remove_suffix(1);
    return fmt::format("{}/{}", base, relative_path);
}

boost::asio::awaitable<Result<std::vector<FabricLibraryFile>>> download_fabric_libraries(
    core::http::HttpClient client, std::vector<FabricLibrary> libraries, std::filesystem::path libraries_folder,
    launch::LaunchStop stop) {
    namespace asio = boost::asio;
    auto jobs = fabric_libraries_detail::plan_jobs(libraries, libraries_folder);
    // With no jobs there is nothing to wait for, and an empty list counts as success.
    if (jobs.empty()) co_return std::vector<FabricLibraryFile>{};
    // One strand for the whole fan-out: its bookkeeping and the stop signals never cross threads.
    auto strand = asio::make_strand(co_await asio::this_coro::executor);
    co_return co_await core::await_on(
        strand, fabric_libraries_detail::run_fan_out(std::move(client), std::move(jobs), std::move(stop)));
}

}  // namespace ruvo::loaders

#include "versions/files/download_file.hpp"

#include <chrono>
#include <system_error>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "core/temp_path_guard.hpp"
#include "versions/files/download_attempt.hpp"
#include "versions/files/download_temp_name.hpp"
#include "versions/files/download_threads.hpp"

namespace ruvo::versions {

namespace download_file_detail {

constexpr int download_attempts = 3;
constexpr auto pause_per_attempt = std::chrono::milliseconds(400);

Result<void> create_parent_folders(const std::filesystem::path& dest) {
    const auto parent = dest.parent_path();
    if (parent.empty()) return {};
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return os_error(ec.value());
    return {};
}

boost::asio::awaitable<void> pause_after_attempt(int attempt) {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, pause_per_attempt * attempt);
    co_await timer.async_wait(boost::asio::use_awaitable);
}

// One attempt on a download thread; its temporary file is gone when the await returns.
boost::asio::awaitable<Result<void>> attempt_on_download_thread(const core::http::HttpClient& client,
                                                                const DownloadItem& item,
                                                                const launch::LaunchStop& stop) {
    co_return co_await on_download_thread<Result<void>>([&client, &item, &stop](std::stop_token abort) {
        const core::TempPathGuard temporary(download_temp_path(item.path));
        return run_download_attempt(client, item, temporary.path(), stop, std::move(abort));
    });
}

}  // namespace download_file_detail

boost::asio::awaitable<Result<void>> download_file_checked(core::http::HttpClient client, DownloadItem item,
                                                           launch::LaunchStop stop) {
    namespace detail = download_file_detail;
    if (item.url.empty()) co_return fail(fmt::format("Empty URL for: {}", item.path.string()));
    if (auto folders = detail::create_parent_folders(item.path); !folders) co_return folders;
    std::string last_error;
    for (int attempt = 1; attempt <= detail::download_attempts; ++attempt) {
        if (auto open = launch::check_launch_cancelled(stop); !open) co_return open;
        auto outcome = co_await detail::attempt_on_download_thread(client, item, stop);
        if (outcome) co_return outcome;
        if (auto open = launch::check_launch_cancelled(stop); !open) co_return open;
        last_error = std::move(outcome.error());
        if (attempt < detail::download_attempts) co_await detail::pause_after_attempt(attempt);
    }
    co_return fail(fmt::format("Download failed after {} attempts ({}): {}", detail::download_attempts,
                               item.path.string(), last_error));
}

boost::asio::awaitable<Result<void>> download_file_checked(core::http::HttpClient client, std::string url,
                                                           std::filesystem::path dest,
                                                           std::optional<std::string> expected_sha1,
                                                           launch::LaunchStop stop) {
    DownloadItem item{.url = std::move(url), .path = std::move(dest), .sha1 = std::move(expected_sha1)};
    co_return co_await download_file_checked(std::move(client), std::move(item), std::move(stop));
}

}  // namespace ruvo::versions

#pragma once
// Many checked downloads at once for a launch (its libraries, its asset objects), at most
// `concurrency` in flight, started in list order and reported as "launch:progress".

#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/app_handle.hpp"
#include "core/http/client.hpp"
#include "core/result.hpp"
#include "launch/basics/preparation.hpp"
#include "versions/files/download_file.hpp"

namespace ruvo::versions {

// Success once every item is in place; otherwise the first failure's text unchanged, with every
// other download stopped (their temporary files removed) before the call ends. Progress runs
// from `progress_base` to `progress_base + progress_span`; `concurrency` below 1 counts as 1.
boost::asio::awaitable<Result<void>> download_assets(core::AppHandle& app, core::http::HttpClient client,
                                                     std::vector<DownloadItem> items, std::string label,
                                                     int concurrency, float progress_base, float progress_span,
                                                     launch::LaunchStop stop = {});

}  // namespace ruvo::versions

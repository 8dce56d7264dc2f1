#pragma once
// The two analysis commands: the context, then one exchange with the service.

#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "crash/remote_analysis.hpp"

namespace ruvo::crash {

boost::asio::awaitable<Result<CrashAnalysisResult>> analyze_crash_logs(core::AppHandle& app, std::string error,
                                                                       std::vector<std::string> logs);
boost::asio::awaitable<Result<QivAnalysisResult>> analyze_crash_logs_qiv(core::AppHandle& app, std::string error,
                                                                         std::vector<std::string> logs);

}  // namespace ruvo::crash

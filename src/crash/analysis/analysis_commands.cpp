#include "crash/analysis/analysis_commands.hpp"

#include "core/runtime_asio.hpp"
#include "crash/analysis/crash_context.hpp"
#include "crash/proposed_fix_commands.hpp"

namespace ruvo::crash {

// The context is gathered on the task; the exchange with the service blocks, so it runs on the
// blocking pool.
boost::asio::awaitable<Result<CrashAnalysisResult>> analyze_crash_logs(core::AppHandle& app, std::string error,
                                                                       std::vector<std::string> logs) {
    const auto context = crash_context_tree(co_await build_crash_context(app));
    co_return co_await core::await_blocking(
        [&] { return analyze_crash_logs_with(error, logs, context, op_tagged_command_codec()); });
}

boost::asio::awaitable<Result<QivAnalysisResult>> analyze_crash_logs_qiv(core::AppHandle& app, std::string error,
                                                                         std::vector<std::string> logs) {
    const auto context = crash_context_tree(co_await build_crash_context(app));
    co_return co_await core::await_blocking(
        [&] { return analyze_crash_logs_qiv_with(error, logs, context, op_tagged_command_codec()); });
}

}  // namespace ruvo::crash

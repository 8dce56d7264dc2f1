#pragma once
// The launch itself: its guards against a second launch and a running game, the banner, the
// account, the folders, the seven announced stages (with the loader stage for a modpack), and
// the start of the game with a look at its first moments.

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "accounts/account_records.hpp"
#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "launch/basics/preparation.hpp"
#include "launch/launch_context.hpp"
#include "loaders/basics/mod_loader.hpp"
#include "platform/exit_status.hpp"

namespace ruvo::launch {

// True while one pipeline run holds it.
extern std::atomic<bool> LAUNCH_IN_PROGRESS;

inline constexpr std::string_view already_preparing_text =
    "Minecraft is already being prepared. Please wait for the current launch.";
inline constexpr std::string_view already_running_text =
    "Minecraft is already running. Close it before starting another instance.";
inline constexpr std::string_view launch_account_missing_text = "Account not found. Please sign in again.";
// Named by the start failure's text.
inline constexpr std::string_view java_download_site = "https://adoptium.net/";

// How long a started game must keep running before the launch counts it as started.
inline constexpr auto game_start_check_delay = std::chrono::milliseconds(1500);
// How long the java -version check may take.
inline constexpr auto java_check_time_limit = std::chrono::seconds(10);

struct LaunchRequest {
    std::string account_id;
    std::string version_id;
    std::optional<std::string> mods_dir;
    loaders::ModLoader loader = loaders::ModLoader::fabric;
};

// Success once the game runs, or the error text ("LAUNCH_CANCELLED" for a stopped preparation).
// `log` is the launch's line list; it and `app` must outlive the await.
boost::asio::awaitable<Result<void>> run_launch_pipeline(std::shared_ptr<core::AppHandle> app, LaunchRequest request,
                                                         std::vector<std::string>& log, LaunchStop stop);

// The [7/7] stage: Java, the arguments, the game process and its first moments.
boost::asio::awaitable<Result<void>> run_java_and_launch_stage(LaunchContext& launch,
                                                               std::shared_ptr<core::AppHandle> app,
                                                               const accounts::StoredAccount& account,
                                                               std::uint64_t log_generation);

// How an argument appears in the launch log: "<redacted>" where it holds the token or follows
// "--accessToken" (never with an empty token), else cut at 120 bytes with "…".
std::string shown_launch_argument(std::string_view argument, std::string_view previous, std::string_view access_token);

// "Java exited during Minecraft startup (exit code: 3).", with the last kept lines after it.
std::string early_exit_text(const platform::ExitStatus& status, const std::vector<std::string>& kept_lines);

}  // namespace ruvo::launch

#pragma once
// One attempt of a checked download, blocking: request, streaming into the attempt's temporary
// file, verification and the final replacement of the destination. Runs on a download thread.

#include <filesystem>
#include <stop_token>
#include <string_view>

#include "core/http/client.hpp"
#include "core/result.hpp"
#include "launch/basics/preparation.hpp"
#include "versions/files/download_file.hpp"

namespace ruvo::versions {

inline constexpr std::string_view incomplete_download_text = "Incomplete download";
inline constexpr std::string_view sha1_mismatch_text = "Downloaded file failed its SHA-1 integrity check";

// `temporary` is where the body waits; the caller removes whatever is left there. `abort` stops
// the attempt for the caller's own reasons (its text is then of no interest); `stop` for the
// launch's, which ends it with "LAUNCH_CANCELLED".
Result<void> run_download_attempt(const core::http::HttpClient& client, const DownloadItem& item,
                                  const std::filesystem::path& temporary, const launch::LaunchStop& stop,
                                  std::stop_token abort);

}  // namespace ruvo::versions

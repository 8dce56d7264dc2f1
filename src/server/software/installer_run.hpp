#pragma once
// A loader's own server installer, run as a Java child in the staging folder: its output goes
// line by line to the server console while it runs, it is killed (with every process it
// started) when it outlives its limit, and its readers get a short drain after its end.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/result.hpp"
#include "platform/process.hpp"
#include "server/state/local_server_state.hpp"

namespace ruvo::server::software {

inline constexpr std::string_view installer_output_unavailable_text = "Installer output unavailable.";
inline constexpr std::string_view installer_timed_out_text = "Server installation timed out.";
inline constexpr std::string_view installer_failed_text = "Server installer failed. Check the console for details.";

struct InstallerLimits {
    std::chrono::milliseconds run = std::chrono::seconds(600);
    std::chrono::milliseconds drain = std::chrono::seconds(2);
};

// `java` -Xmx2G -jar installer.jar --installServer, in `staging`, in a process group of its own.
platform::Command installer_command(const std::string& java, const std::filesystem::path& staging);

// Runs the installer that lies in `staging` as installer.jar. Its lines go to `state`'s console.
boost::asio::awaitable<Result<void>> run_server_installer(LocalServerState state, std::string java,
                                                          std::filesystem::path staging, InstallerLimits limits = {});

}  // namespace ruvo::server::software

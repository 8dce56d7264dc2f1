/*
 * Decides from the configuration and from which files are present, without reading any file's
 * content, whether a start may go ahead; the functions share no state and do not depend on each
 * other's order.
 */
#include "server/process/start_seams.hpp"

#include <system_error>

#include "server/files/bounded_read.hpp"

namespace ruvo::server::start_seams {
namespace {

// Looks at the entry itself and does not follow a symbolic link, so a link whose target is gone
// still counts as present.
bool present(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

}  // namespace

Result<void> recover_restore(const std::filesystem::path& server_dir) {
    // The journal lies beside the server's folder, not in it: for /srv/alpha it is
    // /srv/restore-alpha.json. The path must not end in a slash, since its filename would then be
    // empty.
    const auto journal = server_dir.parent_path() / ("restore-" + server_dir.filename().string() + ".json");
    if (present(journal)) return fail("Recovering an interrupted backup restore is not available in this version of RUVO.");
    return {};
}

Result<void> verify_server_before_start(const ServerConfig& config, const std::filesystem::path& server_dir) {
    if (config.runtime) return fail("Starting loader-based server software is not available in this version of RUVO.");
    if (!present(server_dir / "eula.txt")) return fail("Minecraft EULA file is missing.");
    if (!present(server_dir / "server.jar")) return fail("Server JAR is missing.");
    return {};
}

Result<std::vector<std::string>> startup_game_rule_commands(const std::filesystem::path& server_dir) {
    (void)server_dir;
    return std::vector<std::string>{};
}

Result<void> resolve_extensions_for_version(const std::filesystem::path& server_dir) {
    if (present(server_dir / "ruvo-extensions.json")) {
        return fail("Checking server extensions is not available in this version of RUVO.");
    }
    return {};
}

}  // namespace ruvo::server::start_seams

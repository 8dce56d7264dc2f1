#include "commands/core_commands.hpp"

#include "server/state/server_control.hpp"

namespace ruvo::commands {

Result<hosting::HostingStatus> local_hosting_start(core::AppHandle& app, hosting::LocalHostingState& hosting,
                                                   server::LocalServerState& server) {
    if (auto open = server::ensure_not_closing(server); !open) return fail(std::move(open.error()));
    return hosting::start_public_sharing(app, hosting);
}

hosting::HostingStatus local_hosting_stop(core::AppHandle& app, hosting::LocalHostingState& hosting) {
    hosting::stop_public_sharing(hosting);
    return hosting::local_hosting_status(app, hosting);
}

}  // namespace ruvo::commands

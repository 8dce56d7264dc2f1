/*
 * Hands the two sharing commands to the hosting functions of the same names; the hosting::
 * qualifier is what selects those over the commands declared in this namespace.
 */
#include "commands/core_commands.hpp"

#include "hosting/sharing/sharing_session.hpp"

namespace ruvo::commands {

Result<hosting::HostingStatus> local_hosting_start(std::shared_ptr<core::AppHandle> app, hosting::LocalHostingState& hosting,
                                                   server::LocalServerState& server) {
    return hosting::local_hosting_start(std::move(app), hosting, server);
}

hosting::HostingStatus local_hosting_stop(core::AppHandle& app, hosting::LocalHostingState& hosting) {
    return hosting::local_hosting_stop(app, hosting);
}

}  // namespace ruvo::commands

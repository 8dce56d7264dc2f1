/*
 * Picks the Discord IPC client as what stands behind the presence interface; the socket
 * directories are looked up anew for each client made.
 */
#include "social/rich_presence_client.hpp"

#include "social/discord_ipc_client.hpp"

namespace ruvo::social {

std::unique_ptr<RichPresenceClient> make_rich_presence_client(std::string application_id) {
    return make_discord_ipc_client({.application_id = std::move(application_id), .socket_dirs = discord_ipc_socket_dirs()});
}

}  // namespace ruvo::social

/*
 * Runs node scripts as child processes, so that a test can ping a game server or keep one
 * listening. PipedChild starts a script in the peers' folder, and the result is picked out of the
 * lines it prints. Callers ask game_peers_missing() first, since without node the program path is
 * empty and nothing can start.
 */
#include "support/peers/game_peers.hpp"

#include <chrono>
#include <filesystem>
#include <stdexcept>

#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/loopback_port.hpp"
#include "support/peers/piped_child.hpp"
#include "support/wait_until.hpp"

namespace ruvo::test {
namespace game_peers_detail {

const std::filesystem::path peers_dir = RUVO_TEST_PEERS_DIR;

std::filesystem::path node_program() {
    // Full paths, because PipedChild starts a program without searching PATH.
    for (const char* candidate : {"/usr/bin/node", "/usr/local/bin/node"})
        if (std::filesystem::exists(candidate)) return candidate;
    return {};
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

}  // namespace game_peers_detail

using game_peers_detail::joined;
using game_peers_detail::node_program;
using game_peers_detail::peers_dir;

bool have_game_peers() { return game_peers_missing().empty(); }

std::string game_peers_missing() {
    if (node_program().empty()) return "no minecraft-protocol peers: node is not installed";
    if (!std::filesystem::exists(peers_dir / "node_modules" / "minecraft-protocol"))
        return "no minecraft-protocol peers: scripts/install-test-peers has not installed them in " + peers_dir.string();
    return "";
}

std::string ping_game_server(std::string_view host, std::uint16_t port) {
    PipedChild ping({node_program().string(), (peers_dir / "ping.mjs").string(), std::string(host), std::to_string(port)},
                    peers_dir);
    ping.close_input();
    std::string answer;
    // The last line starting with a brace wins; the others stay in seen() for the error text.
    while (const auto line = ping.read_line(generous_deadline)) {
        if (line->starts_with("{")) answer = *line;
    }
    if (ping.wait(generous_deadline) != 0 || answer.empty())
        throw std::runtime_error(fmt::format("ping of {}:{} failed:\n{}", host, port, joined(ping.seen())));
    return answer;
}

HeldGamePort::HeldGamePort(std::uint16_t port, std::string_view motd)
    : child_(std::make_unique<PipedChild>(std::vector<std::string>{node_program().string(),
                                                                   (peers_dir / "hold_port.mjs").string(),
                                                                   std::to_string(port), std::string(motd)},
                                          peers_dir)) {
    while (const auto line = child_->read_line(generous_deadline)) {
        if (line->starts_with("listening ")) {
            // Taken from the script's words, not the argument, so port 0 works too: "listening
            // 26001" without its first 10 characters gives 26001.
            port_ = static_cast<std::uint16_t>(std::stoi(line->substr(10)));
            return;
        }
    }
    // child_ is already built, so its destructor ends the peer although ~HeldGamePort does not
    // run.
    throw std::runtime_error("the game server peer did not listen:\n" + joined(child_->seen()));
}

// Defined here because unique_ptr needs the complete PipedChild to delete it. Closing the input
// first gives the peer a chance to leave by itself before wait() kills it.
HeldGamePort::~HeldGamePort() {
    child_->close_input();
    child_->wait(generous_deadline);
}

std::uint16_t free_loopback_port() { return pick_free_loopback_port(); }

}  // namespace ruvo::test

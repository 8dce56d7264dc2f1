#pragma once
// Peers that speak the game's protocol, from the minecraft-protocol package (npm) in this folder:
// a client's status ping and a server of the library holding a loopback port. Their packages are
// installed by the build (scripts/install-test-peers); tests without node or them skip, or fail
// where CI is set (support/required_tools.hpp).
//
//     RUVO_NEED_GAME_PEERS();
//     const auto status = nlohmann::json::parse(test::ping_game_server("127.0.0.1", port));
//     test::HeldGamePort held;  // a game server on a free port, until the end of the scope

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "support/required_tools.hpp"

namespace ruvo::test {

class PipedChild;

bool have_game_peers();
// Why the peers cannot run here (no node, or their packages not installed); empty when they can.
std::string game_peers_missing();

// The status answer as the library gives it, one JSON text; throws std::runtime_error with the
// peer's words when the ping fails.
std::string ping_game_server(std::string_view host, std::uint16_t port);

// A game server of the library on 127.0.0.1:`port` (0: a free one), listening once constructed.
class HeldGamePort {
public:
    explicit HeldGamePort(std::uint16_t port = 0, std::string_view motd = "Held by a test");
    ~HeldGamePort();
    std::uint16_t port() const { return port_; }

private:
    std::unique_ptr<PipedChild> child_;
    std::uint16_t port_ = 0;
};

// A loopback port that nothing listened on a moment ago.
std::uint16_t free_loopback_port();

}  // namespace ruvo::test

// In a test body or SetUp: skips without the peers, or fails where CI is set.
#define RUVO_NEED_GAME_PEERS()                                                             \
    do {                                                                                   \
        if (const auto ruvo_missing = ::ruvo::test::game_peers_missing(); !ruvo_missing.empty()) \
            RUVO_MISSING_TOOL(ruvo_missing);                                               \
    } while (false)

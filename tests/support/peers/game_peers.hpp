#pragma once
// Peers that speak the game's protocol, from the minecraft-protocol package (npm) in this folder:
// a client's status ping and a server of the library holding a loopback port. Their packages are
// installed by the build (scripts/install-test-peers); tests without node or them skip.
//
//     if (!test::have_game_peers()) GTEST_SKIP() << "no minecraft-protocol peers";
//     const auto status = nlohmann::json::parse(test::ping_game_server("127.0.0.1", port));
//     test::HeldGamePort held;  // a game server on a free port, until the end of the scope

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ruvo::test {

class PipedChild;

bool have_game_peers();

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

#pragma once
// A loopback stand-in of the signalling service that carries "Play together" between two
// players' pages: plain WebSocket on 127.0.0.1 at `url()` (path "/play-together").
//
// Each connection is handed a fresh challenge {"type":"challenge","challenge":"…"} and must
// answer first with {"type":"login","username":…,"server_id":…}; `verify` decides, as the real
// service asks the session service whether that user joined under that server id. Refused:
// {"type":"error",…} and the connection is closed. Admitted: {"type":"welcome"}. Then
// {"type":"host"} gets {"type":"invite","code":"ABCD-2345"}, and {"type":"join","code":…} pairs
// the guest with that host ({"type":"paired","peer":<the other's user name>} to both), or gets
// an error. Binary messages of a paired connection reach the other one whole and in order;
// when one side goes, the other gets {"type":"peer-left"} (a host's code stays open for the next
// guest while the host stays).
//
//     FakeSignaling signaling([&](auto& user, auto& id, auto& challenge) { ... });
//     ... pages open signaling.url() ...
//     ASSERT_TRUE(signaling.wait_paired());

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/wait_until.hpp"

namespace ruvo::test {

class FakeSignaling {
public:
    using Verify = std::function<bool(const std::string& username, const std::string& server_id, const std::string& challenge)>;

    explicit FakeSignaling(Verify verify);
    ~FakeSignaling();
    FakeSignaling(const FakeSignaling&) = delete;
    FakeSignaling& operator=(const FakeSignaling&) = delete;

    std::string url() const;  // "ws://127.0.0.1:{port}/play-together"

    std::vector<std::string> admitted() const;  // user names, in login order
    std::size_t refused() const;                // logins `verify` turned down
    std::size_t pairings() const;
    bool wait_paired(std::size_t count = 1, std::chrono::milliseconds limit = generous_deadline) const;
    // Binary messages forwarded, and their bytes, summed over both directions.
    std::size_t forwarded_messages() const;
    std::size_t forwarded_bytes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ruvo::test
